// The library's UDP socket: non-blocking, broadcast allowed, bound to any
// local address and a port the system chooses, so answers come back to the
// port the requests left from.
#ifndef VX_ETHCONFIG_UDP_SOCKET_H
#define VX_ETHCONFIG_UDP_SOCKET_H

#include <platform/unique_fd.h>

#include <sys/types.h>

#include <cstdint>
#include <span>

namespace vxecfg {

class CUdpSocket {
public:
    bool Open();
    void Close() { m_fd.Reset(); }
    bool IsOpen() const { return bool(m_fd); }
    int Fd() const { return m_fd.Get(); }

    // address in network order; the count sent, or -1 with errno.
    ssize_t SendTo(std::span<const uint8_t> data, uint32_t address, uint16_t port);
    // One datagram, cut to the buffer's size; -1 with errno (EAGAIN: none waiting).
    ssize_t Receive(std::span<uint8_t> buffer);

private:
    vx::UniqueFd m_fd;
};

} // namespace vxecfg

#endif
