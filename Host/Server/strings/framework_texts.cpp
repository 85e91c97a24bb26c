// Texts of the server framework's status codes.
#include "strings/text_tables.h"

namespace {

// Gives the framework's status codes their texts, with the code itself as the string id, so a
// lookup needs no translation: 32820 yields "The item is read only." The rows reach the server
// string table through FrameworkTexts(). The numbering has holes at 32770 to 32799, 32813, 32831
// and 32832, and LoadResourceString() returns an empty string for these.
constexpr VxStringEntry kEntries[] = {
    {32768, "Task is terminated."},
    {32769, "The task is pending."},
    {32800, "General server error."},
    {32801, "An invalid item was specified."},
    {32802, "An invalid completion was specified."},
    {32803, "An invalid task ID was specified."},
    {32804, "An invalid HSHandle was specified."},
    {32805, "An invalid status code was specified."},
    {32806, "An unknown HSType was specified."},
    {32807, "A task buffer overflow occurred."},
    {32808, "The HSQ server has not been initialized."},
    {32809, "The HSQ server has already been initialized."},
    {32810, "The HSQ server initialization has failed."},
    {32811, "The HSQ server is shutdown."},
    {32812, "The specified tag name was not found."},
    {32814, "The item is in use."},
    {32815, "The completion is in use."},
    {32816, "The task is still pending."},
    {32817, "The specified attribute is unknown."},
    {32818, "The attribute is not a property of the specified object."},
    {32819, "The item definition string is not valid."},
    {32820, "The item is read only."},
    {32821, "The item is write only."},
    {32822, "The type conversion is not supported for the specified item."},
    {32823, "The I/O operation has failed."},
    {32824, "The item specified is too large."},
    {32825, "The type coversion failed."},
    {32826, "The device has faulted."},
    {32827, "The device is offline."},
    {32828, "The timeout period has expired."},
    {32829, "The network communication has failed."},
    {32830, "Unable to bind to comm port."},
    {32833, "The server has not been configured or could not be found."},
    {32834, "There are no configured devices for the server."},
    {32835, "Memory allocation has failed."},
    {32836, "An unrecoverable operating system error has occurred."},
    {32837, "The HSQ operation is not implemented."},
    {32838, "An unrecoverable HSQ server internal error has occurred."},
    {32839, "An unknown error condition has occurred."},
};

} // namespace

// This is the first span in ServerTextTables(), so its rows are entered before the other tables'.
// Its codes, 32768 to 32839, pass IsServerStatus() but stay below VX_MODULE_STATUS_FIRST, 32896,
// so IsModuleStatus() is false for them. A row numbered 32896 or higher would count as a module
// status.
std::span<const VxStringEntry> FrameworkTexts() { return kEntries; }
