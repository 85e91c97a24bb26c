// The link's frames by send mode and its judgement of replies.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "link/link_codec.h"

using namespace varnx;

namespace {

// BuildFrame reports the length it wrote and adds no terminator to rely on, so the string is made
// from the count. A refused frame has length 0 and comes back empty.
std::string Frame(int32_t mode, std::string_view command, uint16_t mask = 0) {
    std::array<char, 256> buffer{};
    const size_t n = BuildFrame(buffer, mode, command, mask);
    return std::string(buffer.data(), n);
}

// A well-formed "A" reply carrying body.
std::string Answer(const std::string &body) {
    // The checksum covers the body alone: neither the leading A nor the closing carriage return is
    // summed.
    char sum[2];
    WireChecksum(body, sum);
    return "A" + body + std::string(sum, 2) + "\r";
}

} // namespace

// The checksum is the low byte of the sum of the characters after the >, so >04!K gives 30 + 34 +
// 21 + 4B = D0. The clear and Q modes keep only the address of the command and replace the rest.
// The channel query takes its digits from the mask argument, 0004, and not from the command's own
// 000F.
TEST(LinkFrames, EachModeBuildsItsFrameWithChecksumAndCarriageReturn) {
    struct Case {
        int32_t mode;
        const char *command;
        uint16_t mask;
        const char *frame;
    } cases[] = {
        {kSendCommand, ">03!G0003", 0, ">03!G00038E\r"},
        {kSendCommand, ">03!G0005", 0, ">03!G000590\r"},
        {kSendCommand, ">03!G0004", 0, ">03!G00048F\r"},
        {kSendCommand, ">04!K", 0, ">04!KD0\r"},
        {kSendCommand, ">05!K", 0, ">05!KD1\r"},
        {kSendOutput, ">03!I0001FFFF", 0, ">03!I0001FFFFA6\r"},
        {kSendOutput, ">0C!M00F00050", 0, ">0C!M00F000507C\r"},
        {kSendClearRead, ">03!G0003", 0, ">03AA4\r"},
        {kSendClearOutput, ">03!I0001FFFF", 0, ">03AA4\r"},
        {kSendQRead, ">03!G0003", 0, ">03!Q020097\r"},
        {kSendQOutput, ">03!I00010000", 0, ">03!Q020097\r"},
        {kSendChannelQuery, ">03!G000F", 0x0004, ">03!O000497\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Frame(c.mode, c.command, c.mask), c.frame) << c.command << " mode " << c.mode;
}

TEST(LinkFrames, AFrameThatDoesNotFitOrHasNoHeadIsNotBuilt) {
    // Nine command characters, two checksum digits and the carriage return make exactly 12. One
    // place less yields 0 and not a shortened frame.
    std::array<char, 12> exact{};
    EXPECT_EQ(BuildFrame(exact, kSendCommand, ">03!G0003", 0), 12u);
    std::array<char, 11> shorter{};
    EXPECT_EQ(BuildFrame(shorter, kSendCommand, ">03!G0003", 0), 0u);
    // The clear frame needs both address digits, and ">0" has only one. The next check passes a
    // mode that has no frame.
    EXPECT_EQ(BuildFrame(exact, kSendClearRead, ">0", 0), 0u);
    EXPECT_EQ(BuildFrame(exact, 7, ">03!G0003", 0), 0u);
}

TEST(LinkFrames, CommandFieldsAreTakenByPosition) {
    // Room for the four characters after the > and a null.
    char id[5];
    MakeCommandId(">03!G0003", id);
    EXPECT_STREQ(id, "03!G");
    // A command too short to have an id gives an empty string, so the previous id does not linger
    // in the array.
    MakeCommandId(">", id);
    EXPECT_STREQ(id, "");
    // The address digits are hexadecimal: 0C is 12. A character that is no such digit gives -1.
    EXPECT_EQ(CommandDevice(">0C!M00F00005"), 12);
    EXPECT_EQ(CommandDevice(">0x!K"), -1);
    // The mask is the four digits after the command letter; a command without them gives 0.
    EXPECT_EQ(CommandMask(">03!G0005"), 0x0005);
    EXPECT_EQ(CommandMask(">04!K"), 0);
}

TEST(LinkReplies, CommandRepliesAreJudgedInOrder) {
    // Twelve body characters, four of status and four per channel. This is the expected length
    // passed below; it excludes the A, the checksum and the carriage return.
    const std::string good = Answer("00000123ABCD"); // status, two channels
    std::string badSum = good;
    // The A is at index 0 and the body at 1 to 12, so index 13 is the first checksum digit.
    // Swapping it for a different digit guarantees a mismatch.
    badSum[13] = badSum[13] == '0' ? '1' : '0';
    struct Case {
        const char *name;
        std::string reply;
        uint32_t expected;
        uint32_t code;
        bool failed;
    } cases[] = {
        {"good", good, 12, kLinkOk, false},
        {"leading noise skipped", "\x05x" + good, 12, kLinkOk, false},
        {"silence", "", 12, kLinkNoReply, true},
        {"no answer character", "xyz\r", 12, kLinkNoReply, true},
        {"only the A", "A", 12, kLinkBadLength, true},
        {"A and CR to a read", "A\r", 12, kLinkBadLength, true},
        {"too short", Answer("00000123"), 12, kLinkBadLength, true},
        {"too long", Answer("00000123ABCD00"), 12, kLinkBadLength, true},
        {"wrong checksum", badSum, 12, kLinkBadChecksum, true},
        {"question mark with right checksum", Answer("0000?123ABCD"), 12, kLinkQuestion, true},
        {"question mark before the answer", "?" + good, 12, kLinkQuestion, true},
        {"hot-swapped", "N88\r", 12, kLinkHotSwapped, true},
        {"power fail", "N00\r", 12, kLinkPowerFail, true},
        {"last listed", "N8C\r", 12, 121, true},
        {"unlisted", "N20\r", 12, kLinkOk, true},
        {"lower-case counts as nothing", "N8c\r", 12, kLinkOk, true},
        {"output acknowledged", Answer("0000"), 4, kLinkOk, false},
    };
    for (const Case &c : cases) {
        // The failed flag and the code are separate results: an unlisted N reply fails while its
        // code is still kLinkOk, so a caller cannot judge by the code alone. The mask 0005 finds
        // no channel because the status word in these replies is zero wherever they pass.
        const ReplyVerdict v = CheckReply(c.reply, kSendCommand, c.expected, 0x0005);
        EXPECT_EQ(v.code, c.code) << c.name;
        EXPECT_EQ(v.failed, c.failed) << c.name;
        EXPECT_EQ(v.failingMask, 0) << c.name;
    }
    // The answer is the index of the A, here 2 after two noise characters.
    EXPECT_EQ(CheckReply("\x05x" + good, kSendCommand, 12, 0).answer, 2u);
}

TEST(LinkReplies, StatusWordMaskedByTheCommandsChannels) {
    // Channel 2 fails among channels 0-3: ask for the failing channels.
    const ReplyVerdict read = CheckReply(Answer("0004" + std::string(16, '0')), kSendCommand, 20, 0x000F);
    // A failing channel does not make the reply itself fail. The status 0004 and the command's
    // mask 000F have bit 2 in common, and only that bit is reported.
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.failingMask, 0x0004);
    // A failure outside the command's channels is not asked for.
    EXPECT_EQ(CheckReply(Answer("0010" + std::string(16, '0')), kSendCommand, 20, 0x000F).failingMask, 0);
    // Outputs are masked in the same way, with the status word as their whole body.
    EXPECT_EQ(CheckReply(Answer("00F0"), kSendOutput, 4, 0x00F0).failingMask, 0x00F0);
}

TEST(LinkReplies, PreliminaryRepliesNeedOnlyAnAnswer) {
    for (int32_t mode : {kSendClearRead, kSendClearOutput, kSendQRead, kSendQOutput, kSendChannelQuery}) {
        // A bare A and carriage return is enough in these modes although 12 characters are
        // expected; for kSendCommand the same reply is a bad length.
        EXPECT_FALSE(CheckReply("A\r", mode, 12, 0xF).failed) << mode;
        const ReplyVerdict n = CheckReply("N00\r", mode, 12, 0xF);
        EXPECT_TRUE(n.failed) << mode;
        EXPECT_EQ(n.code, kLinkPowerFail) << mode;
        EXPECT_EQ(CheckReply("", mode, 12, 0xF).code, kLinkNoReply) << mode;
    }
}

TEST(LinkReplies, RetriedCodes) {
    // 121 is the code of the last listed N reply and is still retried; 122 just past it is not,
    // and neither is 117 between its retried neighbours.
    for (uint32_t code : {0u, 1u, 2u, 3u, 5u, 101u, 108u, 116u, 118u, 121u})
        EXPECT_TRUE(IsRetried(code)) << code;
    for (uint32_t code : {4u, 6u, 7u, 100u, 117u, 122u})
        EXPECT_FALSE(IsRetried(code)) << code;
}

// There is one digit per set mask bit, highest channel first. With mask 0005 the text "30" gives 3
// to channel 2 and 0 to channel 0, and a 0 adds no text. The output runs from the lowest channel
// upwards. Fewer digits than mask bits means incomplete, with nothing written.
TEST(LinkReplies, ChannelDigitsLowestFailingChannelRightmost) {
    struct Case {
        const char *data;
        uint16_t mask;
        bool complete;
        const char *text;
    } cases[] = {
        {"4\r", 0x0004, true, "dev:003,ch:02,err:4 "},
        {"30", 0x0005, true, "dev:003,ch:02,err:3 "},
        {"03", 0x0005, true, "dev:003,ch:00,err:3 "},
        {"21", 0x8001, true, "dev:003,ch:00,err:1 dev:003,ch:15,err:2 "},
        {"00", 0x0003, true, ""},
        {"5", 0x0003, false, ""},
    };
    for (const Case &c : cases) {
        char text[200] = {};
        EXPECT_EQ(DecodeChannelDigits(c.data, c.mask, 3, text, sizeof text), c.complete) << c.data;
        EXPECT_STREQ(text, c.text) << c.data;
    }
}

TEST(LinkReplies, TensStopAtTheLastAddress) {
    EXPECT_EQ(TensOf(3).first, 0u);
    EXPECT_EQ(TensOf(3).last, 9u);
    EXPECT_EQ(TensOf(47).first, 40u);
    EXPECT_EQ(TensOf(47).last, 49u);
    // Address 255 is the highest that two hexadecimal digits can hold, so the last group has six
    // addresses and not ten.
    EXPECT_EQ(TensOf(253).first, 250u);
    EXPECT_EQ(TensOf(253).last, 255u);
}
