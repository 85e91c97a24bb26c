/*
 * Builds an installation from module information files and answers the frames addressed to it,
 * without touching a serial line. The constructor fills the address map through Add or throws. For
 * each frame, HandleFrame finds the module, takes one matching fault, has Evaluate check the frame
 * and run the command, stores the undamaged reply for a resend, and applies the fault last. A
 * module that is not yet cleared needs "A" before any "!" command.
 */
#include "simnetwork.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mis/module.h"
#include "simframe.h"

namespace vxsim {

namespace {

constexpr unsigned kHighestNetworkAddress = 240;
constexpr unsigned kPositions = 10;

[[noreturn]] void Refuse(const std::string &what) { throw std::invalid_argument(what); }

// Read in binary so the bytes stay as they are. Trailing line ends and spaces are cut, and a text
// made only of those becomes empty.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Refuse("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

} // namespace

CSimNetwork::CSimNetwork(const SimConfig &config) : m_networkAddress(config.network.address)
{
    // With 240 as the limit, the last I/O module sits at 249, which is F9 and still fits the two
    // hex digits of a frame's address.
    if (m_networkAddress % 10 != 0 || m_networkAddress > kHighestNetworkAddress)
        Refuse("a network module's address ends in 0 and is at most 240: " + std::to_string(m_networkAddress));
    Add(config.network, true, config.startCleared);
    for (const SimModuleEntry &entry : config.modules) {
        if (entry.address <= m_networkAddress || entry.address >= m_networkAddress + kPositions)
            Refuse("module address " + std::to_string(entry.address) + " is not behind the network module at " +
                   std::to_string(m_networkAddress));
        // Add assigns into the map, so a second module at the same address would silently replace
        // the first.
        if (m_modules.count(entry.address))
            Refuse("two modules at address " + std::to_string(entry.address));
        Add(entry, false, config.startCleared);
    }
}

CSimNetwork::~CSimNetwork() = default;

void CSimNetwork::Add(const SimModuleEntry &entry, bool network, bool cleared)
{
    std::string text = ReadText(entry.misPath);
    auto description = std::make_shared<CModule>();
    // From the file, so that no channel information is registered on the way.
    DWORD status = description->Open(entry.misPath, MIS_SOURCE_FILE);
    if (status == 0)
        status = description->Close(entry.misPath, MIS_SOURCE_FILE);
    if (status != 0)
        Refuse(entry.misPath + " is not a module information file (" + std::to_string(status) + ")");
    if (description->IsNetworkModule() != network)
        Refuse(entry.misPath + (network ? " describes an I/O module, not a network module"
                                       : " describes a network module, not an I/O module"));
    m_modules[entry.address] = std::make_unique<CSimModule>(entry.address, std::move(description), std::move(text), cleared);
}

CSimModule *CSimNetwork::Find(unsigned address)
{
    auto it = m_modules.find(address);
    return it == m_modules.end() ? nullptr : it->second.get();
}

const CSimModule *CSimNetwork::Find(unsigned address) const
{
    auto it = m_modules.find(address);
    return it == m_modules.end() ? nullptr : it->second.get();
}

// The count runs to the highest occupied position, gaps included: a network module at 20 with one
// I/O module at 22 gives "03", the network module's id, FFFF and the I/O module's id.
std::string CSimNetwork::ModuleList() const
{
    unsigned positions = 1;
    for (const auto &[address, module] : m_modules)
        positions = std::max(positions, address - m_networkAddress + 1);
    std::string list = Hex(positions, 2);
    for (unsigned i = 0; i < positions; ++i) {
        const CSimModule *module = Find(m_networkAddress + i);
        list += module ? Hex(module->State().typeId, 4) : std::string("FFFF");
    }
    return list;
}

void CSimNetwork::Reset(unsigned address)
{
    if (address == m_networkAddress) {
        PowerCycle();
        return;
    }
    if (CSimModule *module = Find(address))
        module->PowerDown();
}

void CSimNetwork::PowerCycle()
{
    for (auto &[address, module] : m_modules)
        module->PowerDown();
    m_last.reset();
}

// Faults are tried in the order they were armed. The first match is removed, so it serves one
// frame, and those that do not match keep their place.
std::optional<Fault> CSimNetwork::TakeFault(unsigned address, std::string_view command)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->Matches(address, command)) {
            Fault fault = std::move(*it);
            m_faults.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

CSimNetwork::Outcome CSimNetwork::HandleFrame(std::string_view frame, bool overflowed)
{
    // Without ">", the address and the carriage return nobody is addressed.
    if (frame.size() < 4 || frame.front() != kFrameStart || frame.back() != kCarriageReturn)
        return {};
    const std::string_view body = frame.substr(1, frame.size() - 2);
    const std::optional<DWORD> parsed = ParseHexNumber(body.substr(0, 2));
    if (!parsed)
        return {};
    const unsigned address = *parsed;
    CSimModule *module = Find(address);
    if (!module)
        return {};

    // For ">01!KCD" and its carriage return, body is "01!KCD" and command is "!K".
    const std::string_view command = body.size() >= 4 ? body.substr(2, body.size() - 4) : std::string_view();
    const std::optional<Fault> fault = TakeFault(address, command);
    const SimReply reply = Evaluate(*module, body, overflowed);
    // The reply is kept before the fault alters it, so a resend returns the good one. "!c" is left
    // out, or a refused resend would overwrite the reply that can still be repeated.
    if (!command.starts_with("!c"))
        m_last = LastReply{address, reply};

    Outcome outcome;
    if (!fault) {
        outcome.reply = reply.Render();
        return outcome;
    }
    outcome.reply = reply.Render(*fault);
    if (fault->kind == FaultKind::Delay)
        outcome.delayMs = fault->delayMs;
    return outcome;
}

// The first failed check decides the error code: lost characters, then unprintable ones, length,
// checksum, and last the command itself.
SimReply CSimNetwork::Evaluate(CSimModule &module, std::string_view body, bool overflowed)
{
    if (overflowed)
        return SimReply::Error(kErrOverrun);
    for (char c : body)
        if (!IsPrintable(c))
            return SimReply::Error(kErrNonPrintable);
    // Address, at least one command character, checksum.
    if (body.size() < 5)
        return SimReply::Error(kErrTooShort);
    const std::string_view summed = body.substr(0, body.size() - 2);
    const std::optional<DWORD> received = ParseHexNumber(body.substr(body.size() - 2));
    // Writing the received number back as hex before comparing accepts either letter case: "Cd"
    // and "CD" both become "CD".
    if (!received || Hex(*received, 2) != Checksum(summed))
        return SimReply::Error(kErrChecksum);

    const std::string_view command = summed.substr(2);
    // Has to come before the cleared test, since this command is what sets cleared.
    if (command == "A") {
        module.PowerUpClear();
        return SimReply::Ack();
    }
    if (!module.State().cleared)
        return SimReply::Error(kErrPowerUpClear);
    if (command.size() < 2 || command[0] != '!')
        return SimReply::Error(kErrInvalidCommand);
    if (command[1] == 'c') {
        if (command.size() != 2)
            return SimReply::Error(kErrInvalidCommand);
        if (!m_last)
            return SimReply::Error(kErrNoResend);
        if (m_last->address != module.State().address)
            return SimReply::Error(kErrResendOther);
        return m_last->reply;
    }
    return module.Execute(command[1], command.substr(2), *this);
}

} // namespace vxsim
