#include "testfiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "haltestellen.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Open to the unprivileged user of the permission tests.
    std::filesystem::permissions(path_, std::filesystem::perms::all);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

stopdata::THaltestelle MakeRecord(const std::string& name, int type)
{
    stopdata::TDatensaetze one{};
    const std::string district = "Bezirk " + name;
    const std::string werbung = "Werbung f\xFCr " + name;
    stopdata::TLinienWerte lines{};
    for (int k = 0; k < 10; ++k)
        lines[static_cast<std::size_t>(k)] = static_cast<int>(name.size()) * 10 + k;
    stopdata::StoreFields(one, 0, name, district, werbung, lines, type);
    return one[0];
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int RunAsNobody(const std::function<int()>& body)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        throw std::runtime_error("no user nobody");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testfiles
