/*
 * Builds command frames and decodes replies for the serial exchange. Outgoing text passes through
 * FinishFrame, which completes the frame; incoming bytes come from the link, by a known length in
 * ReadReply or up to a terminator in ReadToTerminator. Both paths turn an "N" reply into a status
 * through ErrorReplyStatus. Nothing here purges the link, so bytes left from an earlier exchange
 * count as part of the next reply unless the caller purges first.
 */
#include "serial/wire_codec.h"

#include "mis/hexcodec.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string SumDigits(std::string_view chars)
{
    unsigned sum = 0;
    for (const char c : chars)
        sum += static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%.2X", sum & 0xFFu);
    return digits;
}

} // namespace

std::string Checksum(std::string_view text, size_t first, size_t last)
{
    // Testing first against the size before size - 1 is computed keeps an empty text from wrapping
    // around; it yields "00".
    if (first >= text.size() || last < first)
        return SumDigits({});
    last = std::min(last, text.size() - 1);
    return SumDigits(text.substr(first, last - first + 1));
}

DWORD VerifyChecksum(std::string_view bodyWithTerminator)
{
    // Three characters are the least, two digits and a terminator, so "00" plus a terminator
    // passes as an empty body. The last character's own value is left to CheckTerminator.
    if (bodyWithTerminator.size() < 3)
        return VX_BAD_CHECKSUM;
    const std::string_view body = bodyWithTerminator.substr(0, bodyWithTerminator.size() - 1);
    const std::string_view received = body.substr(body.size() - 2);
    return SumDigits(body.substr(0, body.size() - 2)) == received ? 0 : VX_BAD_CHECKSUM;
}

bool IsTerminator(char c) { return c == '.' || c == '\r'; }

DWORD CheckTerminator(char c) { return IsTerminator(c) ? 0 : VX_BAD_TERMINATOR; }

std::optional<BYTE> ParseDeviceAddress(std::string_view text)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // At most three digits keep this below 1000, so it cannot overflow; "007" gives 7, and
        // "250" is refused below.
        value = value * 10 + unsigned(c - '0');
    }
    if (value > 249)
        return std::nullopt;
    return BYTE(value);
}

std::string AddressDigits(BYTE address)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%.2X", unsigned(address));
    return digits;
}

std::string FinishFrame(std::string_view head)
{
    std::string frame(head);
    // For the head ">01A" the sum is 0x30 + 0x31 + 0x41 = 0xA2, which makes ">01AA2" before the
    // carriage return.
    frame += Checksum(frame, 1, frame.size() - 1);
    frame += '\r';
    return frame;
}

std::string BuildFrame(BYTE address, char letter, std::string_view data)
{
    std::string head = ">" + AddressDigits(address) + "!";
    head += letter;
    head += data;
    return FinishFrame(head);
}

std::string BuildPowerUpClear(BYTE address) { return FinishFrame(">" + AddressDigits(address) + "A"); }

DWORD ErrorReplyStatus(std::string_view codeChars)
{
    DWORD code = 0;
    size_t digits = 0;
    // "06" gives 32902, and so does "6." because the terminator ends the number after one digit.
    for (; digits < 2 && digits < codeChars.size(); ++digits) {
        const char c = codeChars[digits];
        if (IsTerminator(c))
            break;
        const int v = HexDigitValue(c);
        if (v < 0)
            return VX_UNKNOWN_SERVER_ERROR;
        code = code * 16 + DWORD(v);
    }
    if (digits == 0)
        return VX_UNKNOWN_SERVER_ERROR;
    return VX_MODULE_ERROR_BASE + code;
}

DWORD ReadAcknowledge(CSerialLink &link)
{
    uint8_t first = 0;
    if (const DWORD r = link.ReadByte(first))
        return r;
    // Nothing after the "A" is consumed; the body or terminator stays for the caller's next read.
    if (first == 'A')
        return 0;
    if (first != 'N')
        return VX_UNKNOWN_SERVER_ERROR;
    uint8_t rest[3];
    size_t got = 0;
    if (const DWORD r = link.Read(rest, got))
        return r;
    return ErrorReplyStatus(std::string_view(reinterpret_cast<const char *>(rest), sizeof rest));
}

DWORD ReadReply(CSerialLink &link, size_t headLength, size_t dataLength, CWireReply &reply)
{
    if (const DWORD r = ReadAcknowledge(link))
        return r;
    std::string body(headLength + dataLength + 3, '\0');
    size_t got = 0;
    if (const DWORD r = link.Read(std::span(reinterpret_cast<uint8_t *>(body.data()), body.size()), got))
        return r;
    if (const DWORD r = VerifyChecksum(body))
        return r;
    // The fields change only once the checksum holds; on an earlier failure reply keeps its old
    // contents.
    reply.status = body.substr(0, headLength);
    reply.data = body.substr(headLength, dataLength);
    reply.terminator = body.back();
    return CheckTerminator(reply.terminator);
}

DWORD ReadAckAndTerminator(CSerialLink &link)
{
    if (const DWORD r = ReadAcknowledge(link))
        return r;
    uint8_t last = 0;
    size_t got = 0;
    if (const DWORD r = link.Read(std::span(&last, 1), got))
        return r;
    return CheckTerminator(char(last));
}

DWORD ReadToTerminator(CSerialLink &link, std::string &text, size_t maxLength)
{
    text.clear();
    for (;;) {
        // The limit counts the leading letter and the terminator as well, and a limit of 0 fails
        // without reading.
        if (text.size() >= maxLength)
            return VX_BAD_TERMINATOR;
        uint8_t c = 0;
        if (const DWORD r = link.ReadByte(c))
            return r;
        text += char(c);
        if (IsTerminator(char(c)))
            break;
    }
    switch (text.front()) {
    case 'A':
        text.erase(0, 1);
        return VerifyChecksum(text);
    case 'N':
        return ErrorReplyStatus(std::string_view(text).substr(1));
    default:
        return VX_UNKNOWN_SERVER_ERROR;
    }
}
