// A simulated network of Ethernet network modules as their configuration
// protocol sees them: UDP on 0.0.0.0:44515 (telling broadcasts from datagrams
// to a module's address), TCP on 44515 for firmware images. Runs on a thread
// of its own; meant for a network namespace of the test's own, where the
// fixed port is free.
#ifndef VX_ECFGSIM_CONFIG_SIM_H
#define VX_ECFGSIM_CONFIG_SIM_H

#include <ethconfig/ethernet_cfg.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxecfgsim {

struct SimModule {
    CEthernetCfg state{}; // what the module reports; ipAddress is where it listens
    bool answers = true;
};

// One-shot faults of one module; each applies once, to the next occasion.
enum class SimFault {
    kSilence,            // the next reply is not sent
    kDuplicateAnswer,    // the next reply is sent twice
    kShortDatagram,      // the next reply is 79 bytes long
    kBadMagic,           // the next reply does not start with "CF"
    kStaleAck,           // the next reply is preceded by an acknowledgement of another MAC
    kFailReason,         // the next image's first block is answered with 9 and the fault's text
    kAckAfterFirstBlock, // the next image's first block is answered with 8
    kDropCommit,         // the next command 4 is ignored
    kStopReading,        // the next image connection is not read after its header
};

// A datagram as the simulator received it.
struct SimDatagram {
    std::chrono::steady_clock::time_point when;
    uint32_t destination = 0; // network order; 0xFFFFFFFF for a broadcast
    std::vector<uint8_t> bytes;

    uint8_t Command() const { return bytes.size() > 2 ? bytes[2] : 0; }
};

// A firmware image as far as it arrived.
struct SimImage {
    std::array<uint8_t, 6> header = {}; // as it came
    uint16_t version = 0;
    uint32_t length = 0;
    std::vector<uint8_t> data;
};

class CConfigSimulator {
public:
    explicit CConfigSimulator(std::vector<SimModule> modules);
    ~CConfigSimulator();
    CConfigSimulator(const CConfigSimulator &) = delete;
    CConfigSimulator &operator=(const CConfigSimulator &) = delete;

    // Binds the sockets (throws std::system_error when it cannot) and serves.
    void Start();
    void Stop();

    void Inject(size_t module, SimFault fault, std::string text = {});
    SimModule Module(size_t module) const;
    std::vector<SimDatagram> Received() const;
    std::optional<SimImage> Image(size_t module) const;

private:
    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace vxecfgsim

#endif
