/*
 * Checks CModuleMap as a keyed store of shared module descriptions, using local maps so that
 * g_ModuleMap stays out of play. Entries share ownership with whoever looked them up, which lets a
 * description be replaced while it is in use.
 */
#include <gtest/gtest.h>

#include "mis/modulemap.h"
#include "mis_test_support.h"

namespace {

std::shared_ptr<CModule> Module(const char *file)
{
    auto m = std::make_shared<CModule>();
    EXPECT_EQ(m->Open(ReadFile(FixturePath(file)), MIS_SOURCE_TEXT), 0u);
    return m;
}

TEST(ModuleMap, EntersReplacesAndKeepsReplacedDescriptionsAliveForTheirUsers)
{
    CModuleMap map;
    CMisMapKey key(0x0181, "");
    EXPECT_EQ(map.Lookup(key), nullptr);
    map.SetAt(key, Module("vx3108.mis"));
    // This second owner keeps the old module alive once SetAt drops it from the map.
    ModulePtr held = map.Lookup(key);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetName(), "VX-3108");

    map.SetAt(key, Module("vx4216.mis")); // an equal key replaces the entry
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.Lookup(key)->GetName(), "VX-4216");
    EXPECT_EQ(held->GetName(), "VX-3108"); // still readable by its user

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
}

TEST(ModuleMap, EntriesComeOrderedByTypeIdThenWords)
{
    CModuleMap map;
    map.SetAt(CMisMapKey(0x0217, "01040104"), Module("vx1104.mis"));
    map.SetAt(CMisMapKey(0x0181, ""), Module("vx3108.mis"));
    map.SetAt(CMisMapKey(0x0217, "01030103"), Module("vx1104.mis"));
    map.SetAt(CMisMapKey(0x0110, ""), Module("vx2100.mis"));
    // The insertion order differs from the expected one, so the ordering by id and then by words
    // has to come from Entries().
    auto entries = map.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].first.GetTypeId(), 0x0110u);
    EXPECT_EQ(entries[1].first.GetTypeId(), 0x0181u);
    EXPECT_EQ(entries[2].first.GetWords()[0], 0x0103);
    EXPECT_EQ(entries[3].first.GetWords()[0], 0x0104);
    EXPECT_TRUE(map.RemoveKey(CMisMapKey(0x0181, "")));
    // The second removal returns false because the key is already gone.
    EXPECT_FALSE(map.RemoveKey(CMisMapKey(0x0181, "")));
}

} // namespace
