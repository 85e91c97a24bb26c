// Ids of the server string table's texts that are not status codes.
#ifndef VX_STRINGS_STRING_IDS_H
#define VX_STRINGS_STRING_IDS_H

#include <platform/wintypes.h>

// Module information: registry keys, file extensions, channel type names and
// the messages of the loaders.
inline constexpr UINT IDS_MIS_FILES_KEY = 1201;   // the registered module information files
inline constexpr UINT IDS_VARNEX_KEY = 1202;      // holds "Launch"
inline constexpr UINT IDS_CIS_FILES_KEY = 1221;   // the registered channel information files
inline constexpr UINT IDS_MIS_EXTENSION = 1222;
inline constexpr UINT IDS_CIS_EXTENSION = 1223;
inline constexpr UINT IDS_QB30_MIS_FAILED = 33500;
inline constexpr UINT IDS_MIS_INVALID_FILE = 33501;

// Appended to the text of a module-specific error of the second form.
inline constexpr UINT IDS_SOME_CHANNELS_GOOD = 33498;

#endif
