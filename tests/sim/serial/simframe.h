// Frames of the serial network modules' wire protocol, seen from the module:
// checksums, hex fields, and the assembly of command frames from the bytes
// that arrive on the line.
#ifndef VX_SERSIM_SIMFRAME_H
#define VX_SERSIM_SIMFRAME_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <platform/hex.h>

namespace vxsim {

inline constexpr char kFrameStart = '>';
inline constexpr char kCarriageReturn = '\r';

// "%.2X" of the sum of the character codes of text, modulo 256.
std::string Checksum(std::string_view text);

// A command frame as the server sends it: ">" + "%.2X" address + command
// (for example "!K" or "A" for the power-up clear) + checksum + carriage return.
std::string BuildFrame(unsigned address, std::string_view command);

// value as width upper-case hex digits (the low 4 x width bits).
std::string Hex(unsigned value, unsigned width);

// Collects the bytes of one command frame: a ">" starts a frame (dropping an
// unfinished one), a carriage return ends it; bytes outside a frame are
// ignored. A frame longer than the limit keeps its first characters and is
// reported as overflowed, so that the module can still see who was addressed.
class CFrameAssembler {
public:
    static constexpr size_t kMaxFrameLength = 2048;
    using Clock = std::chrono::steady_clock;

    // True when byte completed a frame; Frame() then holds it until the next Feed.
    bool Feed(char byte, Clock::time_point now);

    // The frame from ">" to its carriage return (both included).
    const std::string &Frame() const { return m_frame; }
    // The characters of the frame, also those dropped by an overflow.
    size_t Length() const { return m_length; }
    bool Overflowed() const { return m_length > m_frame.size(); }
    // When the frame's first byte arrived.
    Clock::time_point Started() const { return m_started; }

private:
    bool m_inFrame = false;
    bool m_complete = false;
    std::string m_frame;
    size_t m_length = 0;
    Clock::time_point m_started{};
};

} // namespace vxsim

#endif
