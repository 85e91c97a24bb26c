// Texts of the module error replies, the server-side device communication
// errors and the channel status codes. Error reply codes without an entry
// (87 among them) have no text.
#include "strings/string_ids.h"
#include "strings/text_tables.h"

namespace {

// Gives module replies, communication errors and channel states their texts under their status
// codes. A reply code is added to VX_MODULE_ERROR_BASE, 32896, to get its id: reply 2 becomes
// 32898, the checksum text, and reply 131 becomes 33027, the missing module. The rows from 33152
// on are found and numbered by the server side, and those from 33436 on describe channel status.
// ModuleStatusTexts() passes them all to the server string table.
constexpr VxStringEntry kEntries[] = {
    {32896, "Power up clear expected."},
    {32897, "Undefined or invalid command."},
    {32898, "Checksum does not match sum of command characters."},
    {32899, "Input buffer overrun."},
    {32900, "Non-printable ASCII character received"},
    {32901, "Not enough characters received."},
    {32902, "Communications link watchdog timeout error."},
    {32903, "Specified limits invalid."},
    {33024, "An illegal digit was received."},
    {33025, "The addressed module does not support the command received."},
    {33026, "A framing error was detected."},
    {33027, "The addressed module does not exist."},
    {33028, "Channel does not exist or does not support the operation."},
    {33029, "Range does not exist or does not support the operation."},
    {33030, "Attribute does not exist or does not support the operation."},
    {33032, "The module has been hot-swapped since it was last addressed by a command."},
    {33033, "Same module not addressed by the resend command."},
    {33034, "No response available to resend."},
    {33035, "Hardware error on instrument."},
    {33036, "Unknown error from instrument."},

    {33152, "Unknown error on Varnex server."},
    {33153, "Value is outside of the current range."},
    {33154, "An invalid termination character was received by the server."},
    {33155, "An invalid checksum was received by the server."},
    {33156, "Error accessing server information in registry."},
    {33157, "Error accessing module information files."},
    {33158, "The module addressed is a different type than the selected type."},
    {33159, "Required module information is unavailable."},
    {33160, "Error identifying module."},
    {33161, "The write operation failed to change the value."},
    {33162, "Unable to connect to the data item on the module."},
    {33163, "The connection to the module has been broken."},

    {33436, "Bad channel status reported by module."},
    {33437, "The specified module was sent a Power-Up Clear command."},
    {33438, "Bad channel status reported for all contained channels -- Specific Error A."},
    {33439, "Bad channel status reported for all contained channels -- Specific Error B."},
    {33440, "Bad channel status reported for all contained channels -- The specified channel is unconfigured."},
    {33441, "Bad channel status reported for all contained channels -- The specified channel does not exist."},
    {33443, "Several contained channels reported a bad channel status."},
    {33444, "Several contained channels reported a bad channel status -- Specific Error A."},
    {33445, "Several contained channels reported a bad channel status -- Specific Error B."},
    {33446, "Several contained channels are unconfigured."},
    {33447, "Several contained channels do not exist."},
    {33448, "Bad channel status reported by module for all contained channels."},

    {IDS_SOME_CHANNELS_GOOD, ", some channels good."},
};

} // namespace

// In the channel rows, four states come in pairs six apart, first for all contained channels and
// then for several: Specific Error A is 33438 and 33444, unconfigured is 33440 and 33446. The
// plain bad status breaks this pattern, with several at 33443 and all at 33448, so do not derive
// one from the other by adding 6. IDS_SOME_CHANNELS_GOOD is no status text but an ending: its
// leading comma and closing full stop expect a text without its own full stop before it, as for
// module-specific error 5 of the second form, 33586 + 5 = 33591.
std::span<const VxStringEntry> ModuleStatusTexts() { return kEntries; }
