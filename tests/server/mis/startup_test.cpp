/*
 * Runs the loading of module and channel information from start to unload, with the lists of files
 * set up as values under two keys. LoadModuleInformation fills the global module map and the
 * channel information, and UnloadModuleInformation empties both, so a test that loads repeatedly
 * must unload in between. Modules are looked up by type id together with a channel type list,
 * which is empty for the ordinary modules here.
 */
#include <gtest/gtest.h>

#include "mis/cis.h"
#include "mis/modulemap.h"
#include "mis/startup.h"
#include "mis_test_support.h"
#include "strings/server_strings.h"

namespace {

class Startup : public MisTest {};

TEST_F(Startup, LoadsEveryReadableFileThenTheChannelInformation)
{
    SetValue(kMisKey, "vx3108", FixturePath("vx3108.mis"));
    SetValue(kMisKey, "bad_truncated", FixturePath("bad_truncated.mis"));
    SetValue(kMisKey, "vx2400", FixturePath("vx2400.mis"));
    SetValue(kCisKey, "0103", FixturePath("0103.cis"));

    LoadModuleInformation();

    EXPECT_EQ(g_ModuleMap.GetCount(), 2u);
    EXPECT_NE(g_ModuleMap.Lookup(CMisMapKey(0x0181, "")), nullptr);
    EXPECT_NE(g_ModuleMap.Lookup(CMisMapKey(0x0140, "")), nullptr);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The damaged file costs one message, its path followed by string 33501, and does not stop the
    // file listed after it from loading.
    EXPECT_EQ(messages[0].text, FixturePath("bad_truncated.mis") + std::string(ServerStrings().Text(33501)));
    EXPECT_TRUE(CCis::GetCisText(0x103));

    EXPECT_EQ(UnloadModuleInformation(), 0u);
    EXPECT_TRUE(g_ModuleMap.IsEmpty());
    EXPECT_EQ(CCis::GetCisCount(), 0u);
}

TEST_F(Startup, DualPointFilesEnterUnderTheirChannelTypeList)
{
    SetValue(kMisKey, "0217_030303030303", FixturePath("0217_030303030303.mis"));
    SetValue(kMisKey, "vxqb30", FixturePath("vxqb30.mis"));
    LoadModuleInformation();
    EXPECT_EQ(g_ModuleMap.GetCount(), 2u);
    // Sixteen types of four digits each, of which the last four are zero. Two files under one type
    // id can coexist only because this list is part of the key.
    const std::string mixed = "0103010301030103010401040104010401070107010701070000000000000000";
    ModulePtr m = g_ModuleMap.Lookup(CMisMapKey(0x217, mixed));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetChannelTypeList(), mixed);
}

TEST_F(Startup, ChannelInformationOnlyWhenTheListExistedWithValues)
{
    SetValue(kCisKey, "0103", FixturePath("0103.cis"));
    // The key is created now: nothing is loaded.
    LoadModuleInformation();
    EXPECT_EQ(CCis::GetCisCount(), 0u);
    EXPECT_EQ(Values(kMisKey).size(), 0u);
    ASSERT_EQ(UnloadModuleInformation(), 0u);

    // The key exists but is empty: still nothing.
    LoadModuleInformation();
    EXPECT_EQ(CCis::GetCisCount(), 0u);
    EXPECT_TRUE(g_ModuleMap.IsEmpty());
    ASSERT_EQ(UnloadModuleInformation(), 0u);

    // A listed file that cannot be opened is skipped, and the values were all read.
    SetValue(kMisKey, "gone", Scratch() + "/gone.mis");
    LoadModuleInformation();
    EXPECT_TRUE(g_ModuleMap.IsEmpty());
    // One listed value is enough for the channel information to load, even though its file yields
    // no module and no message.
    EXPECT_EQ(CCis::GetCisCount(), 1u);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
