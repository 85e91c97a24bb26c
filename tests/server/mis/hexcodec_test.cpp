/*
 * Pins down the hex text format of module records in both directions: decoding digits to numbers,
 * text and range limits, and encoding values back to digits. Multi-byte integers travel low byte
 * first, while runs of text or raw bytes keep their order. Malformed digits are reported by
 * exception, which StatusOf turns into a comparable code.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/status.h"
#include "mis/channel.h"
#include "mis/hexcodec.h"
#include "strings/status_codes.h"

namespace {

// Returns 0 when nothing was thrown. Exceptions of other types pass through and fail the calling
// test.
DWORD StatusOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const CHSStatusError &e) {
        return e.code;
    }
    return 0;
}

TEST(HexCodec, DecodesBytesWordsAndDoubleWordsLowByteFirstInEitherCase)
{
    EXPECT_EQ(HexToByte("7f"), 0x7F);
    EXPECT_EQ(HexToByte("A0"), 0xA0);
    EXPECT_EQ(HexToWord("3412"), 0x1234);
    EXPECT_EQ(HexToWord("1702"), 0x0217);
    EXPECT_EQ(HexToDword("78563412"), 0x12345678u);
    EXPECT_EQ(HexToText("475746", 3), "GWF");
    // HexToNumber reads high digit first, as type names in file names and lists are written, so
    // "0103" is not swapped to 0x0301.
    EXPECT_EQ(HexToNumber("0103"), 0x0103u);
}

TEST(HexCodec, RefusesNonHexDigitsAndWrongLengthsWithFormatError)
{
    const std::function<void()> cases[] = {
        [] { HexToByte("G0"); },        [] { HexToByte("0 "); },          [] { HexToWord("12x4"); },
        [] { HexToDword("0000000-"); }, [] { HexToText("4757ZZ", 3); },   [] { HexToByte("1"); },
        [] { HexToWord("123"); },       [] { HexToFloat("0000803"); },    [] { HexToNumber(""); },
        [] { HexToInteger("1000000g", 0); },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(StatusOf(cases[i]), MIS_FORMAT_ERROR) << "case " << i;
}

TEST(HexCodec, RangeLimitsDecodeByTheirEncoding)
{
    struct Case {
        const char *digits;
        unsigned encoding;
        float value;
    } const cases[] = {
        {"10000000", 0, 1.0f},  {"01000000", 0, 0.0f},  {"00000000", 0, 0.0f}, {"05000000", 1, 5.0f},
        {"FBFFFFFF", 1, -5.0f}, {"05000000", 2, -5.0f}, {"05000000", 3, -6.0f}, {"0000803F", 4, 1.0f},
        {"000020C1", 5, -10.0f},
    };
    // "05000000" is 5 before its encoding applies: encoding 1 keeps it, 2 negates it to -5, and 3
    // inverts the bits, giving -6. Encodings 4 and 5 take the bits as a float, so "0000803F" is
    // 0x3F800000, or 1.0. Exact comparison works because these values have exact float forms.
    for (const Case &c : cases)
        EXPECT_EQ(CRange::DecodeLimit(c.digits, c.encoding), c.value) << c.digits << " encoding " << c.encoding;
}

TEST(HexCodec, EncodersAppendUpperCaseLowByteFirst)
{
    std::string out;
    PutHexByte(out, 0xAB);
    PutHexWord(out, 0x0217);
    PutHexDword(out, 0xFFFFFFFE);
    PutHexBytes(out, std::string_view("GWF"));
    // The zero byte must come out as "00" instead of ending the data, so the length has to come
    // from the span.
    const BYTE raw[] = {0x00, 0x2D};
    PutHexBytes(out, std::span<const BYTE>(raw));
    EXPECT_EQ(out, "AB1702FEFFFFFF475746002D");
}

} // namespace
