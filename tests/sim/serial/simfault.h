// Faults the simulator can put into one reply. A fault is armed through the
// simulator's interface and waits for the next command frame that matches it
// (its module and the start of its command); that frame consumes it.
#ifndef VX_SERSIM_SIMFAULT_H
#define VX_SERSIM_SIMFAULT_H

#include <string>
#include <string_view>

namespace vxsim {

enum class FaultKind {
    Silence,           // no reply at all
    Delay,             // the reply, delayMs later
    BadChecksum,       // the body's checksum one too high
    LowerCaseChecksum, // the body's checksum digits in lower case
    Terminator,        // the last character replaced by character ("." is a valid one)
    FirstChar,         // the first character ("A" or "N") replaced by character
    Truncate,          // the last count characters dropped
    ErrorReply,        // "N" + "%.2X" code + carriage return instead of the reply
    WrongModuleId,     // the identify reply names moduleId (only the "!A" command)
    Body,              // "A" + body + its checksum + carriage return instead of the reply
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int address = -1;    // the module whose frame takes it; -1: any module
    std::string command; // what the frame's command starts with ("!G", "A" for the
                         // power-up clear); empty: any command
    unsigned delayMs = 0;
    char character = 0;
    unsigned count = 0;
    unsigned code = 0;
    unsigned moduleId = 0;
    std::string body;

    static Fault Silent() { return Fault{}; }
    static Fault Late(unsigned ms) { return With(FaultKind::Delay, [&](Fault &f) { f.delayMs = ms; }); }
    static Fault BadChecksum() { return With(FaultKind::BadChecksum, [](Fault &) {}); }
    static Fault LowerCaseChecksum() { return With(FaultKind::LowerCaseChecksum, [](Fault &) {}); }
    static Fault Terminator(char c) { return With(FaultKind::Terminator, [&](Fault &f) { f.character = c; }); }
    static Fault FirstChar(char c) { return With(FaultKind::FirstChar, [&](Fault &f) { f.character = c; }); }
    static Fault Truncate(unsigned n = 1) { return With(FaultKind::Truncate, [&](Fault &f) { f.count = n; }); }
    static Fault Error(unsigned code) { return With(FaultKind::ErrorReply, [&](Fault &f) { f.code = code; }); }
    // Answers a good module never gives, checksummed like any reply.
    static Fault Reply(std::string body)
    {
        return With(FaultKind::Body, [&](Fault &f) { f.body = std::move(body); });
    }
    static Fault WrongModuleId(unsigned id)
    {
        return With(FaultKind::WrongModuleId, [&](Fault &f) {
            f.moduleId = id;
            f.command = "!A";
        });
    }

    // Narrows the fault to one module and to commands that start with command.
    Fault &At(int moduleAddress)
    {
        address = moduleAddress;
        return *this;
    }
    Fault &On(std::string commandStart)
    {
        command = std::move(commandStart);
        return *this;
    }

    bool Matches(unsigned frameAddress, std::string_view frameCommand) const;

private:
    template <typename F>
    static Fault With(FaultKind k, F set)
    {
        Fault f;
        f.kind = k;
        set(f);
        return f;
    }
};

} // namespace vxsim

#endif
