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

// Message captions of the dialogs.
inline constexpr UINT IDS_CAPTION_ERROR = 1206;
inline constexpr UINT IDS_CAPTION_UNCONFIGURED = 1210;
inline constexpr UINT IDS_CAPTION_SUCCESS = 1214;
inline constexpr UINT IDS_CAPTION_STATUS = 1219;
inline constexpr UINT IDS_CAPTION_WARNING = 1220;
inline constexpr UINT IDS_CAPTION_DEVICE_NOT_FOUND = 1226;
inline constexpr UINT IDS_CAPTION_ADDRESS_ERROR = 1323;

// Range units are 1000 + the range's encoding; item type names 1100 + type.
inline constexpr UINT IDS_UNIT_FIRST = 1000;
inline constexpr UINT IDS_ITEM_TYPE_FIRST = 1100;

// Find Devices: its fixed failure text, and the time-out hint (%1: ms).
inline constexpr UINT IDS_FIND_DEVICES_FAILED = 1334;
inline constexpr UINT IDS_FIND_DEVICES_TIMEOUT = 1337;

// Find Devices and its progress dialog.
inline constexpr UINT IDS_FINDING_DEVICES = 1203;      // the progress dialog's caption
inline constexpr UINT IDS_NO_MODULES_FOUND = 1336;
inline constexpr UINT IDS_PROGRESS_COMPLETE = 33477;   // "%d%c %s" of the percent line
inline constexpr UINT IDS_SEARCHING_ADDRESS = 33489;   // "%s %d ..."
inline constexpr UINT IDS_FOUND_NETWORK_MODULE = 33490; // "%s %d"

// Tooltips of the device-versus-file question.
inline constexpr UINT IDS_DIFF_USE_DEVICE = 33474;
inline constexpr UINT IDS_DIFF_USE_FILE = 33475;
inline constexpr UINT IDS_DIFF_NOT_NOW = 33476;

// The communication resource dialog: messages, the "Advanced" button's two
// texts, the tooltips (1227 to 1247), and our own range and firmware texts.
inline constexpr UINT IDS_COMM_NO_HOST = 1207;
inline constexpr UINT IDS_COMM_NO_CONFIGURATOR = 1208;
inline constexpr UINT IDS_COMM_UNCONFIGURED = 1209;
inline constexpr UINT IDS_COMM_ADVANCED_WIDE = 1348;   // "<<   Advanced"
inline constexpr UINT IDS_COMM_ADVANCED_NARROW = 1349; // "Advanced   >>"
inline constexpr UINT IDS_COMM_DEFAULT_NAME = 33496;
inline constexpr UINT IDS_COMM_TYPE_MISMATCH = 33499;
inline constexpr UINT IDS_COMM_UPDATE_FIRMWARE = 33504;
inline constexpr UINT IDS_COMM_RANGE = 34140;         // %1, %2: the bounds
inline constexpr UINT IDS_COMM_FIRMWARE_SITE = 34141; // %1: the site

// Names the caller's 256-byte buffer or ISO-8859-1 cannot hold.
inline constexpr UINT IDS_NAME_TOO_LONG = 34001;
inline constexpr UINT IDS_NAME_NOT_LATIN1 = 34002;

#endif
