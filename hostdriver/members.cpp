/*
 * Turns a member name into its type word, code and packed id by way of one constant table. The
 * parser splits the name at the first dot, separates digits from other characters before it, and
 * reads what follows as decimal and hexadecimal at once, because the row that decides between them
 * is looked up later. The range checks then depend on that row, and an invalid name gives an empty
 * result.
 */
#include "members.h"

#include <cstring>
#include <string>

namespace varnx {
namespace {

// Flags 0x34 and kind 2 give 0x340002.
constexpr uint32_t Type(uint32_t flags, uint32_t kind) { return flags << 16 | kind; }

// The cursor of EnumerateMembers is an index into this table, so the order of the rows is the
// order of the listing. Rows with an empty first text can still be parsed.
constexpr MemberType kMembers[] = {
    {"DI000.00 - DI255.15", "DI", Type(0x34, 2), 0, kCodeDI},
    {"DO000.00 - DO255.15", "DO", Type(0x3C, 2), 0, kCodeDO},
    {"", "MDI", Type(0x34, 4), 1, kCodeMDI},
    {"", "MDO", Type(0x3C, 4), 1, kCodeMDO},
    {"AI000.00 - AI255.15", "AI", Type(0x34, 4), 1, kCodeAI},
    {"AO000.00 - AO255.15", "AO", Type(0x3C, 4), 1, kCodeAO},
    {"Update", "Update", Type(0x04, 2), 0, kCodeUpdate},
    {"CommFail", "CommFail", Type(0x04, 2), 0, kCodeCommFail},
    {"Poll", "Poll", Type(0x08, 2), 0, kCodePoll},
    {"PollRate", "PollRate", Type(0x08, 4), 0, kCodePollRate},
};

// Digit runs saturate, so a long run never wraps into range.
constexpr uint64_t kSaturated = 0x100000000ull;

void Accumulate(uint64_t &value, unsigned base, unsigned digit)
{
    // The value is at most 2^32 before this step, so even 16 times that plus 15 fits in 64 bits,
    // and the cap can come afterwards.
    value = value * base + digit;
    if (value > kSaturated)
        value = kSaturated;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::span<const MemberType> MemberTable() { return kMembers; }

std::optional<ParsedMember> ParseMemberName(const char *name)
{
    if (!name)
        return std::nullopt;
    // Looks at no more than 64 bytes, so a text with no zero among them is refused without reading
    // on.
    const size_t length = strnlen(name, 64);
    if (length == 0 || length >= 64)
        return std::nullopt;
    const std::string_view text(name, length);
    const size_t dot = text.find('.');
    const std::string_view head = text.substr(0, dot);

    std::string prefix;
    uint64_t device = 0;
    for (char c : head) {
        if (c >= '0' && c <= '9')
            Accumulate(device, 10, unsigned(c - '0'));
        else
            prefix += c;
    }

    bool numberPresent = false;
    bool hexLetters = false;
    uint64_t channel = 0;
    uint64_t mask = 0;
    if (dot != std::string_view::npos) {
        for (char c : text.substr(dot + 1)) {
            const int digit = HexDigit(c);
            if (digit < 0)
                return std::nullopt;
            numberPresent = true;
            if (digit < 10)
                Accumulate(channel, 10, unsigned(digit));
            else
                hexLetters = true;
            Accumulate(mask, 16, unsigned(digit));
        }
    }

    const MemberType *row = nullptr;
    for (const auto &m : kMembers)
        if (prefix == m.prefix)
            row = &m;
    if (!row)
        return std::nullopt;

    const bool isMask = prefix.starts_with("MDI") || prefix.starts_with("MDO");
    const bool isChannelRow = row->wordFlag == 1 || row->code == kCodeDI || row->code == kCodeDO;
    uint64_t place = 0;
    if (isChannelRow) {
        if (device > 255)
            return std::nullopt;
        if (isMask) {
            if (!numberPresent || mask > 0xFFFF)
                return std::nullopt;
            place = mask;
        } else {
            // A channel is decimal: hexadecimal letters are for masks only.
            if (!numberPresent || hexLetters || channel > 15)
                return std::nullopt;
            place = channel;
        }
    } else {
        device = 0;
        place = 0;
    }
    // The range checks keep the parts from overlapping: device in the top 8 bits, place in the
    // middle 16, word flag in the lowest 8. "AI012.05" gives 0x0C000501 and "MDI001.00FF" gives
    // 0x0100FF01.
    return ParsedMember{row->typeWord, uint32_t(device << 24 | place << 8 | row->wordFlag), row->code};
}

} // namespace varnx
