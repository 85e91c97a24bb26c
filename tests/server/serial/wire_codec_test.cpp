// Command frames, checksums and the reading of replies over a scripted port.
#include <gtest/gtest.h>

#include "scripted_port.h"
#include "serial/wire_codec.h"

namespace {

TEST(WireFrames, AreByteExact)
{
    struct Case {
        BYTE address;
        char letter;
        const char *data;
        const char *frame;
    } const cases[] = {
        {1, 'K', "", ">01!KCD\r"},
        {10, 'K', "", ">0A!KDD\r"},
        {249, 'K', "", ">F9!KEB\r"},
        {0, 'K', "", ">00!KCC\r"},
        {1, 'G', "0003", ">01!G00038C\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildFrame(c.address, c.letter, c.data), c.frame) << c.frame;
    EXPECT_EQ(BuildPowerUpClear(20), ">14AA6\r");
    EXPECT_EQ(FinishFrame(">01!K"), ">01!KCD\r");
}

TEST(WireFrames, ChecksumCoversTheGivenIndicesOnly)
{
    EXPECT_EQ(Checksum(">01!K", 1, 4), "CD");
    EXPECT_EQ(Checksum(">01!K", 1, 99), "CD"); // clamped to the text
    EXPECT_EQ(Checksum(">01!K", 4, 4), "4B");
    EXPECT_EQ(Checksum(">01!K", 5, 9), "00");
    EXPECT_EQ(Checksum("\xFF\xFF", 0, 1), "FE"); // modulo 256, bytes unsigned
}

TEST(WireFrames, DeviceAddressIsDecimalText)
{
    EXPECT_EQ(ParseDeviceAddress("10"), BYTE(10));
    EXPECT_EQ(ParseDeviceAddress("249"), BYTE(249));
    EXPECT_EQ(ParseDeviceAddress("0"), BYTE(0));
    EXPECT_EQ(ParseDeviceAddress("007"), BYTE(7));
    for (const char *refused : {"250", "256", "0249", "99999999999", " 249", "12x", "x1", "-1", ""})
        EXPECT_EQ(ParseDeviceAddress(refused), std::nullopt) << refused;
    EXPECT_EQ(AddressDigits(10), "0A");
    EXPECT_EQ(AddressDigits(0), "00");
}

TEST(WireReplies, BodyChecksumAndTerminator)
{
    struct Case {
        const char *body;
        DWORD status;
    } const cases[] = {
        {"0000000585\r", 0},
        {"0000FFFFD8\r", 0},
        {"0000FFFFd8\r", 33155}, // lower-case digits never match
        {"0000FFFFD7\r", 33155},
        {"00\r", 0}, // nothing before the checksum sums to 00
        {"0\r", 33155},
        {"\r", 33155},
        {"", 33155},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VerifyChecksum(c.body), c.status) << c.body;
    EXPECT_EQ(CheckTerminator('\r'), 0u);
    EXPECT_EQ(CheckTerminator('.'), 0u);
    EXPECT_EQ(CheckTerminator('\n'), 33154u);
    EXPECT_EQ(CheckTerminator('0'), 33154u);
}

// A read of status field (4) and data (4) after one frame.
TEST(WireReplies, KnownLengthReplyIsReadAndSplit)
{
    struct Case {
        const char *reply;
        DWORD status;
        const char *statusField;
        const char *data;
    } const cases[] = {
        {"A0000000585\r", 0, "0000", "0005"},
        {"A0000000585.", 0, "0000", "0005"},
        {"A0000000585X", 33154, "0000", "0005"}, // filled in all the same
        {"A0000FFFFD8\r", 0, "0000", "FFFF"},
        {"A0000FFFFd8\r", 33155, "", ""},
        {"B0000000585\r", 33152, "", ""},
        {"a0000000585\r", 33152, "", ""},
        {"N02\r", 32898, "", ""},
        {"N8C\r", 33036, "", ""},
        {"N87\r", 33031, "", ""},
        {"N00.", 32896, "", ""},
        {"N2.\r", 32898, "", ""},  // the terminator ends the code
        {"NZZ\r", 33152, "", ""},  // not hex digits
        {"N0Z\r", 33152, "", ""},
        {"N.\r\r", 33152, "", ""}, // no digits at all
        {"N02", 32828, "", ""},    // the code's terminator never came
        {"A0000000", 32828, "", ""},
        {"", 32828, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        CScriptedPort port;
        port.Answer(">01!KCD\r", {c.reply});
        CSerialLink link(port);
        ASSERT_EQ(link.Write(BuildFrame(1, 'K')), 0u);
        CWireReply reply;
        EXPECT_EQ(ReadReply(link, 4, 4, reply), c.status);
        EXPECT_EQ(reply.status, c.statusField);
        EXPECT_EQ(reply.data, c.data);
    }
}

TEST(WireReplies, AcknowledgementOnlyAndPortFailuresPassThrough)
{
    CScriptedPort port;
    CSerialLink link(port);
    port.Arrive("A\r");
    EXPECT_EQ(ReadAckAndTerminator(link), 0u);
    port.Arrive("A?");
    EXPECT_EQ(ReadAckAndTerminator(link), 33154u);
    port.Arrive("A");
    EXPECT_EQ(ReadAckAndTerminator(link), 32828u);
    EXPECT_EQ(ReadAcknowledge(link), 32828u);
    port.FailReads(32800);
    EXPECT_EQ(ReadAcknowledge(link), 32800u);
    CWireReply reply;
    EXPECT_EQ(ReadReply(link, 4, 0, reply), 32800u);
}

TEST(WireReplies, ReplyInOnePieceCostsOnePortRead)
{
    CScriptedPort port;
    port.Arrive("A0000000585\r");
    CSerialLink link(port);
    CWireReply reply;
    EXPECT_EQ(ReadReply(link, 4, 4, reply), 0u);
    EXPECT_EQ(port.ReadCalls(), 1);

    // A body that arrives after the acknowledgement is read with one bounded
    // read for what is missing.
    CScriptedPort split;
    split.Arrive("A00");
    split.Arrive("00000585\r");
    CSerialLink link2(split);
    EXPECT_EQ(ReadReply(link2, 4, 4, reply), 0u);
    EXPECT_EQ(split.ReadAvailableCalls(), 1);
    EXPECT_EQ(split.ReadBytesCalls(), 1);
}

TEST(ReadToTerminator, ReadsUpToTheTerminator)
{
    struct Case {
        std::vector<std::string> chunks;
        size_t maxLength;
        DWORD status;
        const char *text;
    } const cases[] = {
        {{"A0000000585\r"}, 64, 0, "0000000585\r"},
        {{"A0000000585."}, 64, 0, "0000000585."},
        {{"A00", "00000", "585\r"}, 64, 0, "0000000585\r"},
        {{"A0000FFFFd8\r"}, 64, 33155, "0000FFFFd8\r"},
        {{"A\r"}, 64, 33155, "\r"}, // shorter than checksum and terminator
        {{"N02\r"}, 64, 32898, "N02\r"},
        {{"N8C."}, 64, 33036, "N8C."},
        {{"NQ1\r"}, 64, 33152, "NQ1\r"},
        {{"X12\r"}, 64, 33152, "X12\r"},
        {{"A0000000585\r"}, 12, 0, "0000000585\r"}, // exactly fits
        {{"A0000000585\r"}, 11, 33154, "A0000000585"}, // no terminator within the bound
        {{"A000000"}, 64, 32828, "A000000"},
        {{}, 64, 32828, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CScriptedPort port;
        for (const auto &chunk : c.chunks)
            port.Arrive(chunk);
        CSerialLink link(port);
        std::string text = "stale";
        EXPECT_EQ(ReadToTerminator(link, text, c.maxLength), c.status);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ReadToTerminator, MakesOnePortReadForAReplyInOnePiece)
{
    CScriptedPort port;
    const std::string body(200, '0'); // sums to 0x2580
    port.Arrive("A" + body + "80\r");
    CSerialLink link(port);
    std::string text;
    EXPECT_EQ(ReadToTerminator(link, text, 512), 0u);
    EXPECT_EQ(text, body + "80\r");
    EXPECT_EQ(port.ReadCalls(), 1);

    // A reply longer than the link's buffer takes a read per buffer load.
    CScriptedPort longer;
    longer.Arrive("A" + std::string(1000, '0') + "80\r"); // 0xBB80
    CSerialLink link2(longer);
    EXPECT_EQ(ReadToTerminator(link2, text, 2048), 0u);
    EXPECT_LE(longer.ReadCalls(), 4);
}

TEST(SerialLink, PurgeDropsLateBytesOfAnEarlierReply)
{
    CScriptedPort port;
    // The reply and, in the same read, the first byte of a late resend.
    port.Arrive("A0000000585\rA0000");
    CSerialLink link(port);
    std::string text;
    ASSERT_EQ(ReadToTerminator(link, text, 64), 0u);
    EXPECT_EQ(link.Buffered(), 5u);
    EXPECT_EQ(link.Purge(VX_PURGE_ALL), 0u);
    EXPECT_EQ(link.Buffered(), 0u);
    EXPECT_EQ(port.Log().back(), "purge 15");
    // Nothing of the old reply is taken for the next acknowledgement.
    EXPECT_EQ(ReadAcknowledge(link), 32828u);
}

} // namespace
