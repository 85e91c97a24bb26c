// Waiting for a descriptor with a deadline.
#ifndef VX_ETHCONFIG_FD_WAIT_H
#define VX_ETHCONFIG_FD_WAIT_H

#include <chrono>

namespace vxecfg {

enum class WaitResult { kReady, kTimedOut, kFailed };

// Waits until fd reports one of events (POLLIN, POLLOUT) or an error
// condition, or the deadline passes; a deadline already past just looks.
// Signals do not end the wait early.
WaitResult WaitForFd(int fd, short events, std::chrono::steady_clock::time_point deadline);

} // namespace vxecfg

#endif
