// Texts the configuration dialogs share: message captions, the units of the
// channel ranges (1000 + range encoding), the item type names, the texts of
// the device-versus-file question and our own messages about names.
#include "strings/string_ids.h"
#include "strings/text_tables.h"

namespace {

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

    {IDS_NAME_TOO_LONG, "A name can hold at most 255 characters."},
    {IDS_NAME_NOT_LATIN1, "A name can hold only characters of the ISO-8859-1 (Latin-1) character set."},
};

} // namespace

std::span<const VxStringEntry> DialogTexts() { return kEntries; }
