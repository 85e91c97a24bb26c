// Every status code of the server library beyond the framework codes of the
// HSQ interface (32768 to 32840, in hsqapi.h), each defined here once. The
// text of a code is the server string table's entry of the same number.
#ifndef VX_STRINGS_STATUS_CODES_H
#define VX_STRINGS_STATUS_CODES_H

#include <hsqapi.h>

// The codes the server hands out lie in 32768..33792; ErrorMsg asks the
// module error formatter for those from 32896 up, whose texts may come from
// the module information.
inline constexpr DWORD VX_STATUS_FIRST = HS_TASK_TERMINATED;
inline constexpr DWORD VX_MODULE_STATUS_FIRST = 32896;
inline constexpr DWORD VX_STATUS_LAST = 33792;

constexpr bool IsServerStatus(DWORD code) { return code >= VX_STATUS_FIRST && code <= VX_STATUS_LAST; }
constexpr bool IsModuleStatus(DWORD code) { return code >= VX_MODULE_STATUS_FIRST && code <= VX_STATUS_LAST; }

// Module error replies: "N" + code becomes this base + code.
inline constexpr DWORD VX_MODULE_ERROR_BASE = VX_MODULE_STATUS_FIRST;
inline constexpr DWORD VX_POWER_UP_CLEAR_EXPECTED = 32896;
inline constexpr DWORD VX_MODULE_CHECKSUM_ERROR = 32898;
inline constexpr DWORD VX_MODULE_WATCHDOG_TIMEOUT = 32902;
// Also the channel error of an Ethernet data item whose status has bit 5 set.
inline constexpr DWORD VX_MODULE_NOT_EXISTING = 33027;

// Server-side device communication errors.
inline constexpr DWORD VX_UNKNOWN_SERVER_ERROR = 33152;
inline constexpr DWORD VX_VALUE_OUT_OF_RANGE = 33153;
inline constexpr DWORD VX_BAD_TERMINATOR = 33154;
inline constexpr DWORD VX_BAD_CHECKSUM = 33155;
inline constexpr DWORD VX_REGISTRY_ERROR = 33156;
inline constexpr DWORD VX_INFO_FILE_ERROR = 33157;
// The device dialog: the module at the address is of another type.
inline constexpr DWORD VX_MODULE_TYPE_MISMATCH = 33158;
inline constexpr DWORD VX_MODULE_INFO_UNAVAILABLE = 33159; // the module map holds no module
inline constexpr DWORD VX_MODULE_IDENTIFY_ERROR = 33160;
inline constexpr DWORD VX_WRITE_NOT_CHANGED = 33161; // read-back never matched
inline constexpr DWORD VX_NO_FIRST_DATA = 33162;     // a data item never answered
inline constexpr DWORD VX_CONNECTION_BROKEN = 33163; // no value, or a bad one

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

// Codes of the module information readers, never handed to a caller: a text
// that breaks the format, a text or file that ends inside a record (or a
// missing channel information text), a file that cannot be used.
inline constexpr DWORD MIS_FORMAT_ERROR = 35000;
inline constexpr DWORD MIS_END_OF_DATA = 35100;
inline constexpr DWORD MIS_FILE_ERROR = 40000;

#endif
