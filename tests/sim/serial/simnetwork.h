// A simulated installation without the line: one network module and its I/O
// modules, the faults waiting for frames, and the last reply for the resend
// command. Not thread-safe; the simulator serialises every use.
#ifndef VX_SERSIM_SIMNETWORK_H
#define VX_SERSIM_SIMNETWORK_H

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "simfault.h"
#include "simmodule.h"
#include "simreply.h"
#include "simstate.h"

namespace vxsim {

class CSimNetwork {
public:
    // Loads every description; throws std::invalid_argument for an
    // installation that cannot be built (addresses, files, module kinds).
    explicit CSimNetwork(const SimConfig &config);
    ~CSimNetwork();

    struct Outcome {
        std::optional<std::string> reply; // nothing: the line stays silent
        unsigned delayMs = 0;             // wait this long before replying
    };
    // frame: from ">" to its carriage return; overflowed: characters were lost.
    Outcome HandleFrame(std::string_view frame, bool overflowed);

    CSimModule *Find(unsigned address);
    const CSimModule *Find(unsigned address) const;

    // The network module's list: "%.2X" positions, then a "%.4X" type id per
    // position (FFFF for an empty one), position 0 being the network module.
    std::string ModuleList() const;
    // A reset of the network module resets every module; else only the one addressed.
    void Reset(unsigned address);
    void PowerCycle();

    void ArmFault(Fault fault) { m_faults.push_back(std::move(fault)); }
    void ClearFaults() { m_faults.clear(); }
    size_t PendingFaults() const { return m_faults.size(); }

private:
    void Add(const SimModuleEntry &entry, bool network, bool cleared);
    SimReply Evaluate(CSimModule &module, std::string_view body, bool overflowed);
    std::optional<Fault> TakeFault(unsigned address, std::string_view command);

    unsigned m_networkAddress = 0;
    std::map<unsigned, std::unique_ptr<CSimModule>> m_modules;
    std::deque<Fault> m_faults;
    struct LastReply {
        unsigned address;
        SimReply reply;
    };
    std::optional<LastReply> m_last;
};

} // namespace vxsim

#endif
