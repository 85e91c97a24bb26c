// Status codes of the module information database.
#ifndef VX_MIS_STATUS_CODES_H
#define VX_MIS_STATUS_CODES_H

#include <platform/wintypes.h>

// Reader codes: a text that breaks the format, a text or file that ends inside
// a record (or a missing channel information text), a file that cannot be used.
inline constexpr DWORD MIS_FORMAT_ERROR = 35000;
inline constexpr DWORD MIS_END_OF_DATA = 35100;
inline constexpr DWORD MIS_FILE_ERROR = 40000;

// Server-side status codes this part returns (their texts belong to the
// module error texts).
inline constexpr DWORD VX_UNKNOWN_SERVER_ERROR = 33152;
inline constexpr DWORD VX_REGISTRY_ERROR = 33156;
inline constexpr DWORD VX_INFO_FILE_ERROR = 33157;

#endif
