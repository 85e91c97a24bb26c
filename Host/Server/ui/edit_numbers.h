// Numbers read from what the user typed into the dialogs' edits. Every
// reader takes the text whole: anything after the number refuses it ("2.5x"
// is no 2.5), except DecimalValue, which reads a leading number as the
// window's number read does.
#ifndef VX_UI_EDIT_NUMBERS_H
#define VX_UI_EDIT_NUMBERS_H

#include <optional>
#include <string_view>

#include <platform/wintypes.h>

namespace vx::ui {

// The channel dialog's readers: surrounding blanks and a leading "+" are
// allowed; ParseReal refuses NaN and the infinities.
// A finite real number in decimal notation.
std::optional<double> ParseReal(std::string_view text);
// A whole number in decimal.
std::optional<long long> ParseInteger(std::string_view text);

// A whole number in decimal as it stands: a leading minus, no blanks, no "+".
std::optional<long long> ParseBareInteger(std::string_view text);

// The largest number a digits-only edit holds: 32 bits.
inline constexpr LONG kMaxDigitsValue = 2147483647;
// A digits-only edit's number; nothing when it is empty, holds anything but
// the digits 0-9, or is above kMaxDigitsValue.
std::optional<LONG> DigitsValue(std::string_view text);
// Whether text holds nothing but the digits 0-9 (the empty text does).
bool AllDigits(std::string_view text);

// A decimal text as the window's number read gives it: leading spaces
// skipped, then leading digits, a leading minus; 0 for none.
long DecimalValue(std::string_view text);

} // namespace vx::ui

#endif
