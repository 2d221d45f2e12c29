#pragma once
// An X server of its own for the checks that drive the real program (the
// end-to-end check, the start and close benchmarks): Xvfb on a display
// number it picks itself (-displayfd), one 1280 x 900 screen, no TCP. The
// server ends with the process that started it, however that ends.
//
// Plain POSIX, header only: the benchmarks use it without the test library.

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// The server's process id and its display (":N"); 0 and why not in error.
inline pid_t StartOwnXvfb(std::string& display, std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe for Xvfb";
        return 0;
    }
    // Made before the fork: the child only calls what is safe after it.
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        error = "cannot fork for Xvfb";
        return 0;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // Without auto-repeat: on a busy machine the press and release of
        // a typed key may lie further apart than the repeat delay, and the
        // server would type the key again.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
               "-noreset", "-r", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 30000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        error = "Xvfb did not start (package xvfb; scripts/setup installs it)";
        return 0;
    }
    display = ":" + number;
    return pid;
}

}  // namespace qvtest
