// Texts the configuration dialogs share: message captions, the units of the
// channel ranges (1000 + range encoding), the item type names, the texts of
// the device-versus-file question and our own messages about names.
#include "strings/string_ids.h"
#include "strings/text_tables.h"

namespace {

// Hands the shared dialog texts to the server string table as id and text pairs. ServerStrings()
// adds the span DialogTexts() returns when it builds the table, and LoadResourceString() then
// finds a text by its id, so the order of rows carries no meaning but the numbers do. Some ids are
// computed: range encoding 8 gives 1000 + 8 = 1008, "Degrees C", and item type 3 gives 1100 + 3 =
// 1103, "Analog output". The channel dialog's tooltips run without a gap from IDS_CH_TIP_FIRST,
// 1281, to 1315, with the box of channel n at 1284 + n, so channel 15 is 1299. Keep these runs
// unbroken when adding rows.
constexpr VxStringEntry kEntries[] = {
    {1000, "Boolean Value"},
    {1001, "Counts"},
    {1002, "Counts"},
    {1003, "Counts"},
    {1004, "Volts"},
    {1005, "Amps"},
    {1006, "Millivolts"},
    {1007, "Milliamps"},
    {1008, "Degrees C"},
    {1009, "Degrees F"},
    {1010, "Ohms"},
    {1011, "Hertz"},
    {1012, "Percent"},
    {1013, "Seconds"},
    {1014, "Milliseconds"},
    {1015, "Counts/sec"},
    {1016, "Counts/usec"},

    {1100, "Discrete input"},
    {1101, "Discrete output"},
    {1102, "Analog input"},
    {1103, "Analog output"},
    {1104, "Count input"},
    {1105, "Count output"},
    {1106, "Channel command"},
    {1107, "Channel attribute"},

    // The item dialog.
    {IDS_TERMINALS_KEY, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Terminals\\"},
    {IDS_TIP_ITEM_NAME, "User-defined name of item"},
    {IDS_TIP_ITEM_DEVICE, "User-defined name of device"},
    {IDS_TIP_ITEM_ADVISE_RATE, "Advise rate for item"},
    {IDS_TIP_ITEM_ON_CHANGE, "Report data only when it changes"},
    {IDS_TIP_ITEM_TYPE, "Type of channel on Varnex Module"},
    {IDS_TIP_ITEM_MASK, "Hexadecimal mask of selected channels"},
    {IDS_TIP_ITEM_CANCEL, "Discard changes"},
    {IDS_TIP_ITEM_OK, "Save changes"},
    {IDS_NO_CHANNEL_SELECTED, "One or more channels must be selected to create an item."},
    {IDS_COMMAND_ACTIONS, "This item represents the \"%1\" command of the\r\nselected channel(s).  Writing an action's "
                          "value to\r\nthe item executes the command.  This command can\r\nbe executed with the "
                          "following actions.\r\n\r\n"},
    {IDS_COMMAND_BOUNDS, "This item represents the \"%1\" command of the\r\nselected channel(s).  Writing value to\r\nthe "
                         "item executes the command.  This command can\r\nbe executed with any integer value between "
                         "%2 and %3."},
    {IDS_ITEM_INVALID, "The item is invalid.  Make sure that the device is configured correctly."},
    {IDS_ATTRIBUTE_SETTINGS, "This item represents the \"%1\" attribute of the\r\nselected channel(s).  This attribute "
                             "can be set to\r\nthe following values.\r\n\r\n"},
    {IDS_ATTRIBUTE_BOUNDS, "This item represents the \"%1\" attribute of the\r\nselected channel(s).  This attribute "
                           "can be set to\r\nany integer value between %2 and %3."},
    {IDS_NEW_IOPOINT, "New IOPoint"},

    {IDS_CAPTION_ERROR, "Error"},
    {IDS_CAPTION_UNCONFIGURED, "Unconfigured module"},
    {IDS_CAPTION_SUCCESS, "Success"},
    {IDS_CAPTION_STATUS, "Status"},
    {IDS_CAPTION_WARNING, "Warning"},
    {IDS_CAPTION_DEVICE_NOT_FOUND, "Device not found"},
    {IDS_CAPTION_ADDRESS_ERROR, "Address Error"},
    {IDS_FIND_DEVICES_FAILED, "Unknown error during Find Devices!"},
    {IDS_FIND_DEVICES_TIMEOUT, "Timeout should be set to at least %1 milliseconds at\nthis baud rate for Find Devices to "
                               "work correctly."},

    // Find Devices and its progress dialog.
    {IDS_FINDING_DEVICES, "Finding devices..."},
    {IDS_NO_MODULES_FOUND, "No modules were found."},
    {IDS_PROGRESS_COMPLETE, "Complete"},
    {IDS_SEARCHING_ADDRESS, "Searching address"},
    {IDS_FOUND_NETWORK_MODULE, "Found network Module at address"},

    {IDS_DIFF_USE_DEVICE, "Use settings stored on the Varnex module"},
    {IDS_DIFF_USE_FILE, "Use settings stored by Trelvane"},
    {IDS_DIFF_NOT_NOW, "Don't configure right now"},

    // Device dialog's hardware buttons.
    {IDS_MODULE_TYPE_MISMATCH, "The module at this address does\nnot match the selected type."},
    {IDS_NO_DEVICE_AT_ADDRESS, "No device found at specified address."},
    {IDS_SNAPSHOT_SUCCESSFUL, "Snapshot successful."},
    {IDS_RESET_SUCCESSFUL, "Reset successful"},
    {IDS_IO_ADDRESS_RULE, "Device address must be between 0 and 249 and not end in 0."},
    {IDS_NETWORK_ADDRESS_RULE, "Network Module address must be between 0 and 249 and end in 0."},
    {IDS_SNAPSHOT_QUESTION, "The requested operation will overwrite any of the power-up\nsettings you have saved for "
                            "individual channels.\nDo you want to continue with snapshot?"},

    // The channel dialog's command section, Send and Create Item.
    {IDS_ITEM_NOT_CREATED, "An error occurred. The item could not be created."},
    {IDS_DEVICE_NOT_CREATED, "The device has not been created yet.\nClick OK in the Device Configuration\ndialog and "
                             "try the operation again."},
    {IDS_ATTRIBUTE_ITEM_CREATED, "A data item named \"%1\"\nwas created for this attribute."},
    {IDS_COMMAND_ITEM_CREATED, "A data item named \"%1\"\nwas created for this command."},
    {IDS_COMMAND_SENT, "Command sent successfully."},
    {IDS_COMMAND_OUT_OF_RANGE, "Command value is out of range."},
    {IDS_COMMAND_ACTION_LABEL, "Action"},

    {IDS_NAME_TOO_LONG, "A name can hold at most 255 characters."},
    {IDS_NAME_NOT_LATIN1, "A name can hold only characters of the ISO-8859-1 (Latin-1) character set."},

    // The channel configuration dialog.
    {1224, "Power output value out of range.\r\nRange:  "},
    {1225, "Percent deadband can only be between 0 and 100."},
    {1281, "Type of channels for configuration"},
    {1282, "Uncheck this box to configure multiple channels"},
    {1283, "Select all channels"},
    {1284, "Check this box to configure channel 0"},
    {1285, "Check this box to configure channel 1"},
    {1286, "Check this box to configure channel 2"},
    {1287, "Check this box to configure channel 3"},
    {1288, "Check this box to configure channel 4"},
    {1289, "Check this box to configure channel 5"},
    {1290, "Check this box to configure channel 6"},
    {1291, "Check this box to configure channel 7"},
    {1292, "Check this box to configure channel 8"},
    {1293, "Check this box to configure channel 9"},
    {1294, "Check this box to configure channel 10"},
    {1295, "Check this box to configure channel 11"},
    {1296, "Check this box to configure channel 12"},
    {1297, "Check this box to configure channel 13"},
    {1298, "Check this box to configure channel 14"},
    {1299, "Check this box to configure channel 15"},
    {1300, "I/O range for selected channels"},
    {1301, "Output the watchdog value when the watchdog times out"},
    {1302, "Data output on watchdog timeout"},
    {1303, "Data output on unit powerup"},
    {1304, "Attribute for configuration"},
    {1305, "Attribute setting"},
    {1306, "Attribute value"},
    {1307, "Command to be executed"},
    {1308, "Command action"},
    {1309, "Command value"},
    {1310, "Send this command to the module"},
    {1311, "Create a data item representing this command"},
    {1312, "Create a data item representing this attribute"},
    {1313, "Save changes and quit"},
    {1314, "Discard changes"},
    {1315, "Save changes"},
    {1320, "This device contains an invalid item. Make sure that the device is configured correctly."},
    {1321, "Attribute value is out of range."},
    {1344, "The Varnex device could not be found. \nThe current settings were saved to the file."},
    {1345, "Watchdog value out of range.\r\nRange: "},
    {1346, "Percent deadband for selected channels (0-100)"},
    {33491, "Watchdog Value"},
    {33492, "Powerup Output Value"},
    {33493, "None"},
    {33494, "Value"},
    {33495, "Type"},
    {33502, "Error updating deadband values!\nPossible Cause:  The current firmware version does not support the "
            "\"Deadband\"\nfeature for %s module type.\n\nUpgrade the firmware to the latest release, and try agan."},
    {33503, "Update firmware for this feature..."},
};

} // namespace

// The span refers to the array itself, whose static storage keeps it valid for the whole run, and
// it takes its length from the array, so a new row needs no count changed. Texts with "%1" to "%3"
// have the form FormatMessageText() fills: inserts "Zero", "0" and "10" turn the end of
// IDS_COMMAND_BOUNDS into "between 0 and 10". Keep the placeholder numbers when rewording, since
// they select the insert by position. The "%s" in 33502 is a printf form that FormatMessageText()
// would leave as it is. IDS_COMMAND_ACTIONS and IDS_ATTRIBUTE_SETTINGS end in a blank line, ready
// for a list to follow.
std::span<const VxStringEntry> DialogTexts() { return kEntries; }
