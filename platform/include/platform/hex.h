// Hexadecimal numbers as texts write them: module information, registry
// double words, wire frames. The one parser of them.
#ifndef VX_PLATFORM_HEX_H
#define VX_PLATFORM_HEX_H

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/wintypes.h"

// The value of one hex digit (either case), or -1.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of 1 to 8 hex digits of either case; nothing for any other text
// (no sign, prefix or blanks).
inline std::optional<DWORD> ParseHexNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    DWORD value = 0;
    const char *end = digits.data() + digits.size();
    const auto [stop, ec] = std::from_chars(digits.data(), end, value, 16);
    if (ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

#endif
