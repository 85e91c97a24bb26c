// String ids of the module information database.
#ifndef VX_MIS_STRINGS_H
#define VX_MIS_STRINGS_H

#include <string_view>

#include <platform/wintypes.h>

inline constexpr UINT IDS_MIS_FILES_KEY = 1201;   // the registered module information files
inline constexpr UINT IDS_VARNEX_KEY = 1202;      // holds "Launch"
inline constexpr UINT IDS_CIS_FILES_KEY = 1221;   // the registered channel information files
inline constexpr UINT IDS_MIS_EXTENSION = 1222;
inline constexpr UINT IDS_CIS_EXTENSION = 1223;
inline constexpr UINT IDS_FIRST_TYPE_NAME = 33449; // channel type names 33449 to 33481
inline constexpr UINT IDS_QB30_MIS_FAILED = 33500;
inline constexpr UINT IDS_MIS_INVALID_FILE = 33501;

// The server string table's text of id. The texts of this part are entered on
// first use too, so that loading the module information from the library's
// start works whatever order the library's static initialisers run in.
std::string_view MisText(UINT id);

#endif
