// 8-bit text of this system (ISO-8859-1: one byte, one UTF-16 unit) to and
// from the UTF-16 that storage element names use.
#ifndef VX_COMMON_TEXT_CONVERT_H
#define VX_COMMON_TEXT_CONVERT_H

#include <string>
#include <string_view>

#include <platform/oleauto.h>

// Win32 error of a character that the target cannot hold.
constexpr HRESULT kNoUnicodeTranslation = VX_HR(0x80070000u | 1113u);

std::u16string ToWide(std::string_view text);
// kNoUnicodeTranslation for a unit above U+00FF (out is left empty).
HRESULT ToNarrow(std::u16string_view text, std::string *out);
// The UTF-16 text of a BSTR (empty for NULL).
std::u16string_view WideBstrText(BSTR text);

#endif
