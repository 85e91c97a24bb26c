// Texts of the communication resource dialog.
#include "strings/string_ids.h"
#include "strings/text_tables.h"

namespace {

// Pairs each string id with its text; the ids 1227 to 1247 run without a gap. Adjacent literals
// join into one text, so the comma after a row's closing brace, not the end of the line, separates
// entries, and a continued text needs its own space or line break at the join. The line breaks
// inside the longer messages are part of the wording. %1 and %2 stand for values that the table
// leaves out, such as both limits of the range message, so a reworded text must keep them.
constexpr VxStringEntry kEntries[] = {
    {IDS_COMM_NO_HOST, "You must enter a hostname or IP address."},
    {IDS_COMM_NO_CONFIGURATOR, "The required file libvxeconfig.so could not be found."},
    {IDS_COMM_UNCONFIGURED, "The network module that you selected has not been configured.\nYou may configure it now."},

    {1227, "Type of communications resource"},
    {1228, "Serial communications port"},
    {1229, "User-defined comm resource name"},
    {1230, "Baud rate of serial port"},
    {1231, "Wait time before reporting a transmission error"},
    {1232, "Wait time before reporting a connection error"},
    {1233, "Wait time between characters before error"},
    {1234, "Advanced serial port settings"},
    {1235, "Hostname or IP address of the network module"},
    {1236, "Browse and configure modules on the local network"},
    {1237, "Find Varnex modules"},
    {1238, "Dipswitch 1 - Module address"},
    {1239, "Dipswitch 2 - Module address"},
    {1240, "Dipswitch 3 - Module address"},
    {1241, "Dipswitch 4 - Module address"},
    {1242, "Dipswitch 5 - Module address"},
    {1243, "Dipswitch 6 - Baud rate"},
    {1244, "Dipswitch 7 - Baud rate"},
    {1245, "Dipswitch 8 - Baud rate"},
    {1246, "Discard changes"},
    {1247, "Save changes"},

    {IDS_COMM_ADVANCED_WIDE, "<<   Advanced"},
    {IDS_COMM_ADVANCED_NARROW, "Advanced   >>"},

    {IDS_COMM_DEFAULT_NAME, "VX Res"},
    {IDS_COMM_TYPE_MISMATCH, "The Comm Resource Type does not match the type stored\nunder this Name.  Either rename the "
                             "resource before changing\ntype, or create a new Comm Resource."},
    {IDS_COMM_UPDATE_FIRMWARE, "To update firmware for a RS232/485 module close Varnex Explorer\nand run the VxUpdate.exe "
                               "utility.  The update utility should be located\nin your <Varnex>\\Firmware\\Serial folder."},

    {IDS_COMM_RANGE, "Enter a whole number from %1 to %2."},
    {IDS_COMM_FIRMWARE_SITE, "To update firmware for an Ethernet module, download the firmware from\n%1"},
};

} // namespace

// The span takes its length from the array, so a new row needs no count changed. The array has
// static storage, so the span stays valid while the program runs.
std::span<const VxStringEntry> CommDialogTexts() { return kEntries; }
