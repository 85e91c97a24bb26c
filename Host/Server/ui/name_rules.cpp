/*
 * Checks names for the dialogs' edits, characters before length.
 */
#include "ui/name_rules.h"

#include <algorithm>

#include "strings/string_ids.h"

namespace vx::ui {

UINT CheckName(std::u16string_view name)
{
    if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0xFF; }))
        return IDS_NAME_NOT_LATIN1;
    // Each unit is now known to fit one byte, so size() counts bytes: 255 pass, 256 do not.
    return name.size() > kMaxNameBytes ? IDS_NAME_TOO_LONG : 0;
}

UINT CheckName(std::string_view latin1) { return latin1.size() > kMaxNameBytes ? IDS_NAME_TOO_LONG : 0; }

} // namespace vx::ui
