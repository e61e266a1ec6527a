// time_to_map PROGRAM [ARGS...]: starts PROGRAM on the X display in
// $DISPLAY and waits until it maps its first top-level window.  At that
// moment the program is stopped and measured, then killed.  Prints one line:
//
//     WALL_NS CPU_NS PEAK_KIB
//
// WALL_NS: from just before exec to the MapNotify on the root window.
// CPU_NS: CPU time of all the program's threads (the first field of each
// /proc/PID/task/TID/schedstat, nanoseconds; /proc/PID/stat only counts
// 10 ms ticks).  PEAK_KIB: VmHWM from /proc/PID/status.
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "time_to_map: %s\n", message.c_str());
    std::exit(2);
}

long long CpuNanoseconds(pid_t pid)
{
    long long sum = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        if (in >> ns)
            sum += ns;
    }
    return sum;
}

long long PeakKibibytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long long kib = 0;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 16, '\n');
    }
    Fail("no VmHWM in /proc/" + std::to_string(pid) + "/status");
}

// Returns when a top-level window is mapped; fails when the program ends
// first or shows nothing within a minute.
void WaitForTopLevelMap(xcb_connection_t* connection, pid_t pid, std::chrono::steady_clock::time_point start)
{
    pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(connection),
                                                                                 &std::free}) {
            // Popups (menus, tool tips) bypass the window manager; a
            // top-level window does not.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event.get())->override_redirect)
                return;
        }
        if (xcb_connection_has_error(connection)) {
            kill(pid, SIGKILL);
            Fail("lost the X display");
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            Fail("the program ended before it showed a window");
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1)) {
            kill(pid, SIGKILL);
            Fail("no window within a minute");
        }
        poll(&display, 1, 100);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        Fail("usage: time_to_map PROGRAM [ARGS...]");

    // A display server that has just started may not take connections yet.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    for (int attempt = 0; xcb_connection_has_error(connection) && attempt < 50; ++attempt) {
        xcb_disconnect(connection);
        usleep(100'000);
        connection = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(connection))
        Fail("cannot connect to the X display");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so the selection is in force before the program starts.
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error{
            xcb_request_check(connection,
                              xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask)),
            &std::free})
        Fail("cannot watch the root window");

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        close(xcb_get_file_descriptor(connection));
        // Standard output carries the figures only.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }

    WaitForTopLevelMap(connection, pid, start);
    const auto mapped = std::chrono::steady_clock::now();
    kill(pid, SIGSTOP);
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
        Fail("the program ended before it could be measured");
    const long long cpu = CpuNanoseconds(pid);
    const long long peak = PeakKibibytes(pid);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    xcb_disconnect(connection);

    std::printf("%lld %lld %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(mapped - start).count()),
                cpu, peak);
    return 0;
}
