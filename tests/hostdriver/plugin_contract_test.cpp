// The plug-in as the host loads it: class information, members, set-up and
// release, the string look-up, the alias import at set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "alias_fixture.h"
#include "dynamic_symbols.h"
#include "scratch_dir.h"
#include "sup_host.h"

using namespace vxsup;

namespace {

// The sets are compared whole, so an additional exported symbol fails the test just as a missing
// one does.
TEST(PluginLibraries, ExportExactlyTheirInterfaces)
{
    const std::set<std::string> plugin = {
        "GetOstrelClassInfo", "LoadClass",  "FreeClass",      "CreateBlock",        "ReviseBlock",
        "CreateVarnxProc",    "Deserialize", "NotifyRestoreState", "ValidateParams", "Initialize",
        "EnumerateMembers",   "ValidateMember", "UpdateMemberStatus", "ReceiveDatagram", "CommPortFunc",
        "FreeBlock",          "VarnxLoadString"};
    // A set drops duplicates silently. The count catches a name listed twice above.
    ASSERT_EQ(plugin.size(), 17u);
    EXPECT_EQ(DynamicSymbols(VXSUP_PLUGIN_FILE), plugin);
    EXPECT_EQ(DynamicSymbols(std::string(VX_LIB_DIR) + "/libosworks.so"),
              (std::set<std::string>{"OsworksOrdinal", "OsworksSetResolver"}));

    // The plug-in needs the host's library and none of the server's.
    std::string needed;
    // The dynamic section names the libraries the loader must bring in. If the command cannot be
    // started, the text stays empty and the check for libosworks.so fails, so the negative check
    // after it cannot pass unnoticed on no data.
    FILE *p = popen(("readelf -d " + std::string(VXSUP_PLUGIN_FILE)).c_str(), "r");
    for (char line[512]; p && fgets(line, sizeof line, p);)
        needed += line;
    if (p)
        pclose(p);
    EXPECT_NE(needed.find("[libosworks.so]"), std::string::npos);
    EXPECT_EQ(needed.find("libvarnex"), std::string::npos);
}

// Each test gets its own host with the plug-in loaded. A failed load ends the test in SetUp,
// before its body runs.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Load()) << host.Error(); }
    const VarnxExports &X() { return host.Plugin(); }

    CSupHost host;
};

TEST_F(PluginTest, ClassInfoFollowsTheEdition)
{
    // Both editions are asked within one load, so the flag has to follow the host's current
    // edition and cannot be kept from the first call.
    for (auto [edition, flag] : {std::pair{6, 1}, std::pair{7, 0}}) {
        host.edition = edition;
        int32_t f = -1;
        void *info = nullptr;
        EXPECT_EQ(X().GetOstrelClassInfo(&f, &info), 0x1A2B3C4Du);
        EXPECT_EQ(f, flag) << "edition " << edition;
        ASSERT_NE(info, nullptr);
        const auto *bytes = static_cast<const uint8_t *>(info);
        // The 68 bytes start with their own size as a little-endian number, followed by the name.
        // Elements without an initializer are zero, so the comparison also requires zero padding.
        uint8_t expected[68] = {68, 0, 0, 0, 'V', 'a', 'r', 'n', 'e', 'x'};
        const uint16_t numbers[4] = {6, 48, 6, 48};
        // Four 16-bit numbers begin at offset 36; copying them keeps the machine's byte order.
        std::memcpy(expected + 36, numbers, sizeof numbers);
        EXPECT_EQ(std::memcmp(bytes, expected, 68), 0);
    }
}

// The services are bound once per load, so the check runs in a process of
// its own (the thread-safe style starts the test program afresh).
TEST(PluginBinding, AMissingServiceFailsTheExport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The service is withheld before Load, ahead of any binding. The child reports through its
    // exit code alone: 0 needs a successful load, both exports answering 0 and the flag still at
    // -1.
    EXPECT_EXIT(
        {
            CSupHost host;
            host.withheld.insert(varnx::ord::kFreeTimer);
            int32_t flag = -1;
            void *info = nullptr;
            const bool failed = host.Load() && host.Plugin().GetOstrelClassInfo(&flag, &info) == 0 &&
                                host.Plugin().LoadClass(nullptr) == 0 && flag == -1;
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginTest, EnumeratesTheEightListedMembersInOrder)
{
    const std::pair<const char *, uint32_t> expected[] = {
        {"DI000.00 - DI255.15", 0x00340002}, {"DO000.00 - DO255.15", 0x003C0002},
        {"AI000.00 - AI255.15", 0x00340004}, {"AO000.00 - AO255.15", 0x003C0004},
        {"Update", 0x00040002},              {"CommFail", 0x00040002},
        {"Poll", 0x00080002},                {"PollRate", 0x00080004},
    };
    // The cursor carries the position from call to call. It starts at 0, and the plug-in advances
    // it through the pointer.
    int32_t cursor = 0;
    for (const auto &[text, type] : expected) {
        char buffer[64];
        EXPECT_EQ(X().EnumerateMembers(nullptr, &cursor, buffer, sizeof buffer), type);
        EXPECT_STREQ(buffer, text);
    }
    char buffer[8] = "xxxxxxx";
    // After the eighth member the type is 0, which tells the host to stop.
    EXPECT_EQ(X().EnumerateMembers(nullptr, &cursor, buffer, sizeof buffer), 0u);

    // A short buffer keeps what fits; a length of 0 writes nothing.
    cursor = 0;
    // A length of 3 holds two characters and the null. The full type is returned even though the
    // text is cut.
    EXPECT_EQ(X().EnumerateMembers(nullptr, &cursor, buffer, 3), 0x00340002u);
    EXPECT_STREQ(buffer, "DI");
    std::memcpy(buffer, "zzzzzzz", 8);
    // With no room for text the call still returns the second member's type, so the cursor had
    // advanced past the first one despite its shortened text.
    EXPECT_EQ(X().EnumerateMembers(nullptr, &cursor, buffer, 0), 0x003C0002u);
    EXPECT_STREQ(buffer, "zzzzzzz");
}

// The id holds the address in its top byte, the channel or mask in the middle 16 bits and a small
// number in the lowest byte. AI003.05 gives 03, 0005 and 01, and MDO012.00F0 gives 0C, 00F0 and
// 01. Addresses are decimal and need no leading zeros, as DI7.3 shows, while the mask is
// hexadecimal. The type FFFF means the name is no member.
TEST_F(PluginTest, ValidatesMemberNames)
{
    struct Case {
        std::string name;
        uint32_t type, id, code;
    } cases[] = {
        {"AI003.05", 0x00340004, 0x03000501, 1},
        {"MDO012.00F0", 0x003C0004, 0x0C00F001, 6},
        {"DI7.3", 0x00340002, 0x07000300, 4},
        {"Update", 0x00040002, 0, 20},
        {"AI003.16", 0xFFFF, 0, 0},
        {"AI256.01", 0xFFFF, 0, 0},
        {"AI003", 0xFFFF, 0, 0},
        {"MDI003.1FFFF", 0xFFFF, 0, 0},
        {"ai003.01", 0xFFFF, 0, 0},
        {"DI300.01", 0xFFFF, 0, 0},
        {"DO003.16", 0xFFFF, 0, 0},
        {"AI003.1A", 0xFFFF, 0, 0},
        {"AI99999999999999999999.01", 0xFFFF, 0, 0},
        {"AI003.0" + std::string(57, '0'), 0xFFFF, 0, 0}, // 64 characters
        {"", 0xFFFF, 0, 0},
    };
    for (const auto &c : cases) {
        // Filled with values that no accepted name yields, so an output left unwritten shows up as
        // a mismatch.
        uint32_t out[2] = {0xAAAA, 0xBBBB};
        EXPECT_EQ(X().ValidateMember(nullptr, c.name.c_str(), out), c.type) << c.name;
        if (c.type != 0xFFFF) {
            EXPECT_EQ(out[0], c.id) << c.name;
            EXPECT_EQ(out[1], c.code) << c.name;
        }
    }
    uint32_t out[2];
    // A null name is refused like an unknown one.
    EXPECT_EQ(X().ValidateMember(nullptr, nullptr, out), 0xFFFFu);
}

TEST_F(PluginTest, StringLookUpStandsInForTheResources)
{
    char buffer[256];
    EXPECT_EQ(X().VarnxLoadString(10000, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Drivers");
    EXPECT_GT(X().VarnxLoadString(10100, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Communicate with Korvalen' Varnex Modular Distributed I/O system via RS-232 or RS-422 "
                         "serial communications.");
    // The result counts the characters copied without the null: a buffer of 4 takes "Dri" and
    // returns 3. An unknown number returns 0.
    EXPECT_EQ(X().VarnxLoadString(10000, buffer, 4), 3);
    EXPECT_STREQ(buffer, "Dri");
    EXPECT_EQ(X().VarnxLoadString(1, buffer, sizeof buffer), 0);
}

// Takes one block through the calls in the host's order: LoadClass, Deserialize, Initialize,
// FreeBlock, FreeClass. The heap balance at the end shows that whatever the plug-in took on the
// way was given back.
TEST_F(PluginTest, SetUpAndReleaseBalanceTheHeap)
{
    SupBlock &b = host.AddBlock("LINE");
    host.SetText(b, 5, "COM2");
    // An odd rate must not reach the port as given: the record below carries 115200.
    host.SetNumber(b, 6, 57601);
    host.SetNumber(b, 4, 100);
    host.SetText(b, 8, "5551234");
    ASSERT_EQ(X().LoadClass(nullptr), 1);
    EXPECT_EQ(host.areas.count("comm"), 1u);
    ASSERT_EQ(X().Deserialize(&b, nullptr), 1);
    EXPECT_TRUE(host.Journaled("357 setUp LINE 0 9999"));
    ASSERT_EQ(host.openedPorts.size(), 1u);
    // The port's record as the plug-in filled it. The casts hand EXPECT_EQ copies of the numbers,
    // since it takes its arguments by reference.
    const varnx::PortRecord &r = host.openedPorts[0]->record;
    EXPECT_EQ(uint32_t(r.size), 135u);
    EXPECT_EQ(uint32_t(r.baud), 115200u);
    EXPECT_EQ(uint32_t(r.timeoutMs), 250u);
    EXPECT_EQ(r.b8, 8);
    EXPECT_EQ(uint32_t(r.n306a), 306u);
    EXPECT_EQ(uint32_t(r.n306b), 306u);
    EXPECT_STREQ(r.phone, "5551234");
    // The port is given the plug-in's own exported CommPortFunc to call back.
    EXPECT_EQ(reinterpret_cast<void *>(r.callback), reinterpret_cast<void *>(X().CommPortFunc));

    ASSERT_EQ(X().Initialize(&b), 1);
    // Initialize posts two values in a fixed order: CommFail, code 21, as 0, and then Update, code
    // 20.
    ASSERT_EQ(b.posted.size(), 2u);
    EXPECT_EQ(b.posted[0].memberCode, 21u);
    EXPECT_EQ(b.posted[0].value.logical, 0);
    EXPECT_EQ(b.posted[1].memberCode, 20u);
    EXPECT_TRUE(host.UseMember(b, "AI003.05"));

    EXPECT_EQ(X().FreeBlock(&b), 1);
    // Releasing the block clears its status and driver state and closes its port. The cleared
    // state goes with the calls below, which still answer 1.
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.driverState, nullptr);
    EXPECT_FALSE(host.openedPorts[0]->open);
    // Calls for a freed block are ignored.
    EXPECT_EQ(X().UpdateMemberStatus(&b, 0x20, nullptr, 20), 1);
    EXPECT_EQ(X().Initialize(&b), 1);
    // Still the two values from the first Initialize, so the second call posted nothing.
    EXPECT_EQ(b.posted.size(), 2u);
    EXPECT_EQ(X().FreeClass(nullptr), 1);
    EXPECT_EQ(host.areas.count("comm"), 0u);
    EXPECT_EQ(host.HeapBalance(), 0u);
}

// Covers the answer when there is no screen to show the dialog on: 0, the same as Cancel, with no
// parameter stored.
TEST_F(PluginTest, WithoutADisplayTheBlockDialogAnswersCancel)
{
    // All three variables have to go. An offscreen platform left in QT_QPA_PLATFORM would be
    // enough for a dialog without a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    SupBlock &b = host.AddBlock("");
    EXPECT_EQ(X().CreateBlock(&b, nullptr), 0);
    EXPECT_EQ(X().ReviseBlock(&b, &b), 0);
    EXPECT_TRUE(b.params.empty());
}

// Two loads need two releases: the area survives the first FreeClass and goes with the second.
TEST_F(PluginTest, TheAlarmAreaFollowsTheLoadCount)
{
    X().LoadClass(nullptr);
    X().LoadClass(nullptr);
    X().FreeClass(nullptr);
    EXPECT_EQ(host.areas.count("comm"), 1u);
    X().FreeClass(nullptr);
    EXPECT_EQ(host.areas.count("comm"), 0u);
}

// Prepares a block whose set-up imports aliases: parameter 5 is the port to match, 9 the file and
// 10 the request to import. The file is not written here, so each test decides what the import
// finds.
class ImportAtSetUp : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        host.profileFile = dir.Path("profile.ini");
        path = dir.Path("plant.hsq");
        block = &host.AddBlock("LINE");
        host.SetText(*block, 5, "COM2");
        host.SetText(*block, 9, path);
        // The request is a number that the import changes: it is 0 after success and remains 1
        // after a failure.
        host.SetNumber(*block, 10, 1);
    }

    ScratchDir dir{"sup"};
    std::string path;
    SupBlock *block = nullptr;
};

TEST_F(ImportAtSetUp, AliasesAreRegisteredAndKeptUntilTheHostFreesThem)
{
    // The mask picks the member: 0020 is bit 5, so Level becomes AI003.05, while 00F0 has several
    // bits and becomes the multi-bit MDO012.00F0. The blank in "Tank 1" turns into an underscore
    // in the alias.
    ASSERT_TRUE(vxtest::WriteConfiguration(
        path, {{"Serial1", "COM2",
                {{"Tank 1", "3", "VX-AI8", 2, {{"Level", "0020", 10, 0}, {"Idle", "0001", 0, 0}}},
                 {"Pumps", "12", "VX-DO16", 0, {{"Group", "00F0"}, {"Cmd", "0001", 0, 0, 6}}}}},
               {"Serial0", "COM1", {{"Other", "4", "VX-DI16", 0, {{"Sw", "0001"}}}}}}));
    X().LoadClass(nullptr);
    ASSERT_EQ(X().Deserialize(block, nullptr), 1);
    EXPECT_TRUE(host.Journaled(
        "222 registerAlias LINE 'Tank_1.Level' AI003.05 flags=0x3C0 record=0x810 min=0 max=10 slope=0.000152590219"
        " offset=0 -> 1"));
    // Equal limits of 0 leave no range to scale over, so the slope is 0 and the record flags lack
    // the 800 that Level has.
    EXPECT_TRUE(host.Journaled("'Tank_1.Idle' AI003.00 flags=0x3C0 record=0x10 min=0 max=0 slope=0 offset=0"));
    EXPECT_TRUE(host.Journaled("'Pumps.Group' MDO012.00F0 flags=0x0 record=0x0 -> 1"));
    // Cmd, written with 6 as its last field, is passed over without ending the import.
    EXPECT_FALSE(host.Journaled("Pumps.Cmd"));
    // This module is on COM1, and the block is on COM2.
    EXPECT_FALSE(host.Journaled("Other"));
    ASSERT_EQ(host.aliases.size(), 3u);
    // Siblings come in the storage's order: shorter names first.
    EXPECT_STREQ(host.aliases[0]->alias, "Pumps.Group");
    // Pumps has five letters and "Tank 1" six characters, so Pumps comes first. Within the tank
    // Idle precedes Level for the same reason, which puts Level at index 2.
    ASSERT_STREQ(host.aliases[2]->alias, "Tank_1.Level");
    ASSERT_NE(host.aliases[2]->scaling, nullptr);
    // The journal prints a rounded slope, so the exact value, the range of 10 over the raw maximum
    // of 65535, is checked on the record.
    EXPECT_DOUBLE_EQ(host.aliases[2]->scaling->slope, 10.0 / 65535.0);
    EXPECT_EQ(host.aliases[2]->scaling->rawMaximum, 65535.0);
    // The cleared request keeps the next set-up from importing again, and the path used is
    // remembered in the host's profile.
    EXPECT_EQ(host.Number(*block, 10), 0.0);
    EXPECT_EQ(host.Profile("HSQConfigFile", "Path"), path);
    EXPECT_TRUE(host.alarms.empty());

    // The file is not held after set-up.
    CDataStore other;
    EXPECT_EQ(other.Open(path.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting), 0);
    other.Close();

    X().FreeBlock(block);
    X().FreeClass(nullptr);
    // The registered aliases outlive the block and the class. Their memory counts until the host
    // frees them, so the balance is 0 only after this call.
    host.FreeAliases();
    EXPECT_EQ(host.HeapBalance(), 0u);
}

TEST_F(ImportAtSetUp, AnAliasThatIsAMemberNameEndsTheImportWithTheAlarm)
{
    // Device AI003 with item 05 would make the alias AI003.05, which is itself a valid member
    // name. The names are chosen by length: A comes before it and is registered, and Zzzzzz comes
    // after it and is never reached.
    ASSERT_TRUE(vxtest::WriteConfiguration(
        path, {{"Serial1", "COM2", {{"A", "3", "VX-AI8", 0, {{"B", "0001"}}}, {"AI003", "3", "VX-AI8", 0, {{"05", "0001"}}},
                                    {"Zzzzzz", "3", "VX-AI8", 0, {{"Y", "0004"}}}}}}));
    // Parameter 1 sets the alarm's priority, as the check for 5 below shows.
    host.SetNumber(*block, 1, 5);
    X().LoadClass(nullptr);
    // Set-up answers 1 even though the import fails: the failure is reported by the alarm only.
    ASSERT_EQ(X().Deserialize(block, nullptr), 1);
    // An alias registered before the failure stays registered; nothing is rolled back.
    ASSERT_EQ(host.aliases.size(), 1u);
    EXPECT_STREQ(host.aliases[0]->alias, "A.B");
    EXPECT_FALSE(host.Journaled("Zzzzzz.Y"));
    ASSERT_EQ(host.alarms.size(), 1u);
    EXPECT_EQ(host.alarms[0]->priority, 5);
    EXPECT_EQ(host.alarms[0]->text, "Error loading HSQ configuration file");
    // The request stays set and the path is not recorded, so a later set-up can try again.
    EXPECT_EQ(host.Number(*block, 10), 1.0);
    EXPECT_FALSE(host.Profile("HSQConfigFile", "Path"));
    X().FreeBlock(block);
    X().FreeClass(nullptr);
    host.FreeAliases();
    EXPECT_EQ(host.HeapBalance(), 0u);
}

// Finding nothing for the block's port counts as a completed import: there are no aliases, but the
// request is cleared as after a full one.
TEST_F(ImportAtSetUp, AResourceOnAnotherPortGivesNothingAndSucceeds)
{
    ASSERT_TRUE(vxtest::WriteConfiguration(path, {{"Serial0", "COM1", {{"D", "3", "VX-AI8", 0, {{"I", "0001"}}}}}}));
    ASSERT_EQ(X().Deserialize(block, nullptr), 1);
    EXPECT_TRUE(host.aliases.empty());
    EXPECT_EQ(host.Number(*block, 10), 0.0);
    X().FreeBlock(block);
    EXPECT_EQ(host.HeapBalance(), 0u);
}

TEST_F(ImportAtSetUp, AMissingFileRaisesTheAlarmAndIsTriedAgainNextTime)
{
    // No file was written for this test. Set-up still succeeds, and the block can be used without
    // its aliases.
    ASSERT_EQ(X().Deserialize(block, nullptr), 1);
    ASSERT_EQ(host.alarms.size(), 1u);
    // Parameter 1 was not set here, and the alarm comes with priority 8.
    EXPECT_EQ(host.alarms[0]->priority, 8);
    EXPECT_EQ(host.Number(*block, 10), 1.0);
    X().FreeBlock(block);
    EXPECT_EQ(host.HeapBalance(), 0u);
}

} // namespace
