/*
 * Tests reading module and channel records, from a single record in memory up to complete .mis
 * files. CInfoSource feeds CChannel::Read, and CModule::Open reads a whole module from a file or a
 * text, after which its parts are looked up by id, type or position. Positions and cursors are
 * checked along with the values, since a part read with the wrong size would shift whatever
 * follows it. File and text sources report running out of data differently, so damaged input is
 * tried both ways.
 */
#include <gtest/gtest.h>

#include "core/status.h"
#include "mis/cis.h"
#include "mis/module.h"
#include "strings/status_codes.h"
#include "strings/server_strings.h"
#include "mis_test_support.h"

namespace {

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// One analog channel record of width 16 with one range of the given digits.
std::string ChannelWithRange(const std::string &encoding, const std::string &min, const std::string &max)
{
    // After the type 0x0011 come count 1, kind 2, width 0x10 and no error messages, then one range
    // with id 1 and one block. That block takes 16 / 8 = 2 bytes, the "0000" behind the limits.
    // The last two bytes are the empty counts that close the record.
    return "0000" "0011" "01" "02" "10" "00" "01" "01" "01" + encoding + min + max + "0000" "00" "00";
}

TEST(ModuleReader, ChannelRecordReadsRangeLimitsByEncoding)
{
    struct Case {
        const char *encoding, *min, *max;
        float lo, hi;
    } const cases[] = {
        {"00", "01000000", "10000000", 0.0f, 1.0f},
        {"02", "05000000", "00000000", -5.0f, 0.0f},
        {"03", "05000000", "FFFFFFFF", -6.0f, 0.0f},
        {"04", "000020C1", "0000803F", -10.0f, 1.0f},
    };
    for (const Case &c : cases) {
        std::string text = ChannelWithRange(c.encoding, c.min, c.max);
        CInfoSource src = CInfoSource::FromText(text);
        CChannel ch;
        ch.Read(src);
        const CRange *r = ch.FindRange(1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetMin(), c.lo) << c.encoding;
        EXPECT_EQ(r->GetMax(), c.hi) << c.encoding;
        // Ending exactly at the end of the text shows that the range block was skipped with its
        // right size.
        EXPECT_EQ(src.Position(), text.size());
    }
}

TEST(ModuleReader, RangeBlockIsSizedByBlockCountAndWidth)
{
    // Width 12, three blocks: ceil(36 / 8) = 5 bytes skipped, then the counts.
    std::string text = "0000" "0011" "01" "02" "0C" "00" "01" "07" "03" "04" "00000000" "0000803F" "0102030405"
                       "00" "00";
    CInfoSource src = CInfoSource::FromText(text);
    CChannel ch;
    ch.Read(src);
    // The range with id 7 is the sole one, and its id is also the default. Skipping 4 bytes
    // instead of 5 would make the reader take "05" for a count.
    EXPECT_EQ(ch.GetDefaultRangeId(), 7);
    EXPECT_EQ(ch.FindRange(7)->GetBlockCount(), 3);
    EXPECT_EQ(src.Position(), text.size());

    // The six digits removed are the last block byte and the two counts, which leaves 8 of the 10
    // digits needed.
    std::string shortBlock = text.substr(0, text.size() - 6); // block cut to 4 bytes
    CInfoSource cut = CInfoSource::FromText(shortBlock);
    CChannel ch2;
    try {
        ch2.Read(cut);
        FAIL() << "read past the end";
    } catch (const CHSStatusError &e) {
        EXPECT_EQ(e.code, MIS_END_OF_DATA);
    }
}

struct FixtureFacts {
    const char *file;
    DWORD typeId;
    bool network;
    const char *name;
    WORD channels;
    WORD slots;
    WORD points;
    // One four-digit type per point, padded with zero groups to sixteen; vx5412 has 4 + 2 + 2 = 8
    // points and so eight zero groups.
    std::string typeList;
};

TEST(ModuleReader, FixtureFilesReadWithTheirFacts)
{
    const FixtureFacts cases[] = {
        {"vx3108.mis", 0x0181, false, "VX-3108", 1, 8, 8, Repeat("0011", 8) + Repeat("0000", 8)},
        {"vx4216.mis", 0x0192, false, "VX-4216", 1, 18, 16, Repeat("0032", 16)},
        {"vx5412.mis", 0x01A5, false, "VX-5412", 3, 12, 8,
         Repeat("0021", 4) + Repeat("0041", 2) + Repeat("0061", 2) + Repeat("0000", 8)},
        {"vx2100.mis", 0x0110, true, "VX-2100", 0, 0, 0, Repeat("0000", 16)},
        {"vx2400.mis", 0x0140, true, "VX-2400", 0, 0, 0, Repeat("0000", 16)},
    };
    for (const FixtureFacts &c : cases) {
        SCOPED_TRACE(c.file);
        CModule m;
        std::string path = FixturePath(c.file);
        ASSERT_EQ(m.Open(path, MIS_SOURCE_FILE), 0u);
        EXPECT_EQ(m.Close(path, MIS_SOURCE_FILE), 0u);
        EXPECT_EQ(m.GetTypeId(), c.typeId);
        EXPECT_EQ(m.IsNetworkModule(), c.network);
        EXPECT_EQ(m.IsIOModule(), !c.network);
        EXPECT_EQ(m.GetName(), c.name);
        EXPECT_EQ(m.GetChannelCount(), c.channels);
        EXPECT_EQ(m.GetSlotCount(), c.slots);
        EXPECT_EQ(m.GetPointCount(), c.points);
        EXPECT_EQ(m.GetChannelTypeList(), c.typeList);
        EXPECT_EQ(m.GetMagic(), "GWFPMM");
        EXPECT_EQ(m.GetVersion(), 1);
        // The length counts bytes at two digits each, plus the single digit that leads the file.
        EXPECT_EQ(m.GetLength() * 2u + 1, ReadFile(path).size());
    }
}

TEST(ModuleReader, ChannelPartsAreKeptByIdAndPosition)
{
    CModule m;
    ASSERT_EQ(m.Open(FixturePath("vx3108.mis"), MIS_SOURCE_FILE), 0u);
    const CChannel *ch = m.FindChannel(0x0011);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->GetKind(), 2);
    EXPECT_TRUE(ch->IsAnalogOrCountInput());
    EXPECT_EQ(ch->GetCount(), 8);
    EXPECT_EQ(ch->GetWidth(), 16);

    // Error messages are taken by position, whereas ranges, attributes and command registers are
    // looked up by id.
    ASSERT_EQ(ch->ErrorMessages().size(), 2u);
    EXPECT_EQ(ch->ErrorMessages()[1].GetCode(), 0x11);
    EXPECT_EQ(ch->ErrorMessages()[1].GetText(), "Over range");

    EXPECT_EQ(ch->GetRangeCount(), 3);
    EXPECT_EQ(ch->GetDefaultRangeId(), 1);
    EXPECT_EQ(ch->FindRange(2)->GetMax(), 5.0f);
    EXPECT_EQ(ch->FindRange(3)->GetEncoding(), 5);
    // 0.004 has no exact binary form, so this limit gets a tolerant comparison, unlike the 5.0
    // above.
    EXPECT_FLOAT_EQ(ch->FindRange(3)->GetMin(), 0.004f);

    const CAttribute *filter = ch->FindAttribute(0);
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->HasBounds());
    EXPECT_EQ(filter->GetSettingCount(), 2);
    EXPECT_EQ(filter->FindSetting(1)->GetName(), "60 Hz");
    // The owner id is the id of the attribute holding the setting; commands refer to their
    // register in the same way.
    EXPECT_EQ(filter->FindSetting(1)->GetOwnerId(), 0);
    // The second attribute is the opposite case: it takes a number from 1 to 16, so it has bounds
    // and a default but no settings.
    const CAttribute *avg = ch->FindAttribute(1);
    ASSERT_NE(avg, nullptr);
    EXPECT_TRUE(avg->HasBounds());
    EXPECT_EQ(avg->GetSettingCount(), 0);
    EXPECT_EQ(avg->GetLowBound(), 1u);
    EXPECT_EQ(avg->GetHighBound(), 16u);
    EXPECT_EQ(avg->GetDefault(), 4u);
    EXPECT_EQ(avg->GetIndex(), 1);

    const CCommandReg *cal = ch->FindCommandReg(0);
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->GetName(), "Calibration");
    EXPECT_EQ(cal->GetCommandCount(), 2);
    EXPECT_EQ(cal->FindCommand(2)->GetName(), "Span");
    EXPECT_EQ(cal->FindCommand(2)->GetOwnerId(), 0);

    // Point positions run from 0 to 15; outside them 0xFFFF is returned instead of an error.
    EXPECT_EQ(m.GetPointType(16), 0xFFFF);
    EXPECT_EQ(m.GetPointKind(-1), 0xFFFF);
    EXPECT_EQ(m.GetPointKind(7), 2);
    EXPECT_EQ(m.Close({}, MIS_SOURCE_FILE), 0u);
}

class DamagedModule : public MisTest {};

TEST_F(DamagedModule, FileAndTextReadersRefuseDamagedFixtures)
{
    // Running out of data is MIS_FILE_ERROR with a message for a file, but MIS_END_OF_DATA for a
    // text. Content that is present but wrong gives MIS_FORMAT_ERROR from both, without a message.
    // The last row is an intact file, showing that the same steps succeed on good input.
    struct Case {
        const char *file;
        DWORD fileStatus;
        DWORD textStatus;
        bool message;
    } const cases[] = {
        {"bad_empty.mis", MIS_FILE_ERROR, MIS_END_OF_DATA, true},
        {"bad_truncated.mis", MIS_FILE_ERROR, MIS_END_OF_DATA, true},
        {"bad_version02.mis", MIS_FORMAT_ERROR, MIS_FORMAT_ERROR, false},
        {"bad_endmark.mis", MIS_FORMAT_ERROR, MIS_FORMAT_ERROR, false},
        {"bad_nonhex.mis", MIS_FORMAT_ERROR, MIS_FORMAT_ERROR, false},
        {"bad_17points.mis", MIS_FORMAT_ERROR, MIS_FORMAT_ERROR, false},
        {"vx1104.mis", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = FixturePath(c.file);
        // Captured messages add up over the whole loop, so each row compares against the count
        // before it.
        size_t before = Messages().size();
        CModule fromFile;
        EXPECT_EQ(fromFile.Open(path, MIS_SOURCE_FILE), c.fileStatus);
        // A failed Open leaves no file open.
        EXPECT_EQ(fromFile.Close(path, MIS_SOURCE_FILE), c.fileStatus == 0 ? 0u : MIS_FILE_ERROR);
        auto messages = Messages();
        ASSERT_EQ(messages.size(), before + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(messages.back().text, path + std::string(ServerStrings().Text(33501)));
            EXPECT_EQ(messages.back().icon, MisMessageIcon::Information);
        }
        CModule fromText;
        EXPECT_EQ(fromText.Open(ReadFile(path), MIS_SOURCE_TEXT), c.textStatus);
    }
}

TEST(ModuleReader, OpenAndCloseRefuseWhatTheyCannotDo)
{
    CModule m;
    std::string path = FixturePath("vx1104.mis");
    EXPECT_EQ(m.Close(path, MIS_SOURCE_FILE), MIS_FILE_ERROR); // nothing open
    // 2 is neither of the two source kinds, so it is refused even though the path is good.
    EXPECT_EQ(m.Open(path, 2), MIS_FILE_ERROR);
    EXPECT_EQ(m.Open(FixturePath("no-such.mis"), MIS_SOURCE_FILE), MIS_FILE_ERROR);
    ASSERT_EQ(m.Open(path, MIS_SOURCE_FILE), 0u);
    EXPECT_EQ(m.Open(path, MIS_SOURCE_FILE), MIS_FILE_ERROR); // already open
    EXPECT_EQ(m.Close(path, MIS_SOURCE_FILE), 0u);
    // A text source has no file to close, so closing succeeds with nothing open.
    EXPECT_EQ(m.Close("", MIS_SOURCE_TEXT), 0u);
}

TEST(ModuleReader, TextCursorStopsAfterTheRecord)
{
    std::string text = ReadFile(FixturePath("vx1104.mis"));
    std::string two = text + text;
    size_t cursor = 0;
    CModule a, b;
    // The cursor is both input and output: the first read leaves it at the start of the second
    // record, so records can be read one after another from one text.
    ASSERT_EQ(a.ReadFromText(two, cursor), 0u);
    EXPECT_EQ(cursor, text.size());
    ASSERT_EQ(b.ReadFromText(two, cursor), 0u);
    EXPECT_EQ(cursor, two.size());
    EXPECT_EQ(b.GetName(), "VX-1104");
}

TEST(ModuleReader, RepeatedChannelTypeCountsTwiceAndTheLaterRecordWins)
{
    auto m = ModuleFromDescription(R"(
[module]
type_id = 0x0160
name = VX-1160
[channel]
type = 0x0021
count = 1
kind = 0
width = 2
[channel]
type = 0x0021
count = 3
kind = 2
width = 16
)");
    // The first record has kind 0 and gives 2 points, count 1 with width 2; the second has kind 2
    // and gives 3, its count. Points 0 and 1 keep the first kind and points 2 to 4 the second,
    // while the lookup by type holds the later record alone.
    EXPECT_EQ(m->GetPointCount(), 5);
    EXPECT_EQ(m->GetChannelTypeList().substr(0, 24), Repeat("0021", 5) + "0000");
    EXPECT_EQ(m->GetPointKind(1), 0);
    EXPECT_EQ(m->GetPointKind(2), 2);
    EXPECT_EQ(m->FindChannel(0x0021)->GetCount(), 3);
    EXPECT_EQ(m->Channels().size(), 1u);
}

TEST(ModuleReader, ModelNamesAreCleanedOfCharactersNamesRefuse)
{
    auto m = ModuleFromDescription("[module]\ntype_id = 0x0170\nname = VX\\x00-/31:0\\\\8!\n");
    EXPECT_EQ(m->GetName(), "VX-3108");
}

TEST(ReadInfoChars, ShortReadsAndReadsAtTheEndThrowEndOfData)
{
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(f);
    std::fputs("1475", f.get());
    std::rewind(f.get());
    // Has to remain an array: its size is not passed along, yet a request of 4 * 3 = 12 characters
    // must be refused as too large for 8.
    char buf[8];
    ReadInfoChars(buf, 2, 1, f.get());
    EXPECT_EQ(std::string(buf, 2), "14");
    auto status = [&](size_t size, size_t count) -> DWORD {
        try {
            ReadInfoChars(buf, size, count, f.get());
        } catch (const CHSStatusError &e) {
            return e.code;
        }
        return 0;
    };
    EXPECT_EQ(status(4, 3), HS_INTERNAL_ERROR); // larger than the buffer
    // These calls depend on their order. "14" has been taken and "75" is left; asking for three
    // uses up those two and fails, so the next call starts at the end of the file.
    EXPECT_EQ(status(3, 1), MIS_END_OF_DATA);   // only two characters left
    EXPECT_EQ(status(1, 1), MIS_END_OF_DATA);   // the end was reached
}

} // namespace
