// Element names of compound files: validation, the compound-file order and
// the UTF-16/UTF-8 conversions that libgsf and the file system need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hresult.h"
#include "platform/wintypes.h"

namespace vx::storage {

inline constexpr size_t kMaxNameUnits = 31;

// Reads a caller's NUL-terminated name, scanning at most one unit past the
// limit. S_OK and the name, or STG_E_INVALIDNAME (empty, too long, a refused
// character, an unpaired surrogate), or STG_E_INVALIDPOINTER for NULL.
HRESULT ReadElementName(const OLECHAR *name, std::u16string *out);

// True when the name could be stored in a compound file by us.
bool IsValidElementName(std::u16string_view name);

// Compound-file order: shorter names first, then unit by unit in upper case.
// Equivalence under this order is the case-insensitive equality of names.
struct ElementNameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
};

// Strict conversions: nothing on malformed input (unpaired surrogates,
// invalid UTF-8).
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace vx::storage
