// Numbers typed into the channel dialog's edits, read whole and strictly:
// surrounding blanks are allowed, anything else after the number refuses it
// ("2.5x" is no 2.5), and so do NaN and the infinities.
#ifndef VX_DIALOGMODELS_CHANNEL_NUMBERS_H
#define VX_DIALOGMODELS_CHANNEL_NUMBERS_H

#include <optional>
#include <string_view>

namespace vx::ui {

// A finite real number in decimal notation.
std::optional<double> ParseReal(std::string_view text);
// A whole number in decimal.
std::optional<long long> ParseInteger(std::string_view text);

} // namespace vx::ui

#endif
