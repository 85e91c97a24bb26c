// Status codes of the serial wire exchange and of the channel status
// evaluation. Their texts are in the server string table under the same ids.
#ifndef VX_SERIAL_WIRE_STATUS_H
#define VX_SERIAL_WIRE_STATUS_H

#include <hsqapi.h>

// An error reply "N" + code becomes this base + code.
inline constexpr DWORD VX_MODULE_ERROR_BASE = 32896;
inline constexpr DWORD VX_POWER_UP_CLEAR_EXPECTED = 32896;
inline constexpr DWORD VX_MODULE_CHECKSUM_ERROR = 32898;
inline constexpr DWORD VX_MODULE_WATCHDOG_TIMEOUT = 32902;

// Server-side device communication errors.
inline constexpr DWORD VX_SERVER_UNKNOWN_ERROR = 33152;
inline constexpr DWORD VX_VALUE_OUT_OF_RANGE = 33153;
inline constexpr DWORD VX_BAD_TERMINATOR = 33154;
inline constexpr DWORD VX_BAD_CHECKSUM = 33155;
inline constexpr DWORD VX_MODULE_IDENTIFY_ERROR = 33160;

// Channel status.
inline constexpr DWORD VX_BAD_CHANNEL_STATUS = 33436;
inline constexpr DWORD VX_POWER_UP_CLEAR_SENT = 33437;
inline constexpr DWORD VX_ALL_SPECIFIC_ERROR_A = 33438;
inline constexpr DWORD VX_ALL_SPECIFIC_ERROR_B = 33439;
inline constexpr DWORD VX_ALL_UNCONFIGURED = 33440;
inline constexpr DWORD VX_ALL_NOT_EXISTING = 33441;
inline constexpr DWORD VX_SOME_BAD_CHANNEL_STATUS = 33443;
inline constexpr DWORD VX_SOME_SPECIFIC_ERROR_A = 33444;
inline constexpr DWORD VX_SOME_SPECIFIC_ERROR_B = 33445;
inline constexpr DWORD VX_SOME_UNCONFIGURED = 33446;
inline constexpr DWORD VX_SOME_NOT_EXISTING = 33447;
inline constexpr DWORD VX_ALL_BAD_CHANNEL_STATUS = 33448;

// Module-specific error n of the module information: all contained channels
// bad (n below 100), or some of them good (n below 156).
inline constexpr DWORD VX_MODULE_SPECIFIC_ALL = 33486;
inline constexpr DWORD VX_MODULE_SPECIFIC_SOME = 33586;
inline constexpr DWORD VX_MODULE_SPECIFIC_LAST = 33741;

// Appended to the text of a module-specific error of the second form.
inline constexpr UINT IDS_SOME_CHANNELS_GOOD = 33498;

#endif
