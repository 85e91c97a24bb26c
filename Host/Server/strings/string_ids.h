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

// Device dialog's hardware buttons: results, the address rules and the snapshot question.
inline constexpr UINT IDS_MODULE_TYPE_MISMATCH = 1218;
inline constexpr UINT IDS_NO_DEVICE_AT_ADDRESS = 1317;
inline constexpr UINT IDS_SNAPSHOT_SUCCESSFUL = 1318;
inline constexpr UINT IDS_RESET_SUCCESSFUL = 1319;
inline constexpr UINT IDS_IO_ADDRESS_RULE = 1329;
inline constexpr UINT IDS_NETWORK_ADDRESS_RULE = 1335;
inline constexpr UINT IDS_SNAPSHOT_QUESTION = 1342;
// The item dialog: the terminal drawings' registry key, the name of a new
// item, its messages and descriptions, and its tooltips.
inline constexpr UINT IDS_TERMINALS_KEY = 1200;
inline constexpr UINT IDS_NO_CHANNEL_SELECTED = 1322;
inline constexpr UINT IDS_COMMAND_ACTIONS = 1324;
inline constexpr UINT IDS_COMMAND_BOUNDS = 1325;
inline constexpr UINT IDS_ITEM_INVALID = 1326;
inline constexpr UINT IDS_ATTRIBUTE_SETTINGS = 1327;
inline constexpr UINT IDS_ATTRIBUTE_BOUNDS = 1328;
inline constexpr UINT IDS_NEW_IOPOINT = 33480;
inline constexpr UINT IDS_TIP_ITEM_NAME = 1273;
inline constexpr UINT IDS_TIP_ITEM_DEVICE = 1274;
inline constexpr UINT IDS_TIP_ITEM_ADVISE_RATE = 1275;
inline constexpr UINT IDS_TIP_ITEM_ON_CHANGE = 1276;
inline constexpr UINT IDS_TIP_ITEM_TYPE = 1277;
inline constexpr UINT IDS_TIP_ITEM_MASK = 1278;
inline constexpr UINT IDS_TIP_ITEM_CANCEL = 1279;
inline constexpr UINT IDS_TIP_ITEM_OK = 1280;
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

// The channel dialog's command section, Send and Create Item.
inline constexpr UINT IDS_ITEM_NOT_CREATED = 1211;
inline constexpr UINT IDS_DEVICE_NOT_CREATED = 1212;
inline constexpr UINT IDS_ATTRIBUTE_ITEM_CREATED = 1213; // %1: the item's name
inline constexpr UINT IDS_COMMAND_ITEM_CREATED = 1215;   // %1: the item's name
inline constexpr UINT IDS_COMMAND_SENT = 1216;
inline constexpr UINT IDS_COMMAND_OUT_OF_RANGE = 1316;
inline constexpr UINT IDS_COMMAND_ACTION_LABEL = 34230;

// Names the caller's 256-byte buffer or ISO-8859-1 cannot hold.
inline constexpr UINT IDS_NAME_TOO_LONG = 34001;
inline constexpr UINT IDS_NAME_NOT_LATIN1 = 34002;

// The device dialog: defaults, the network module field, the watchdog lists,
// the firmware line, the address and delay messages and the tooltips.
inline constexpr UINT IDS_DEVICE_NOT_RESPONDING = 1217;
inline constexpr UINT IDS_NETWORK_ADDRESS_COERCED = 1330;
inline constexpr UINT IDS_WATCHDOG_DELAY_TOO_SMALL = 1332;
inline constexpr UINT IDS_DEVICE_ADDRESS_COERCED = 1333;
inline constexpr UINT IDS_NEW_DEVICE = 33478;
inline constexpr UINT IDS_NEW_TYPE = 33479;
inline constexpr UINT IDS_NETWORK_MODULE_UNDEFINED = 33482;
inline constexpr UINT IDS_WATCHDOG_DISABLE_FOR_BANK = 33483;
inline constexpr UINT IDS_WATCHDOG_ENABLE_FOR_BANK = 33484;
inline constexpr UINT IDS_WATCHDOG_DISABLE = 33485;
inline constexpr UINT IDS_WATCHDOG_ENABLE = 33486;
inline constexpr UINT IDS_WATCHDOG_ENABLE_ON_USE = 33487;
inline constexpr UINT IDS_WATCHDOG_NO_OUTPUTS = 33488;
inline constexpr UINT IDS_FIRMWARE_REV = 33497;
inline constexpr UINT IDS_DELAY_OUT_OF_RANGE = 34110;
inline constexpr UINT IDS_TIP_DEVICE_FIRST = 1248; // to 1272
inline constexpr UINT IDS_TIP_DUAL_POINT_SLOT = 1343;
inline constexpr UINT IDS_TIP_FIRMWARE = 1347;

// The channel configuration dialog (132): tooltips, labels, messages.
inline constexpr UINT IDS_CH_TIP_FIRST = 1281; // 1281 to 1315: the controls' tooltips
inline constexpr UINT IDS_CH_TIP_DEADBAND = 1346;
inline constexpr UINT IDS_CH_PU_OUT_OF_RANGE = 1224;
inline constexpr UINT IDS_CH_DEADBAND_OUT_OF_RANGE = 1225;
inline constexpr UINT IDS_CH_INVALID_ITEM = 1320;
inline constexpr UINT IDS_CH_ATTR_OUT_OF_RANGE = 1321;
inline constexpr UINT IDS_CH_SAVED_OFFLINE = 1344;
inline constexpr UINT IDS_CH_WD_OUT_OF_RANGE = 1345;
inline constexpr UINT IDS_CH_WD_LABEL = 33491;
inline constexpr UINT IDS_CH_PU_LABEL = 33492;
inline constexpr UINT IDS_CH_NONE = 33493;
inline constexpr UINT IDS_CH_VALUE = 33494;
inline constexpr UINT IDS_CH_TYPE = 33495;
inline constexpr UINT IDS_CH_DEADBAND_WRITE_FAILED = 33502;
inline constexpr UINT IDS_CH_UPDATE_FIRMWARE = 33503;

#endif
