/*
 * Waits in ppoll and works out the time left afresh on every pass, so that interrupted or early
 * returns never stretch the wait beyond the caller's fixed deadline.
 */
#include <ethconfig/fd_wait.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace vxecfg {

WaitResult WaitForFd(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    if (fd < 0)
        return WaitResult::kFailed;
    for (;;) {
        // Clamped because ppoll rejects a negative timeout; zero makes it look once and return.
        const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                   deadline - std::chrono::steady_clock::now());
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
        // The nanoseconds must stay below one second: 2.5 s left becomes 2 and 500000000.
        const timespec timeout{time_t(secs.count()),
                               long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count())};
        pollfd p{fd, events, 0};
        const int n = ::ppoll(&p, 1, &timeout, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::kFailed;
        }
        if (n == 0) {
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            return WaitResult::kTimedOut;
        }
        // ppoll counts a descriptor that is not open as ready.
        if (p.revents & POLLNVAL)
            return WaitResult::kFailed;
        return WaitResult::kReady; // an error condition is read by the next call on the socket
    }
}

} // namespace vxecfg
