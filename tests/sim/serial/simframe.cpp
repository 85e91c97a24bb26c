/*
 * Builds checksummed command frames and recovers them from a byte stream, one Feed call per byte.
 */
#include "simframe.h"

namespace vxsim {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

std::string Checksum(std::string_view text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return Hex(sum & 0xFF, 2);
}

// The checksum leaves out the start character: address 1 with "!A" sums "01!A" to 0xC3 and gives
// ">01!AC3" plus the carriage return.
std::string BuildFrame(unsigned address, std::string_view command)
{
    std::string frame(1, kFrameStart);
    frame += Hex(address, 2);
    frame += command;
    frame += Checksum(std::string_view(frame).substr(1));
    frame += kCarriageReturn;
    return frame;
}

std::string Hex(unsigned value, unsigned width)
{
    // Fills from the right, so Hex(0x1A3, 2) is "A3"; digits beyond the eighth stay '0'.
    std::string out(width, '0');
    for (unsigned i = 0; i < width && i < 8; ++i)
        out[width - 1 - i] = kHexDigits[(value >> (4 * i)) & 0xF];
    return out;
}

bool CFrameAssembler::Feed(char byte, Clock::time_point now)
{
    // Clearing waits for the next byte so that the caller can still read the finished frame.
    if (m_complete) {
        m_complete = false;
        m_frame.clear();
        m_length = 0;
    }
    if (byte == kFrameStart) {
        m_inFrame = true;
        m_frame.assign(1, byte);
        m_length = 1;
        m_started = now;
        return false;
    }
    if (!m_inFrame)
        return false;
    ++m_length;
    // The terminator always fits, so a kept frame still ends with it.
    if (m_frame.size() < kMaxFrameLength - 1 || byte == kCarriageReturn)
        m_frame += byte;
    if (byte != kCarriageReturn)
        return false;
    m_inFrame = false;
    m_complete = true;
    return true;
}

} // namespace vxsim
