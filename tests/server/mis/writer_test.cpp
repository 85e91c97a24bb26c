/*
 * Covers building a dual-point module text and reading it back through CModule. The writer
 * collects channel records, and Finish completes the text with its length, closing part and
 * checksum. The expected layout is checked by position first; opening the same text then shows
 * that reader and writer agree on it.
 */
#include <gtest/gtest.h>

#include "core/status.h"
#include "mis/hexcodec.h"
#include "mis/module.h"
#include "strings/status_codes.h"
#include "mis/writer.h"

namespace {

// A dual-point discrete input record of 30 characters.
const std::string kDiscreteInRecord = "000001030100020101025343000000";

unsigned Checksum(const std::string &text, size_t end)
{
    // Starts at 1 because the first character is a lone lead digit and not part of a hex byte. The
    // sum is cut to 16 bits, the width of the stored checksum.
    unsigned sum = 0;
    for (size_t i = 1; i < end; i += 2)
        sum += HexToByte(text.substr(i, 2));
    return sum & 0xFFFF;
}

TEST(ModuleWriter, DualPointTextHasPatchedLengthAndChecksum)
{
    CModuleTextWriter w = CModuleTextWriter::DualPoint(0x217);
    for (int i = 0; i < 6; ++i)
        w.AppendChannelRecord(kDiscreteInRecord);
    std::string text = w.Finish();

    ASSERT_EQ(text.size(), 241u); // 1 + 6 + 44 + 180 + 6 + 4
    EXPECT_EQ(text.substr(0, 7), "1475746");
    // Low byte first, so 7800 is 0x0078. The 120 bytes are the 240 digits after the lead
    // character, checksum included.
    EXPECT_EQ(text.substr(7, 4), "7800"); // length word 120
    EXPECT_EQ(text.substr(11, 40), "01" "1702" "17" "08" "56582D51422D3330" "FFFFFFFF" "2D" "06" "0C");
    EXPECT_EQ(text.substr(55, 4), "0103"); // channel type, most significant digit first
    EXPECT_EQ(text.substr(231, 6), "504D4D");
    // The sum runs over the length word too, so the length must be final before the checksum is
    // computed.
    EXPECT_EQ(HexToWord(text.substr(237, 4)), Checksum(text, 237));

    CModule m;
    ASSERT_EQ(m.Open(text, MIS_SOURCE_TEXT), 0u);
    EXPECT_EQ(m.GetTypeId(), 0x217u);
    EXPECT_EQ(m.GetName(), "VX-QB-30");
    EXPECT_EQ(m.GetLength(), 120);
    EXPECT_EQ(m.GetChecksum(), Checksum(text, 237));
    EXPECT_EQ(m.GetChannelCount(), 6);
    EXPECT_EQ(m.GetSlotCount(), 12);
    EXPECT_EQ(m.GetIdByte(), 0x17);
    EXPECT_EQ(m.GetReservedDword(), 0xFFFFFFFFu);
    EXPECT_EQ(m.GetReservedByte(), 0x2D);
    EXPECT_EQ(m.GetPointCount(), 12);
}

TEST(ModuleWriter, LeadCharacterAndNameOfOtherDualPointIds)
{
    struct Case {
        WORD typeId;
        char lead;
        const char *name;
    } const cases[] = {{0x217, '1', "VX-QB-30"}, {0x200, '0', "VX-DP-0200"}, {0x2A1, '1', "VX-DP-02A1"}};
    for (const Case &c : cases) {
        std::string text = CModuleTextWriter::DualPoint(c.typeId).Finish();
        EXPECT_EQ(text[0], c.lead);
        std::string header;
        WriteDualPointHeader(c.typeId, header);
        // The first four digits are skipped on both sides: they are the length word, which is
        // patched in the finished text.
        EXPECT_EQ(text.substr(7, header.size()).substr(4), header.substr(4));
        EXPECT_EQ(DualPointModelName(c.typeId), c.name);
    }
}

TEST(ModuleWriter, RecordsThatAreNotWholeHexBytesAreRefused)
{
    for (const char *record : {"0", "00G0"}) {
        CModuleTextWriter w = CModuleTextWriter::DualPoint(0x217);
        // Appending a bad record must not throw; the check happens in Finish. An odd digit count
        // and a non-hex digit are the two ways to fail.
        w.AppendChannelRecord(record);
        try {
            w.Finish();
            ADD_FAILURE() << record;
        } catch (const CHSStatusError &e) {
            EXPECT_EQ(e.code, MIS_FORMAT_ERROR);
        }
    }
}

} // namespace
