/*
 * Tests CMisMapKey, which identifies a module description by type id and, for dual-point ids, by
 * the channel types in its slots as well. The same key supplies equality and hash for lookups, the
 * name of the .mis file, and the way to save that file or load it into g_ModuleMap. Its parts must
 * agree on when the words count, since two different descriptions must share neither a map entry
 * nor a file.
 */
#include <gtest/gtest.h>

#include "core/status.h"
#include "mis/mapkey.h"
#include "mis/modulemap.h"
#include "strings/status_codes.h"
#include "mis_test_support.h"

namespace {

// Builds n copies of the word followed by zero groups; List("0103", 12, 4) gives the usual sixteen
// words.
std::string List(const std::string &word, int n, int zeros)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += word;
    for (int i = 0; i < zeros; ++i)
        s += "0000";
    return s;
}

TEST(MisMapKey, EqualityHonoursWordsOnlyForDualPointIds)
{
    struct Case {
        DWORD idA;
        std::string listA;
        DWORD idB;
        std::string listB;
        bool equal;
    } const cases[] = {
        {0x0201, List("0103", 12, 4), 0x0201, List("0104", 12, 4), false},
        {0x0201, List("0103", 12, 4), 0x0201, List("0103", 12, 4), true},
        {0x0100, List("0103", 12, 4), 0x0100, List("0104", 12, 4), true},
        {0x0100, "", 0x0100, List("0104", 16, 0), true},
        {0x0100, "", 0x0101, "", false},
    };
    for (const Case &c : cases) {
        CMisMapKey a(c.idA, c.listA), b(c.idB, c.listB);
        EXPECT_EQ(a == b, c.equal) << std::hex << c.idA << " " << c.listA << " / " << c.idB << " " << c.listB;
        EXPECT_EQ(a != b, !c.equal);
        // Equal keys must hash alike for hashed lookup to work. Unequal keys may collide, so their
        // hashes are not compared.
        if (c.equal) {
            EXPECT_EQ(CMisMapKeyHash{}(a), CMisMapKeyHash{}(b));
        }
    }
    CMisMapKey def;
    EXPECT_EQ(def.GetTypeId(), 0xFFFFu);
    EXPECT_EQ(CMisMapKey(0x0100, List("0104", 16, 0)).GetWords(), def.GetWords()); // words of a plain id stay 0
}

TEST(MisMapKey, FileNames)
{
    struct Case {
        DWORD id;
        std::string list;
        bool ext;
        const char *name;
    } const cases[] = {
        {0x217, List("0103", 12, 4), false, "0217_030303030303"},
        {0x217, List("0103", 12, 4), true, "0217_030303030303.mis"},
        {0x217, "0103010301040104010701070103010301030103010301030000000000000000", false, "0217_030407030303"},
        {0x0102, List("0103", 12, 4), false, "0102"},
        {0x0102, "", true, "0102.mis"},
    };
    // A dual-point name takes one low byte per pair of words: 0103 0103, 0104 0104, 0107 0107 and
    // three more 0103 pairs give "030407030303". For other ids the list leaves no mark on the
    // name.
    for (const Case &c : cases)
        EXPECT_EQ(CMisMapKey(c.id, c.list).GetFileName(c.ext), c.name);
}

TEST(MisMapKey, FileNameOfDualPointKeyNeedsDualPointTypesInWordsZeroToEleven)
{
    // The first list leaves word 11, the last one needed, at 0. The third has 0003 as word 2: its
    // low byte matches 0103, so looking at low bytes alone would miss it.
    for (const std::string &list : {List("0103", 11, 5), std::string(), List("0103", 2, 0) + "0003" + List("0103", 9, 4)}) {
        try {
            CMisMapKey(0x217, list).GetFileName(true);
            ADD_FAILURE() << list;
        } catch (const CHSStatusError &e) {
            EXPECT_EQ(e.code, MIS_END_OF_DATA);
        }
    }
}

} // namespace

namespace {

class MisMapKeyFiles : public MisTest {};

TEST_F(MisMapKeyFiles, LoadModuleReadsTheKeysFileOrTakesTheGivenModule)
{
    std::string lib = UseInstallFolder();
    CMisMapKey key(0x0155, "");
    EXPECT_EQ(key.LoadModule(), MIS_FILE_ERROR); // no 0155.mis yet
    ASSERT_EQ(key.SaveMisFile(ReadFile(FixturePath("vx1104.mis"))), 0u);
    EXPECT_EQ(ReadFile(lib + "0155.mis"), ReadFile(FixturePath("vx1104.mis")));
    ASSERT_EQ(key.LoadModule(), 0u);
    ASSERT_NE(g_ModuleMap.Lookup(key), nullptr);
    EXPECT_EQ(g_ModuleMap.Lookup(key)->GetName(), "VX-1104");

    // This replaces the good file on disk with an unreadable one, which also matters for the later
    // step with a given module.
    ASSERT_EQ(key.SaveMisFile(ReadFile(FixturePath("bad_version02.mis"))), 0u);
    EXPECT_EQ(key.LoadModule(), MIS_FORMAT_ERROR);
    EXPECT_EQ(g_ModuleMap.Lookup(key)->GetName(), "VX-1104"); // the entry stays

    auto given = std::make_shared<CModule>();
    ASSERT_EQ(given->Open(FixturePath("vx4216.mis"), MIS_SOURCE_FILE), 0u);
    ASSERT_EQ(given->Close({}, MIS_SOURCE_FILE), 0u);
    // The file on disk is still the bad one, so success shows that a given module is entered
    // without reading it. The entry is the same object, filed under this key even though its own
    // type id differs.
    ASSERT_EQ(key.LoadModule(given), 0u);
    EXPECT_EQ(g_ModuleMap.Lookup(key), given);

    EXPECT_EQ(CMisMapKey(0x217, "").LoadModule(), MIS_END_OF_DATA); // no file name
}

} // namespace
