// The firmware image connection: a non-blocking TCP client whose connect
// and sends wait with deadlines, so a module that stops reading cannot hang
// the interface.
#ifndef VX_ETHCONFIG_TCP_STREAM_H
#define VX_ETHCONFIG_TCP_STREAM_H

#include <platform/unique_fd.h>

#include <chrono>
#include <cstdint>
#include <span>

namespace vxecfg {

class CTcpStream {
public:
    enum class Connect { kConnected, kTimedOut, kWaitFailed, kRefused };
    enum class Send { kSent, kFailed, kStalled };

    // A non-blocking socket; false when it cannot be made.
    bool Create();
    Connect ConnectTo(uint32_t address, uint16_t port, std::chrono::steady_clock::time_point deadline);
    // Sends all of data; kStalled when no byte could be sent for stallTime.
    Send SendAll(std::span<const uint8_t> data, std::chrono::milliseconds stallTime);

private:
    vx::UniqueFd m_fd;
};

} // namespace vxecfg

#endif
