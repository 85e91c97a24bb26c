// Texts shown in dialogs for status codes. They go through ErrorMsg's path,
// since module-specific codes have texts only the module information knows,
// and several codes share their numbers with string ids of the dialogs.
#ifndef VX_UI_STATUS_TEXT_H
#define VX_UI_STATUS_TEXT_H

#include <string>

#include <platform/wintypes.h>

namespace vx::ui {

// ErrorMsg's text of code; empty when it has none.
std::string StatusText(DWORD code) noexcept;

} // namespace vx::ui

#endif
