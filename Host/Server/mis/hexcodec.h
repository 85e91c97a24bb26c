// The hex codec of module and channel information texts: bytes as two hex
// digits, words and double words low byte first. Decoders take exactly the
// digits they need and throw MIS_FORMAT_ERROR for anything that is not a hex
// digit; encoders append upper-case digits to a growing text.
#ifndef VX_MIS_HEXCODEC_H
#define VX_MIS_HEXCODEC_H

#include <span>
#include <string>
#include <string_view>

#include <platform/hex.h>
#include <platform/wintypes.h>

BYTE HexToByte(std::string_view digits);   // 2 digits
WORD HexToWord(std::string_view digits);   // 4 digits, low byte first
DWORD HexToDword(std::string_view digits); // 8 digits, low byte first
// A plain hex number of up to 8 digits, most significant first (channel types).
DWORD HexToNumber(std::string_view digits);
// Range limits of encodings 0 to 3: 0 boolean (first digit not "0"), 1 signed,
// 2 negated, 3 complemented; 8 digits.
LONG HexToInteger(std::string_view digits, unsigned encoding);
// The double word's bits as a single-precision number; 8 digits.
float HexToFloat(std::string_view digits);
// 2n digits to n characters.
std::string HexToText(std::string_view digits, size_t n);

void PutHexByte(std::string &out, unsigned value);
void PutHexWord(std::string &out, unsigned value);
void PutHexDword(std::string &out, DWORD value);
void PutHexBytes(std::string &out, std::span<const BYTE> bytes);
void PutHexBytes(std::string &out, std::string_view chars);
// value masked to width digits, most significant first, zero-padded.
void AppendHex(std::string &out, DWORD value, unsigned width);

#endif
