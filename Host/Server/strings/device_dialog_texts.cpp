// Texts of the device dialog: its defaults, watchdog list entries, firmware
// line, messages and tooltips.
#include "strings/string_ids.h"
#include "strings/text_tables.h"

namespace {

// Pairs the device dialog's string ids with their texts; 1266 is absent from the otherwise
// unbroken run 1248 to 1272. The two address messages split 0 to 249 by the last digit: 20 suits a
// network module, 23 a device. ParseDeviceAddress accepts the same range and PowerUpClearSweep
// tests for the same multiple of 10, so a change to either rule has to reach these texts too. The
// largest delay, 2147483647, is the top of a signed 32-bit integer and is written out in its
// message, whereas the watchdog's lower bound is left as %1.
constexpr VxStringEntry kEntries[] = {
    {IDS_DEVICE_NOT_RESPONDING, "Device not responding."},
    {IDS_NETWORK_ADDRESS_COERCED, "Network Module address must be between 0 and 249 and end in 0.\nAddress will be "
                                  "coerced."},
    {IDS_WATCHDOG_DELAY_TOO_SMALL, "Watchdog delay must be greater than %1 for this network module."},
    {IDS_DEVICE_ADDRESS_COERCED, "Device address must be between 0 and 249 and not end in 0.\nAddress will be "
                                 "coerced."},

    {1248, "User-defined device name"},
    {1249, "User-defined comm resource name"},
    {1250, "Varnex Module address"},
    {1251, "Retry count for communications errors"},
    {1252, "Type of Varnex device"},
    {1253, "Network Module watchdog delay"},
    {1254, "Reset Module"},
    {1255, "Saves the current configuration and output settings for power-up or reset."},
    {1256, "What the watchdog does when communication stops"},
    {1257, "Whether the power-up watchdog runs"},
    {1258, "Hardware configuration dialog"},
    {1259, "Start the network module with its factory configuration"},
    {1260, "Watchdog delay on power up"},
    {1261, "Address switch 1"},
    {1262, "Address switch 2"},
    {1263, "Address switch 3"},
    {1264, "Address switch 4"},
    {1265, "Address switch 5"},
    {1267, "Baud rate switch 6"},
    {1268, "Baud rate switch 7"},
    {1269, "Baud rate switch 8"},
    {1270, "Network module this I/O module is attached to"},
    {1271, "Save changes"},
    {1272, "Discard changes"},
    {IDS_TIP_DUAL_POINT_SLOT, "Channel type for this dual point slot"},
    {IDS_TIP_FIRMWARE, "Firmware revision of the network module."},

    {IDS_NEW_DEVICE, "New Device"},
    {IDS_NEW_TYPE, "New Type"},
    {IDS_NETWORK_MODULE_UNDEFINED, "Undefined"},
    {IDS_WATCHDOG_DISABLE_FOR_BANK, "Disable for Bank"},
    {IDS_WATCHDOG_ENABLE_FOR_BANK, "Enable for Bank"},
    {IDS_WATCHDOG_DISABLE, "Disable"},
    // IDS_WATCHDOG_ENABLE (33486) "Enable" is the product layer's entry.
    {IDS_WATCHDOG_ENABLE_ON_USE, "Enable on Use"},
    {IDS_WATCHDOG_NO_OUTPUTS, "No Outputs"},
    {IDS_FIRMWARE_REV, "Firmware Rev."},

    {IDS_DELAY_OUT_OF_RANGE, "Enter a delay from 0 to 2147483647 milliseconds."},
};

} // namespace

// Hands out the table as a view without copying it; the entries are constant, so several threads
// can read them at once without a lock.
std::span<const VxStringEntry> DeviceDialogTexts() { return kEntries; }
