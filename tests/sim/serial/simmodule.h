// One simulated module: its description, its state, and its answers to the
// commands of the wire protocol. Commands are looked up in one table by their
// letter, so a new command is one table row and one handler.
#ifndef VX_SERSIM_SIMMODULE_H
#define VX_SERSIM_SIMMODULE_H

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "simreply.h"
#include "simstate.h"

class CModule;
class CChannel;

namespace vxsim {

class CSimNetwork;

// Fixed-width fields of a command's data; a field that runs past the end is
// kErrTooShort, a character that is not a hex digit kErrIllegalDigit.
class CDataCursor {
public:
    explicit CDataCursor(std::string_view data) : m_data(data) {}
    unsigned Hex(size_t width);
    char Char();
    // Characters left over are not part of any command.
    void End() const;

private:
    std::string_view m_data;
    size_t m_pos = 0;
};

class CSimModule {
public:
    CSimModule(unsigned address, std::shared_ptr<const CModule> description, std::string misText, bool cleared);
    ~CSimModule();

    const SimModuleState &State() const { return m_state; }
    SimModuleState &State() { return m_state; }

    void PowerUpClear() { m_state.cleared = true; }
    // Power lost or reset: a power-up clear is due and outputs take their power-up values.
    void PowerDown();

    // The answer to "!" + letter + data of a cleared module.
    SimReply Execute(char letter, std::string_view data, CSimNetwork &network);

    struct Command;

private:
    using Handler = SimReply (CSimModule::*)(CDataCursor &, CSimNetwork &);
    static const Command *FindCommand(char letter);

    const CChannel *ChannelOf(unsigned point) const;
    // Every channel of mask must be a point of one of kinds (kErrChannel).
    void RequireChannels(unsigned mask, std::initializer_list<unsigned> kinds) const;
    // A mask, then four digits per channel of it from the highest down; every
    // channel must be a point of one of kinds. Nothing is stored on an error.
    void StoreValues(CDataCursor &data, std::initializer_list<unsigned> kinds,
                     std::array<uint16_t, kMaxPoints> &target);
    // A mask and a word of states of discrete outputs; target takes 1 or 0 per channel.
    void StoreDiscrete(CDataCursor &data, std::array<uint16_t, kMaxPoints> &target);
    std::string Status() const;

    SimReply Identify(CDataCursor &, CSimNetwork &);
    SimReply ReadDiscrete(CDataCursor &, CSimNetwork &);
    SimReply ReadValues(CDataCursor &, CSimNetwork &);
    SimReply ReadAttributes(CDataCursor &, CSimNetwork &);
    SimReply WriteDiscrete(CDataCursor &, CSimNetwork &);
    SimReply WriteValues(CDataCursor &, CSimNetwork &);
    SimReply ChannelCommands(CDataCursor &, CSimNetwork &);
    SimReply WriteAttributes(CDataCursor &, CSimNetwork &);
    SimReply ReadBadChannelCodes(CDataCursor &, CSimNetwork &);
    SimReply SetWatchdogDelay(CDataCursor &, CSimNetwork &);
    SimReply SetModuleWatchdog(CDataCursor &, CSimNetwork &);
    SimReply SetPowerupWatchdog(CDataCursor &, CSimNetwork &);
    SimReply ReadWatchdog(CDataCursor &, CSimNetwork &);
    SimReply WatchdogEnable(CDataCursor &, CSimNetwork &);
    SimReply WatchdogDiscrete(CDataCursor &, CSimNetwork &);
    SimReply WatchdogValues(CDataCursor &, CSimNetwork &);
    SimReply PowerupAnalog(CDataCursor &, CSimNetwork &);
    SimReply PowerupDiscrete(CDataCursor &, CSimNetwork &);
    SimReply ReadPowerupValues(CDataCursor &, CSimNetwork &);
    SimReply SetFactoryFlag(CDataCursor &, CSimNetwork &);
    SimReply ReadFactoryFlag(CDataCursor &, CSimNetwork &);
    SimReply ReadFirmwareRevision(CDataCursor &, CSimNetwork &);
    SimReply ReadModuleList(CDataCursor &, CSimNetwork &);
    SimReply ReadModuleInfo(CDataCursor &, CSimNetwork &);
    SimReply Reset(CDataCursor &, CSimNetwork &);
    SimReply Snapshot(CDataCursor &, CSimNetwork &);

    std::shared_ptr<const CModule> m_description;
    std::string m_misText;
    SimModuleState m_state;
};

} // namespace vxsim

#endif
