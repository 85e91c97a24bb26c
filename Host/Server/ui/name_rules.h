// The rules every name edit of the dialogs follows: the caller's name buffer
// holds 256 bytes with its terminator, and names are ISO-8859-1.
#ifndef VX_UI_NAME_RULES_H
#define VX_UI_NAME_RULES_H

#include <cstddef>
#include <string_view>

#include <platform/wintypes.h>

namespace vx::ui {

inline constexpr size_t kNameBufferSize = 256;
inline constexpr size_t kMaxNameBytes = kNameBufferSize - 1;

// 0 when the name may be taken, else the string id of the message that
// refuses it. The UTF-16 form is what an edit control holds.
UINT CheckName(std::u16string_view name);
UINT CheckName(std::string_view latin1);

} // namespace vx::ui

#endif
