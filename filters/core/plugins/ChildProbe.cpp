/*
 * Runs a piece of work in a forked child and gathers what it writes to a pipe, so that a crash or
 * hang there becomes a result for the caller. The parent reads until end of file, an error, the
 * deadline or the size limit, then waits for the child and turns its status into the outcome.
 */
#include "filters/core/plugins/ChildProbe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

void WriteAllTo(int Fd, const char *Data, size_t Size)
{
    // One write may take only part of the data, so the rest is offered again.
    while (Size > 0) {
        const ssize_t n = write(Fd, Data, Size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        Data += n;
        Size -= size_t(n);
    }
}

TChildProbeResult RunChildProbe(void (*Work)(const std::string &Arg, int Fd), const std::string &Arg,
                                int TimeoutMs, size_t MaxBytes)
{
    TChildProbeResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.Error = std::strerror(errno);
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        result.Error = std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // A plug-in that crashes leaves no core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        Work(Arg, fds[1]);
        // No destructors or exit handlers of the parent's state run here.
        _exit(0);
    }
    // The parent's own write end must go, or read would not see end of file when the child exits.
    close(fds[1]);

    bool timedOut = false;
    // The deadline is fixed once, so a child that trickles out bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.Answer.append(buffer, size_t(n));
        if (result.Answer.size() > MaxBytes)
            break;
    }
    // Closed before the wait: a child blocked on a full pipe then has its write fail or is ended
    // by SIGPIPE, instead of keeping waitpid waiting.
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested first, because the SIGKILL sent above would otherwise read as a crash.
    if (timedOut) {
        result.Outcome = TChildProbeResult::TimedOut;
    } else if (WIFSIGNALED(status)) {
        result.Outcome = TChildProbeResult::Crashed;
        result.Code = WTERMSIG(status);
    } else {
        result.Outcome = TChildProbeResult::Answered;
        result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}
