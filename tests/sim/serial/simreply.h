// A module's answer to one command frame, before and after it becomes the
// characters on the line.
#ifndef VX_SERSIM_SIMREPLY_H
#define VX_SERSIM_SIMREPLY_H

#include <cstdint>
#include <optional>
#include <string>

#include "simfault.h"

namespace vxsim {

// Module error codes of the error reply "N" + code.
enum ModuleError : uint8_t {
    kErrPowerUpClear = 0x00,
    kErrInvalidCommand = 0x01,
    kErrChecksum = 0x02,
    kErrOverrun = 0x03,
    kErrNonPrintable = 0x04,
    kErrTooShort = 0x05,
    kErrLimits = 0x07,
    kErrIllegalDigit = 0x80,
    kErrUnsupported = 0x81,
    kErrChannel = 0x84,
    kErrRange = 0x85,
    kErrAttribute = 0x86,
    kErrResendOther = 0x89,
    kErrNoResend = 0x8A,
};

struct SimReply {
    enum class Kind { Ack, Body, Error };
    Kind kind = Kind::Ack;
    std::string body; // Body: status field and data, without the checksum
    uint8_t code = 0; // Error

    static SimReply Ack() { return {}; }
    static SimReply Data(std::string body) { return {Kind::Body, std::move(body), 0}; }
    static SimReply Error(uint8_t code) { return {Kind::Error, {}, code}; }

    // "A" + carriage return; "A" + body + checksum + carriage return; "N" + code + carriage return.
    std::string Render() const;
    // The reply as fault turns it into what goes on the line; nothing for silence.
    std::optional<std::string> Render(const Fault &fault) const;
};

// Thrown by command handlers; becomes the error reply.
struct CommandError {
    uint8_t code;
};

} // namespace vxsim

#endif
