/*
 * Converts numbers and characters to hex digits and back. The decoders go through DigitsValue,
 * which throws on anything that is not hex, and the fixed-size ones check the length first because
 * DigitsValue does not. Words and double words travel low byte first, through LowFirst one way and
 * the Put functions the other, while HexToNumber and AppendHex keep the usual digit order.
 */
#include "mis/hexcodec.h"

#include <bit>
#include <cstdint>

#include "core/status.h"
#include "strings/status_codes.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

DWORD DigitsValue(std::string_view digits)
{
    const std::optional<DWORD> v = ParseHexNumber(digits);
    if (!v)
        ThrowStatus(MIS_FORMAT_ERROR);
    return *v;
}

void RequireLength(std::string_view digits, size_t n)
{
    if (digits.size() != n)
        ThrowStatus(MIS_FORMAT_ERROR);
}

// n bytes written low byte first, as one number.
DWORD LowFirst(std::string_view digits, size_t bytes)
{
    RequireLength(digits, bytes * 2);
    DWORD v = 0;
    // Each pair lands eight bits above the one before: "3412" gives 0x34 | 0x12 << 8 = 0x1234.
    for (size_t i = 0; i < bytes; ++i)
        v |= DigitsValue(digits.substr(i * 2, 2)) << (8 * i);
    return v;
}

} // namespace

BYTE HexToByte(std::string_view digits)
{
    RequireLength(digits, 2);
    return BYTE(DigitsValue(digits));
}

WORD HexToWord(std::string_view digits) { return WORD(LowFirst(digits, 2)); }

DWORD HexToDword(std::string_view digits) { return LowFirst(digits, 4); }

DWORD HexToNumber(std::string_view digits) { return DigitsValue(digits); }

LONG HexToInteger(std::string_view digits, unsigned encoding)
{
    DWORD v = HexToDword(digits); // checks every digit, also for the boolean form
    // For "01000000" v is 1, so encoding 1 gives 1, encoding 2 gives -1 and encoding 3 gives -2.
    // The arithmetic stays unsigned, so negating 0x80000000 wraps instead of overflowing.
    switch (encoding) {
    case 0:
        return digits[0] != '0' ? 1 : 0;
    case 1:
        return std::bit_cast<LONG>(v);
    case 2:
        return std::bit_cast<LONG>(DWORD(0u - v));
    case 3:
        return std::bit_cast<LONG>(DWORD(~v));
    default:
        ThrowStatus(MIS_FORMAT_ERROR);
    }
}

float HexToFloat(std::string_view digits) { return std::bit_cast<float>(HexToDword(digits)); }

std::string HexToText(std::string_view digits, size_t n)
{
    RequireLength(digits, n * 2);
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = char(DigitsValue(digits.substr(i * 2, 2)));
    return text;
}

void PutHexByte(std::string &out, unsigned value)
{
    out.push_back(kDigits[(value >> 4) & 0xF]);
    out.push_back(kDigits[value & 0xF]);
}

void PutHexWord(std::string &out, unsigned value)
{
    PutHexByte(out, value & 0xFF);
    PutHexByte(out, (value >> 8) & 0xFF);
}

void PutHexDword(std::string &out, DWORD value)
{
    // 0x12345678 becomes "78563412", which HexToDword turns back into the same value.
    PutHexWord(out, value & 0xFFFF);
    PutHexWord(out, value >> 16);
}

void PutHexBytes(std::string &out, std::span<const BYTE> bytes)
{
    for (BYTE b : bytes)
        PutHexByte(out, b);
}

void PutHexBytes(std::string &out, std::string_view chars)
{
    for (char c : chars)
        PutHexByte(out, static_cast<unsigned char>(c));
}

void AppendHex(std::string &out, DWORD value, unsigned width)
{
    // 0x103 at width 4 gives "0103"; digits above the width are dropped. The width must not exceed
    // 8, since shifting a DWORD by 32 bits or more is undefined.
    for (unsigned i = width; i-- > 0;)
        out.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}
