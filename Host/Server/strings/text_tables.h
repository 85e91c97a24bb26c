// The text tables of the server string table, one per part of the library.
// ServerStrings() enters them all, in this order, on its first use.
#ifndef VX_STRINGS_TEXT_TABLES_H
#define VX_STRINGS_TEXT_TABLES_H

#include <array>
#include <span>

#include <platform/strtable.h>

// The framework's status codes (32768 to 32839).
std::span<const VxStringEntry> FrameworkTexts();
// Module error replies, device communication errors and channel status.
std::span<const VxStringEntry> ModuleStatusTexts();
// The module information database's keys, extensions, names and messages.
std::span<const VxStringEntry> ModuleInfoTexts();
// The product layer's own texts.
std::span<const VxStringEntry> ProductTexts();

// The configuration dialogs' shared texts.
std::span<const VxStringEntry> DialogTexts();

// The device dialog's texts.
std::span<const VxStringEntry> DeviceDialogTexts();
// The communication resource dialog's texts.
std::span<const VxStringEntry> CommDialogTexts();

// Every table, in the order ServerStrings() enters them. An id belongs to
// one table only: a second entry would silently replace the first's text.
inline std::array<std::span<const VxStringEntry>, 7> ServerTextTables()
{
    return {FrameworkTexts(), ModuleStatusTexts(), ModuleInfoTexts(), ProductTexts(),
            DialogTexts(),    DeviceDialogTexts(), CommDialogTexts()};
}

#endif
