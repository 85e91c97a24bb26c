/*
 * Turns edit texts into numbers, mostly with std::from_chars, which ignores the locale and skips
 * no blanks. ParseReal and ParseBareInteger compare its end pointer with the end of the text, so
 * leftovers refuse the whole; ParseReal and ParseInteger trim first, and DecimalValue accepts a
 * numeric prefix.
 */
#include "ui/edit_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace vx::ui {
namespace {

// " +5 " becomes "5", while "+-5" keeps its plus and a lone "+" stays, so the parse refuses both.
std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    text.remove_suffix(text.size() - 1 - text.find_last_not_of(blanks));
    // from_chars takes a minus sign but no plus sign.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

} // namespace

std::optional<double> ParseReal(std::string_view text)
{
    text = Trimmed(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; the isfinite test turns them away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> ParseInteger(std::string_view text) { return ParseBareInteger(Trimmed(text)); }

std::optional<long long> ParseBareInteger(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<LONG> DigitsValue(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at each digit, so value is at most 2147483647 before the next step and the
        // 64-bit sum cannot overflow, however long the text is.
        if (value > kMaxDigitsValue)
            return std::nullopt;
    }
    return LONG(value);
}

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

long DecimalValue(std::string_view text)
{
    long value = 0;
    const char *first = text.data();
    const char *last = first + text.size();
    while (first != last && *first == ' ')
        ++first;
    // "  -12ab" gives -12. With no digits or a number out of range, from_chars leaves value as it
    // was, 0.
    std::from_chars(first, last, value);
    return value;
}

} // namespace vx::ui
