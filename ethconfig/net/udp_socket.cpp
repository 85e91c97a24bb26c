/*
 * Wraps one IPv4 datagram socket. Open must succeed before the transfer calls, which work on the
 * stored descriptor and do not wait, so a caller that wants to wait polls Fd first.
 */
#include "udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace vxecfg {

bool CUdpSocket::Open()
{
    vx::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return false;
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::bind(fd.Get(), reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0)
        return false;
    // Stored only once both calls have succeeded; on an earlier return the local descriptor closes
    // and a socket already held stays as it was.
    m_fd = std::move(fd);
    return true;
}

ssize_t CUdpSocket::SendTo(std::span<const uint8_t> data, uint32_t address, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Already in network order, so unlike the port it is not converted.
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    ssize_t n;
    do
        n = ::sendto(m_fd.Get(), data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
                     sizeof to);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t CUdpSocket::Receive(std::span<uint8_t> buffer)
{
    ssize_t n;
    do
        n = ::recv(m_fd.Get(), buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace vxecfg
