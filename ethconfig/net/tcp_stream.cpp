/*
 * Drives a non-blocking IPv4 TCP socket: Create makes it, ConnectTo connects it and SendAll writes
 * to it, in that order. Where the kernel cannot finish at once, WaitForFd waits for the socket to
 * become writable, up to a deadline.
 */
#include "tcp_stream.h"

#include <ethconfig/fd_wait.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace vxecfg {

bool CTcpStream::Create()
{
    m_fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    return bool(m_fd);
}

CTcpStream::Connect CTcpStream::ConnectTo(uint32_t address, uint16_t port,
                                          std::chrono::steady_clock::time_point deadline)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Already in network byte order, so only the port is converted.
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    if (::connect(m_fd.Get(), reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
        return Connect::kConnected;
    // An interrupted connect carries on in the background, so it is waited for like one in
    // progress instead of being called again.
    if (errno != EINPROGRESS && errno != EINTR)
        return Connect::kRefused;
    switch (WaitForFd(m_fd.Get(), POLLOUT, deadline)) {
    case WaitResult::kTimedOut:
        return Connect::kTimedOut;
    case WaitResult::kFailed:
        return Connect::kWaitFailed;
    case WaitResult::kReady:
        break;
    }
    // Writable also means a connection that failed; the socket's error tells.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Connect::kWaitFailed;
    return error == 0 ? Connect::kConnected : Connect::kRefused;
}

CTcpStream::Send CTcpStream::SendAll(std::span<const uint8_t> data, std::chrono::milliseconds stallTime)
{
    // Limits the time without progress, not the whole transfer: with 5 s, a peer that takes some
    // bytes every 4 s never stalls it.
    auto deadline = std::chrono::steady_clock::now() + stallTime;
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end
        // the host process.
        const ssize_t n = ::send(m_fd.Get(), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // A send may take only part: 600 of 1000 bytes leaves 400 for the next pass.
            data = data.subspan(size_t(n));
            deadline = std::chrono::steady_clock::now() + stallTime;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Send::kFailed;
        switch (WaitForFd(m_fd.Get(), POLLOUT, deadline)) {
        case WaitResult::kTimedOut:
            return Send::kStalled;
        case WaitResult::kFailed:
            return Send::kFailed;
        case WaitResult::kReady:
            break;
        }
    }
    return Send::kSent;
}

} // namespace vxecfg
