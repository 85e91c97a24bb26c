// The raw network-module commands whose exchange differs from the rest: the
// snapshot "W", whose acknowledgement comes only after a pause, and the reset
// "Z", after which every module behind the address expects a power-up clear.
#ifndef VX_SERIAL_RAW_COMMANDS_H
#define VX_SERIAL_RAW_COMMANDS_H

#include <string_view>

#include "serial/serial_link.h"

inline constexpr DWORD VX_SNAPSHOT_PAUSE_MS = 50;

// Sends a power-up clear to address, or for a multiple of 10 (a network
// module) to it and the 9 addresses that follow (none above 255), in
// ascending order, each after a purge of both directions, and reads each
// acknowledgement. A time-out from any but the first address is ignored (no
// module there); any other failure ends the sweep with its status.
DWORD PowerUpClearSweep(CSerialLink &link, BYTE address);

// The write exchange of a raw command frame (">" + address digits + command,
// checksum, carriage return): writes it, pauses 50 ms for "W", reads the
// acknowledgement and a terminator, and after "Z" runs the power-up clear
// sweep for the frame's address.
DWORD RawWriteExchange(CSerialLink &link, std::string_view frame);

#endif
