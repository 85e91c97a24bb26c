/*
 * Checks that ParseHexNumber takes a whole string of one to eight hex digits in either case and
 * gives no value for the other strings tried, and that HexDigitValue maps one character to 0
 * through 15 or to -1.
 */
#include <platform/hex.h>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(Hex, ParsesOneToEightDigitsAndNothingElse)
{
    struct Case {
        std::string_view text;
        std::optional<DWORD> value;
    };
    const Case cases[] = {
        {"0", 0u},
        {"aBc", 0xABCu},
        {"0000000a", 0xAu},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"", std::nullopt},
        {"100000000", std::nullopt},   // nine digits
        {"000000001", std::nullopt},   // nine, however small
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1G", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseHexNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Hex, DigitValues)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // Most of these sit right beside a valid range, such as '/' before '0' and ':' after '9', and
    // so catch a range comparison that is off by one.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'})
        EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

} // namespace
