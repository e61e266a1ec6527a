/*
 * Gives the tool its arguments in UTF-8 and prepares its standard streams, with one set of
 * functions for Windows and one for other systems. On Windows the arguments are rebuilt from the
 * UTF-16 command line, and the console's output code page is switched to UTF-8, with the old one
 * restored at exit. Elsewhere argv is copied as it stands, and each closed descriptor 0 to 2 is
 * opened on /dev/null.
 */
#include "commandline.h"

#ifdef _WIN32
#include <cstdlib>
#include <windows.h>
#include <shellapi.h>

std::vector<std::string> Arguments(int, char**)
{
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Word 0, the program's name, is skipped. If CommandLineToArgvW fails, words is null and no
    // arguments result.
    for (int i = 1; words && i < count; ++i) {
        // With a length of -1, the size in bytes includes the terminating zero: "äb" gives 4.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        // If the size call fails it returns 0; one byte then keeps the resize below from going
        // under zero, and the word comes out empty.
        std::string word(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, word.data(), size, nullptr, nullptr);
        word.resize(word.size() - 1);  // the terminating zero
        arguments.push_back(word);
    }
    ::LocalFree(words);
    return arguments;
}

namespace {

UINT consoleCodePage = 0;

void PutConsoleCodePageBack() { ::SetConsoleOutputCP(consoleCodePage); }

}  // namespace

void PrintUtf8ToConsole()
{
    consoleCodePage = ::GetConsoleOutputCP();
    // Only a real console not already in UTF-8 whose switch succeeded gets the exit handler, so
    // nothing is restored that was not changed.
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(PutConsoleCodePageBack);
}

void OpenClosedStandardStreams() {}

#else

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void PrintUtf8ToConsole() {}

void OpenClosedStandardStreams()
{
    // In order: open takes the lowest free number, the closed one.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF &&
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd)
            std::_Exit(2);  // no null device: better nothing than a file in its place
}

#endif
