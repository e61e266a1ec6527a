/*
 * Runs the tool binary as a child process the way a shell would and collects what it leaves
 * behind. StartTool forks and, in the child only, routes standard output to a given descriptor and
 * standard error to a file, optionally feeds standard input, sets file-size and address-space
 * limits, drops to user nobody when asked and running as root, then executes the copy held in
 * Tool. RunTool pairs StartTool with a wait that also reads peak memory, and turns the status,
 * output and errors into a Result. RunScript instead runs a bash script with HD set to the tool's
 * path.
 */
#include "toolrunner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testfiles {

std::string ReachableCopy(const std::string& path, const std::string& name)
{
    // One directory serves the whole process; copy_file with default options fails when the target
    // already exists, so each name can be copied only once.
    static const TempDir reachable;
    std::filesystem::copy_file(path, reachable / name);
    return reachable / name;
}

// Set during static initialisation, before any test runs, so every start uses this copy and not
// HALTESTELLEN_DATEI itself.
const std::string Tool = ReachableCopy(HALTESTELLEN_DATEI, "haltestellen-datei");

pid_t StartTool(const std::vector<std::string>& args, int out, const std::string& err, Runner runner)
{
    // nobody is looked up only when an unprivileged run is asked for and the tests run as root;
    // otherwise the child keeps the caller's user.
    const passwd* nobody = runner.unprivileged && IsRoot() ? ::getpwnam("nobody") : nullptr;
    if (runner.unprivileged && IsRoot() && !nobody)
        throw std::runtime_error("no user nobody");
    // The parent returns at once; everything below runs only in the child, which leaves by _exit
    // so that no test code of the parent runs twice.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Status 99 marks a failed setup and 98 a failed exec, so neither is mistaken for an exit
    // status of the tool.
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (errFd < 0 || ::dup2(out, 1) < 0 || ::dup2(errFd, 2) < 0)
        ::_exit(99);
    if (runner.input >= 0 && ::dup2(runner.input, 0) < 0)
        ::_exit(99);
    if (runner.fileSizeLimit != RLIM_INFINITY) {
        // As a shell with "ulimit -f" that does not let the signal end the program.
        const rlimit limit{runner.fileSizeLimit, runner.fileSizeLimit};
        // The signal is ignored before the limit is set, so a write beyond the limit fails with an
        // error instead of killing the tool.
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(99);
    }
    const rlimit addressSpace{runner.addressSpace, runner.addressSpace};
    if (runner.addressSpace != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &addressSpace) != 0)
        ::_exit(99);
    // Root's own groups (0 among them) are dropped with root.
    if (nobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
        ::_exit(99);
    // execv takes non-const char pointers; the strings live in Tool and args, both unchanged until
    // execv replaces the process.
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(98);
}

int ExitStatus(int status)
{
    // A death by signal is mapped as a shell maps it: SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Result RunTool(const std::vector<std::string>& args, Runner runner, const std::string& outPath)
{
    TempDir capture;
    const std::string out = outPath.empty() ? capture / "out" : outPath;
    // O_CLOEXEC keeps this descriptor from the executed tool; the child's dup2 onto descriptor 1
    // makes a copy without that flag, which the tool keeps.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (outFd < 0) {
        ADD_FAILURE() << "cannot open " << out;
        return {};
    }
    const pid_t pid = StartTool(args, outFd, capture / "err", runner);
    ::close(outFd);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Result r;
    // ru_maxrss is in kibibytes on Linux, the largest resident size the waited child reached.
    r.peakKiB = usage.ru_maxrss;
    r.status = ExitStatus(status);
    // With an outPath given, the output stays in the caller's file and out is left empty.
    r.out = outPath.empty() ? ReadAll(out) : "";
    r.err = ReadAll(capture / "err");
    return r;
}

Result RunTool(const std::vector<std::string>& args, bool unprivileged, const std::string& outPath)
{
    return RunTool(args, Runner{unprivileged}, outPath);
}

Result RunScript(const TempDir& dir, const std::string& script)
{
    WriteAll(dir / "skript.sh", script);
    const std::string command = "cd '" + dir.Path() + "' && HD='" + Tool + "' bash skript.sh >aus.txt 2>fehler.txt";
    const int status = std::system(command.c_str());
    Result r;
    // -1 when the shell did not exit normally, unlike ExitStatus's 128-plus form.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(dir / "aus.txt");
    r.err = ReadAll(dir / "fehler.txt");
    // Removes the helper files so that the folder afterwards holds only what the script itself
    // made.
    for (const char* name : {"skript.sh", "aus.txt", "fehler.txt"})
        std::filesystem::remove(dir / name);
    return r;
}

}  // namespace testfiles
