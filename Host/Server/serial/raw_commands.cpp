/*
 * Runs a raw frame's write exchange and follows a reset with a power-up clear for each address
 * concerned. Both functions stop at the first link failure and return its status, except that the
 * sweep passes over addresses where no module answers.
 */
#include "serial/raw_commands.h"

#include <algorithm>
#include <optional>

#include "mis/hexcodec.h"
#include "serial/wire_codec.h"

namespace {

std::optional<BYTE> FrameAddress(std::string_view frame)
{
    if (frame.size() < 3)
        return std::nullopt;
    const auto value = ParseHexNumber(frame.substr(1, 2));
    if (!value)
        return std::nullopt;
    return BYTE(*value);
}

} // namespace

DWORD PowerUpClearSweep(CSerialLink &link, BYTE address)
{
    // Address 20 sweeps 20 to 29, 250 stops at 255, and 23 sweeps only itself.
    const unsigned last = address % 10 == 0 ? std::min(unsigned(address) + 9, 255u) : address;
    // The counter is wider than BYTE, so a sweep that ends at 255 terminates instead of wrapping
    // to 0.
    for (unsigned a = address; a <= last; ++a) {
        if (const DWORD r = link.Purge(VX_PURGE_ALL))
            return r;
        if (const DWORD r = link.Write(BuildPowerUpClear(BYTE(a))))
            return r;
        const DWORD r = ReadAcknowledge(link);
        if (r == HS_TIMEOUT && a != address)
            continue;
        if (r)
            return r;
    }
    return 0;
}

DWORD RawWriteExchange(CSerialLink &link, std::string_view frame)
{
    if (const DWORD r = link.Write(frame))
        return r;
    // Index 4 follows ">", two address digits and "!"; a shorter frame gets neither special step.
    const char letter = frame.size() > 4 ? frame[4] : '\0';
    if (letter == 'W')
        link.Pause(VX_SNAPSHOT_PAUSE_MS);
    if (const DWORD r = ReadAckAndTerminator(link))
        return r;
    if (letter != 'Z')
        return 0;
    const auto address = FrameAddress(frame);
    if (!address)
        return VX_UNKNOWN_SERVER_ERROR;
    return PowerUpClearSweep(link, *address);
}
