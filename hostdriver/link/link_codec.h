// The link's frames and its reply checks, as pure functions over text: the
// link and the poll engine keep the state, these only build and judge.
#ifndef VX_HOSTDRIVER_LINK_CODEC_H
#define VX_HOSTDRIVER_LINK_CODEC_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnx {

// Result codes of one command; 101-108 are the module replies N00-N07 and
// 109-121 N80-N8C.
enum LinkCode : uint32_t {
    kLinkOk = 0,
    kLinkNoReply = 1,
    kLinkBadChecksum = 2,
    kLinkBadLength = 3,
    kLinkNotAnAnswer = 4,
    kLinkQuestion = 5,
    kLinkFailingChannels = 7,
    kLinkPowerFail = 101, // N00: the module lost power since its last clear
    kLinkHotSwapped = 117, // N88
};

// How the next frame is made from the command.
enum SendMode : int32_t {
    kSendCommand = 0,
    kSendOutput = 1, // the command, 4 data characters expected
    kSendClearRead = 2,
    kSendClearOutput = 3,
    kSendQRead = 4,
    kSendQOutput = 5,
    kSendChannelQuery = 6,
};

// The two upper-case hexadecimal digits of the sum of text modulo 256.
void WireChecksum(std::string_view text, char out[2]);

// Builds the frame of the mode into buffer (checksum of everything after
// ">" and a carriage return); the length, or 0 when it does not fit or the
// command is shorter than its ">AA" head.
size_t BuildFrame(std::span<char> buffer, int32_t mode, std::string_view command, uint16_t failingMask);

// Characters 1 to 4 of the command, zero-terminated, padded with zeros.
void MakeCommandId(std::string_view command, char (&id)[5]);

// The device address (command characters 1 and 2); -1 when not hexadecimal.
int CommandDevice(std::string_view command);

// Command characters 5 to 8 read as hexadecimal; 0 when absent.
uint16_t CommandMask(std::string_view command);

// The judgement of one reply.
struct ReplyVerdict {
    uint32_t code = kLinkOk;
    bool failed = false;     // the parse failed: the retry decision follows
    size_t answer = 0;       // offset of the "A" or "N" in the reply
    uint16_t failingMask = 0; // non-zero: ask for the failing channels
};

// Skips to the first "A" or "N" and judges the reply by the mode. For the
// command modes (0 and 1) the checks run in the order length (the reply
// from "A" is expected + 4 long), checksum of the expected data, status word
// AND statusMask; a "?" anywhere is code 5.
ReplyVerdict CheckReply(std::string_view reply, int32_t mode, uint32_t expectedLength, uint16_t statusMask);

// The code of an "N" reply's two digits (upper-case only); 0 when unlisted.
uint32_t ModuleErrorCode(std::string_view digits);

// Whether a failed command with this code is sent again while tries remain.
bool IsRetried(uint32_t code);

// The channel status answer (the characters after "A"): one digit per set
// bit of the mask, the lowest failing channel rightmost. Appends every
// non-"0" digit to the bounded text; false (code 3) when digits are missing.
bool DecodeChannelDigits(std::string_view data, uint16_t mask, unsigned device, char *text, size_t size);

// The device addresses that share the tens of device, within 0-255.
struct DeviceRange {
    unsigned first;
    unsigned last;
};
DeviceRange TensOf(unsigned device);

} // namespace varnx

#endif
