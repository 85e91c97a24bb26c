/*
 * Builds the text frames sent to a module and judges the text that comes back, keeping no state
 * between calls. A frame starts from the command or its three-character head, gets a tail chosen
 * by the send mode, then a checksum and a carriage return. CheckReply works the other way: it
 * finds the answer, rules out errors in a fixed order and may hand back a mask of failing
 * channels. That mask goes into a channel query frame, and DecodeChannelDigits reads the answer to
 * it with the same mask.
 */
#include "link/link_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "alarms.h"

namespace varnx {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case letters count as nothing
}

// Accepts lower-case too: the command texts are the plug-in's own.
int AnyHexValue(char c) {
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return HexValue(c);
}

} // namespace

// Needs room for two characters at out and adds no closing zero. The cast keeps bytes above 127
// from being added as negative numbers. For "0130" the sum is 48 + 49 + 51 + 48 = 196, which gives
// "C4".
void WireChecksum(std::string_view text, char out[2]) {
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    out[0] = kHex[(sum >> 4) & 0xF];
    out[1] = kHex[sum & 0xF];
}

size_t BuildFrame(std::span<char> buffer, int32_t mode, std::string_view command, uint16_t failingMask) {
    if (command.size() < 3)
        return 0;
    char body[16] = {};
    std::string_view tail;
    switch (mode) {
    case kSendCommand:
    case kSendOutput:
        break;
    case kSendClearRead:
    case kSendClearOutput:
        tail = "A";
        break;
    case kSendQRead:
    case kSendQOutput:
        tail = "!Q0200";
        break;
    case kSendChannelQuery:
        body[0] = '!';
        body[1] = 'O';
        for (int i = 0; i < 4; ++i)
            body[2 + i] = kHex[(failingMask >> (12 - 4 * i)) & 0xF];
        tail = std::string_view(body, 6);
        break;
    default:
        return 0;
    }
    // The preliminary frames and the channel query keep only the head. For ">01" in a clear mode
    // the tail "A" makes ">01A", the sum of "01A" is 162, and the frame is ">01AA2" with the
    // carriage return, 7 characters in all.
    const std::string_view head = (mode == kSendCommand || mode == kSendOutput) ? command : command.substr(0, 3);
    const size_t length = head.size() + tail.size() + 3;
    if (length > buffer.size())
        return 0;
    char *out = buffer.data();
    std::memcpy(out, head.data(), head.size());
    if (!tail.empty())
        std::memcpy(out + head.size(), tail.data(), tail.size());
    const size_t content = head.size() + tail.size();
    WireChecksum(std::string_view(out + 1, content - 1), out + content);
    out[content + 2] = '\r';
    return length;
}

void MakeCommandId(std::string_view command, char (&id)[5]) {
    std::memset(id, 0, sizeof id);
    // substr throws when its start lies past the end, so an empty command must not reach it. A
    // short command leaves zeros in the rest of id.
    if (command.size() > 1)
        command.substr(1, 4).copy(id, 4);
}

int CommandDevice(std::string_view command) {
    if (command.size() < 3)
        return -1;
    const int high = AnyHexValue(command[1]);
    const int low = AnyHexValue(command[2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

uint16_t CommandMask(std::string_view command) {
    if (command.size() < 9)
        return 0;
    unsigned mask = 0;
    for (size_t i = 5; i < 9; ++i) {
        const int v = AnyHexValue(command[i]);
        if (v < 0)
            return 0;
        mask = mask * 16 + static_cast<unsigned>(v);
    }
    return static_cast<uint16_t>(mask);
}

uint32_t ModuleErrorCode(std::string_view digits) {
    if (digits.size() < 2)
        return kLinkOk;
    const int high = HexValue(digits[0]);
    const int low = HexValue(digits[1]);
    // "03" gives 104 and "88" gives 117. Unlisted digits give kLinkOk, which is why CheckReply
    // marks an "N" reply as failed apart from its code.
    if (high == 0 && low >= 0 && low <= 7)
        return 101 + static_cast<uint32_t>(low);
    if (high == 8 && low >= 0 && low <= 0xC)
        return 109 + static_cast<uint32_t>(low);
    return kLinkOk;
}

ReplyVerdict CheckReply(std::string_view reply, int32_t mode, uint32_t expectedLength, uint16_t statusMask) {
    ReplyVerdict v;
    const size_t at = reply.find_first_of("AN");
    if (at == std::string_view::npos) {
        v.code = kLinkNoReply;
        v.failed = true;
        return v;
    }
    v.answer = at;
    const std::string_view answer = reply.substr(at);
    if (answer.size() == 1) {
        v.code = kLinkBadLength;
        v.failed = true;
        return v;
    }
    const bool command = mode == kSendCommand || mode == kSendOutput;
    if (command && reply.find('?') != std::string_view::npos) {
        v.code = kLinkQuestion;
        v.failed = true;
        return v;
    }
    if (answer[0] == 'N') {
        v.code = ModuleErrorCode(answer.substr(1));
        v.failed = true;
        return v;
    }
    if (!command)
        return v; // the preliminary commands and the channel query read on
    // A short answer would be read past its end by the checksum test.
    if (answer.size() != expectedLength + 4) {
        v.code = kLinkBadLength;
        v.failed = true;
        return v;
    }
    char sum[2];
    // The sum covers the data alone, without the leading "A". With 4 characters expected,
    // "A0000C0" and one closing character make the required 8, and four zeros sum to 192, or "C0".
    WireChecksum(answer.substr(1, expectedLength), sum);
    if (answer.compare(1 + expectedLength, 2, std::string_view(sum, 2)) != 0) {
        v.code = kLinkBadChecksum;
        v.failed = true;
        return v;
    }
    if (expectedLength >= 4 && answer.compare(1, 4, "0000") != 0) {
        unsigned status = 0;
        // Characters that are not hexadecimal count as 0 here. A status of "0005" with a
        // statusMask of 0x0001 leaves a failing mask of 1, so channels outside the mask are not
        // asked about.
        for (size_t i = 1; i < 5; ++i)
            status = status * 16 + static_cast<unsigned>(std::max(AnyHexValue(answer[i]), 0));
        v.failingMask = static_cast<uint16_t>(status & statusMask);
    }
    return v;
}

bool IsRetried(uint32_t code) {
    // Code 0 falls in the first range, so an "N" reply with unlisted digits is sent again too.
    return code <= 3 || code == kLinkQuestion || (code >= 101 && code <= 121 && code != kLinkHotSwapped);
}

bool DecodeChannelDigits(std::string_view data, uint16_t mask, unsigned device, char *text, size_t size) {
    const auto count = static_cast<size_t>(std::popcount(mask));
    if (data.size() < count)
        return false;
    size_t index = 0;
    for (unsigned channel = 0; channel < 16; ++channel) {
        if (!(mask & (1u << channel)))
            continue;
        // The digits run from the highest set channel down to the lowest. With mask 0x0005 and
        // data "02", channel 0 takes the last digit, 2, and is appended, while channel 2 takes the
        // first, 0, and is not.
        const char digit = data[count - 1 - index++];
        if (digit != '0')
            AppendChannelError(text, size, device, channel, digit);
    }
    return true;
}

DeviceRange TensOf(unsigned device) {
    // Device 37 gives 30 to 39, and 253 gives 250 to 255.
    const unsigned first = device / 10 * 10;
    return {first, std::min(first + 9, 255u)};
}

} // namespace varnx
