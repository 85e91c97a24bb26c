/*
 * Checks the channel texts that CCis holds by type and the module descriptions it builds from
 * them. A text has to be held for a slot's type before a description can be generated, so tests
 * first call AddCisText or open a module text. Stored information goes to memory, to a file and to
 * a registry value naming that file, and these are checked separately because saving may fail
 * while the memory copy still serves. The texts and g_ModuleMap are shared by the whole process,
 * so tests that store something use the Cis fixture with its own folders and cleanup.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>

#include "core/status.h"
#include "mis/cis.h"
#include "mis/modulemap.h"
#include "strings/status_codes.h"
#include "mis_test_support.h"
#include "strings/server_strings.h"

namespace {

// Twelve words of 0x0103 and four zero words make sixteen words, or 64 digits. Two neighbouring
// words belong to one slot, so this list fills six slots.
const std::string kDefaultList = "010301030103010301030103010301030103010301030103" "0000000000000000";

// The description generated for a VX-QB-30 whose six slots hold the 30-digit
// discrete input record below.
const std::string kDiscreteInRecord = "000001030100020101025343000000";
// Numbers stand low byte first here: "1702" is type id 0x0217 and "7800" is 0x78, a length of 120
// bytes. One leading digit plus 120 * 2 gives the 241 characters expected of the written file.
// "08" counts the characters of the name after it, "VX-QB-30" in ASCII.
const std::string kQb30Default =
    "1475746" "7800" "01" "1702" "17" "08" "56582D51422D3330" "FFFFFFFF" "2D" "06" "0C" +
    kDiscreteInRecord + kDiscreteInRecord + kDiscreteInRecord + kDiscreteInRecord + kDiscreteInRecord +
    kDiscreteInRecord + "504D4D" "7E0C";

TEST(TypeLists, FormatAndParse)
{
    // The array starts out as 0xFFFF so that a word left untouched by ParseTypeList would show up;
    // an empty list must zero all sixteen.
    std::array<WORD, 16> words{};
    words.fill(0xFFFF);
    ParseTypeList("", words);
    EXPECT_EQ(words, (std::array<WORD, 16>{}));

    // List words are read high digit first, so "A1b2" gives 0xA1B2, unlike the low-byte-first
    // numbers of a module record. Words beyond the end of the text become 0.
    ParseTypeList("0103A1b2", words);
    EXPECT_EQ(words[0], 0x0103);
    EXPECT_EQ(words[1], 0xA1B2);
    EXPECT_EQ(words[2], 0);

    ParseTypeList("01030G0401", words); // a bad group and a short one read as 0
    EXPECT_EQ(words[0], 0x0103);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0);

    ParseTypeList(kDefaultList, words);
    EXPECT_EQ(FormatTypeList(words), kDefaultList);
    // The length of the result follows the span passed in: two words give eight digits, with no
    // padding to sixteen groups.
    const WORD two[] = {0x0217, 0x00AB};
    EXPECT_EQ(FormatTypeList(two), "021700AB");
}

TEST(TypeNames, NamesAndLookUps)
{
    struct Case {
        WORD type;
        const char *name;
    } const cases[] = {{0x101, "ANALOG_IN"}, {0x103, "DISCR_IN"}, {0x107, "AI-V10"}, {0x11A, "RTD-PT100-3"},
                       {0x126, "AO-V10B"},   {0x130, "DualPoint-0130"}};
    // Both directions are checked for a row, so 0x130 must be found by its name although that name
    // has the same form as the one refused below.
    for (const Case &c : cases) {
        EXPECT_EQ(CCis::GetTypeName(c.type), c.name);
        EXPECT_EQ(CCis::FindTypeByName(c.name), c.type);
    }
    EXPECT_EQ(CCis::FindTypeByName("DualPoint-0131"), 0); // made only by GetTypeName
    EXPECT_EQ(CCis::FindTypeByName("discr_in"), 0);         // exact comparison
}

class Cis : public MisTest {};

TEST_F(Cis, DefaultTypeListNeedsTheDiscreteInputText)
{
    // With no text held the call has to throw; ADD_FAILURE catches the case where it returns
    // normally. This relies on earlier tests having left no text for 0x103 behind.
    try {
        CCis::GetDefaultTypeList();
        ADD_FAILURE() << "no text for 0x103 is held";
    } catch (const CHSStatusError &e) {
        EXPECT_EQ(e.code, MIS_END_OF_DATA);
    }
    UseInstallFolder();
    ASSERT_EQ(CCis::AddCisText(0x103, kDiscreteInRecord), 0u);
    EXPECT_EQ(CCis::GetDefaultTypeList(), kDefaultList);
}

TEST_F(Cis, ReadingAModuleTextStoresEachDualPointChannelRecordOnce)
{
    std::string lib = UseInstallFolder();
    std::string text = ReadFile(FixturePath("vxqb30.mis"));
    CModule first;
    // Opening from text has a side effect: channel records of dual-point types are handed to CCis,
    // which keeps them in memory, writes a .cis file and registers its path.
    ASSERT_EQ(first.Open(text, MIS_SOURCE_TEXT), 0u);

    EXPECT_EQ(CCis::GetCisCount(), 3u);
    for (const char *type : {"0103", "0104", "0107"}) {
        std::string file = std::string(type) + ".cis";
        EXPECT_EQ(ReadFile(lib + file), ReadFile(FixturePath(file))) << type;
        EXPECT_EQ(CCis::GetCisText(WORD(std::stoul(type, nullptr, 16))), ReadFile(FixturePath(file)));
    }
    auto values = Values(kCisKey);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>("0103", lib + "0103.cis")));

    // The same types again change nothing: no file is written a second time.
    std::filesystem::remove(lib + "0104.cis");
    // The 0104 file was deleted as a probe: if the second Open stored the record again, the file
    // would reappear.
    CModule second;
    ASSERT_EQ(second.Open(text, MIS_SOURCE_TEXT), 0u);
    EXPECT_FALSE(FileExists(lib + "0104.cis"));
    EXPECT_EQ(Values(kCisKey).size(), 3u);

    // Reading from a file never stores channel information.
    CCis::RemoveAll();
    CModule fromFile;
    ASSERT_EQ(fromFile.Open(FixturePath("vxqb30.mis"), MIS_SOURCE_FILE), 0u);
    EXPECT_EQ(CCis::GetCisCount(), 0u);

    std::set<WORD> listed;
    CCis::AddCisText(0x0107, ReadFile(FixturePath("0107.cis")));
    CCis::AddCisText(0x0103, kDiscreteInRecord);
    // Positions count from 1 up to and including GetCisCount(). Collecting the types in a set
    // keeps the check independent of the order in which they are listed.
    for (size_t n = 1; n <= CCis::GetCisCount(); ++n) {
        WORD type = 0;
        std::string name = CCis::GetCisTypeAt(n, type);
        EXPECT_EQ(name, CCis::GetTypeName(type));
        listed.insert(type);
    }
    EXPECT_EQ(listed, (std::set<WORD>{0x0103, 0x0107}));
    // Starts at 1 so that the test can tell a written 0 from an untouched variable when the
    // position, 3 of 2, is past the end.
    WORD none = 1;
    EXPECT_EQ(CCis::GetCisTypeAt(3, none), "");
    EXPECT_EQ(none, 0);
}

TEST_F(Cis, TextIsKeptWhenSavingFails)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME"); // no folder for generated files at all
    // The status reports the failed save, yet the text stays usable. The later call with "other"
    // returns 0 without replacing it: the first text for a type wins.
    EXPECT_EQ(CCis::AddCisText(0x0105, kDiscreteInRecord), VX_UNKNOWN_SERVER_ERROR);
    EXPECT_EQ(CCis::GetCisText(0x0105), kDiscreteInRecord);
    EXPECT_EQ(CCis::AddCisText(0x0105, "other"), 0u);
    EXPECT_EQ(CCis::GetCisText(0x0105), kDiscreteInRecord);
}

TEST_F(Cis, CreateDualPointMisGeneratesSavesAndEntersTheDescription)
{
    std::string lib = UseInstallFolder();
    ASSERT_EQ(CCis::AddCisText(0x103, kDiscreteInRecord), 0u);
    // The generated text is checked in three places: the file, its registry value and the map
    // entry. Six records of two points each account for the 12 points expected from the map entry.
    ASSERT_EQ(CCis::CreateDualPointMis(0x217, kDefaultList), 0u);

    std::string written = ReadFile(lib + "0217_030303030303.mis");
    ASSERT_EQ(written.size(), 241u);
    EXPECT_EQ(written, kQb30Default);
    EXPECT_EQ(written, ReadFile(FixturePath("0217_030303030303.mis")));
    EXPECT_EQ(Values(kMisKey),
              (std::vector<std::pair<std::string, std::string>>{{"0217_030303030303", lib + "0217_030303030303.mis"}}));

    ModulePtr m = g_ModuleMap.Lookup(CMisMapKey(0x217, kDefaultList));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetChannelCount(), 6);
    EXPECT_EQ(m->GetPointCount(), 12);
    EXPECT_EQ(m->GetChannelTypeList(), kDefaultList);
    EXPECT_EQ(m->GetName(), "VX-QB-30");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Cis, CreateDualPointMisEntersTheDescriptionEvenWhenItCannotBeSaved)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    CCis::AddCisText(0x103, kDiscreteInRecord); // kept in memory, saving fails
    // Returns 0 although nothing could be written, so callers cannot take success as proof that a
    // file exists.
    ASSERT_EQ(CCis::CreateDualPointMis(0x217, kDefaultList), 0u);
    EXPECT_NE(g_ModuleMap.Lookup(CMisMapKey(0x217, kDefaultList)), nullptr);
}

TEST_F(Cis, CreateDualPointMisWithoutASlotTextFailsAfterOneMessage)
{
    std::string lib = UseInstallFolder();
    ASSERT_EQ(CCis::AddCisText(0x103, kDiscreteInRecord), 0u);
    // The second slot asks for 0x0104 while a text is held for 0x103 alone. Failure must leave no
    // trace in the registry, the folder or the map.
    std::string list = "01030103" "01040104" "010301030103010301030103" "0000000000000000";
    EXPECT_EQ(CCis::CreateDualPointMis(0x217, list), MIS_END_OF_DATA);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, ServerStrings().Text(33500));
    EXPECT_EQ(messages[0].icon, MisMessageIcon::Stop);
    EXPECT_TRUE(Values(kMisKey).empty());
    EXPECT_FALSE(FileExists(lib + "0217_030403030303.mis"));
    EXPECT_TRUE(g_ModuleMap.IsEmpty());
}

TEST_F(Cis, LoadCisFilesReadsRegisteredFilesAndSkipsUnreadableOnes)
{
    // A value's name is the type in hex and its data is the path of the file. The missing 0107
    // file must not stop the other two from loading, hence the count of 2.
    SetValue(kCisKey, "0104", FixturePath("0104.cis"));
    SetValue(kCisKey, "0107", Scratch() + "/missing.cis");
    SetValue(kCisKey, "0103", FixturePath("0103.cis"));
    CCis::LoadCisFiles();
    EXPECT_EQ(CCis::GetCisCount(), 2u);
    EXPECT_EQ(CCis::GetCisText(0x104), ReadFile(FixturePath("0104.cis")));
    EXPECT_EQ(CCis::GetCisText(0x103), kDiscreteInRecord);
    EXPECT_FALSE(CCis::GetCisText(0x107));
}

} // namespace
