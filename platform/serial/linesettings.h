// How port settings become termios flags, apart from the device so the
// mapping can be checked on its own (a pseudo-terminal keeps only part of it).
#ifndef VX_PLATFORM_SERIAL_LINESETTINGS_H
#define VX_PLATFORM_SERIAL_LINESETTINGS_H

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/serialport.h"

namespace vx::serial {

inline bool ParseDecimal(std::string_view text, unsigned &value)
{
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

struct CBaudRate {
    unsigned rate;
    speed_t code;
};

inline constexpr CBaudRate kBaudRates[] = {
    {110, B110},       {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
};

inline std::optional<speed_t> BaudCode(std::string_view text)
{
    unsigned rate = 0;
    if (!ParseDecimal(text, rate))
        return std::nullopt;
    for (const auto &b : kBaudRates)
        if (b.rate == rate)
            return b.code;
    return std::nullopt;
}

inline constexpr tcflag_t kFrameMask = CSIZE | PARENB | PARODD | CSTOPB
#ifdef CMSPAR
                                       | CMSPAR
#endif
    ;

// The control flags of the frame format; nothing when a value is outside
// its Win32 range.
inline std::optional<tcflag_t> FrameFlags(const CSerialPort::Settings &s)
{
    tcflag_t flags = 0;
    switch (s.dataBits) {
    case 5: flags |= CS5; break;
    case 6: flags |= CS6; break;
    case 7: flags |= CS7; break;
    case 8: flags |= CS8; break;
    default: return std::nullopt;
    }
    switch (s.parity) {
    case NOPARITY: break;
    case ODDPARITY: flags |= PARENB | PARODD; break;
    case EVENPARITY: flags |= PARENB; break;
#ifdef CMSPAR
    case MARKPARITY: flags |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: flags |= PARENB | CMSPAR; break;
#endif
    default: return std::nullopt;
    }
    switch (s.stopBits) {
    case ONESTOPBIT: break;
    case ONE5STOPBITS: // termios has no 1.5; two is the nearest a receiver accepts
    case TWOSTOPBITS: flags |= CSTOPB; break;
    default: return std::nullopt;
    }
    return flags;
}

// Turns what was read from the device into raw mode with the settings;
// false (tio unchanged) when a setting is unknown or out of range.
inline bool MakeLineSettings(const CSerialPort::Settings &s, termios &tio)
{
    auto speed = BaudCode(s.baud);
    auto frame = FrameFlags(s);
    if (!speed || !frame)
        return false;
    termios t = tio;
    ::cfmakeraw(&t);
    // No flow control: the modules' protocol has none, and a handshake left
    // over from an earlier user of the port would stall every write.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(kFrameMask | CRTSCTS);
    t.c_cflag |= *frame | CLOCAL | CREAD;
    // Reads never block in the driver; poll carries every deadline.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, *speed) != 0 || ::cfsetospeed(&t, *speed) != 0)
        return false;
    tio = t;
    return true;
}

// Unix 98 pseudo-terminal slaves (majors 136 to 143) have no line: the kernel
// always reports them as 8 data bits without parity.
inline bool IsPseudoTerminal(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && ::major(st.st_rdev) >= 136 && ::major(st.st_rdev) <= 143;
}

// tcsetattr succeeds when any part of the settings was taken; a driver that
// dropped one (mark parity, a rate) would talk in the wrong format.
inline bool LineSettingsTaken(const termios &wanted, const termios &actual, bool pseudoTerminal)
{
    if (::cfgetispeed(&actual) != ::cfgetispeed(&wanted) ||
        ::cfgetospeed(&actual) != ::cfgetospeed(&wanted))
        return false;
    tcflag_t mask = kFrameMask;
    if (pseudoTerminal)
        mask &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    return (actual.c_cflag & mask) == (wanted.c_cflag & mask);
}

} // namespace vx::serial

#endif
