// Running haltestellen-datei, the real binary, in the tests of its
// commands: what it prints, its exit status, its memory.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

#include "testfiles.h"

namespace testfiles {

// Memory limits mean nothing to a program built with AddressSanitizer: its
// shadow memory alone takes more address space than any limit here leaves,
// and its quarantine more resident memory than the program.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// A copy of a file where the user "nobody" may reach it: the build and the
// sources may lie in a folder only root may enter, such as /root.
std::string ReachableCopy(const std::string& path, const std::string& name);

// The program, so copied.
extern const std::string Tool;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;  // the most resident memory it took
};

// How the program is run: as an unprivileged user ("nobody" when the tests
// run as root, to whom permission bits mean nothing; else the user who runs
// them), with a limit on the size of the files it writes, as "ulimit -f"
// sets it, and on its address space ("ulimit -v").
struct Runner {
    bool unprivileged = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpace = RLIM_INFINITY;
    int input = -1;  // standard input, when not the test's own
};

// Starts the program with args, its standard output going to descriptor
// out and its standard error to the file err.
pid_t StartTool(const std::vector<std::string>& args, int out, const std::string& err, Runner runner);

// The exit status of a process as a shell gives it: 128 + the signal that
// ended it.
int ExitStatus(int status);

// Runs the program with args, its standard output going to outPath when
// one is given.
Result RunTool(const std::vector<std::string>& args, Runner runner, const std::string& outPath = "");
Result RunTool(const std::vector<std::string>& args, bool unprivileged = false, const std::string& outPath = "");

// Runs a bash script in dir with the program as $HD and gives what it
// printed and its exit status.
Result RunScript(const TempDir& dir, const std::string& script);

}  // namespace testfiles
