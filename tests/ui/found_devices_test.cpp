// The found tree of a search, built from module lists with the serial
// configurator on the simulator: the list's bounds, the devices and items
// with their records, and module types read from the module itself.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <common/record_tables.h>

#include "configurators/create_configurator.h"
#include "dialogmodels/found_devices.h"
#include "mis/mapkey.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "misdesc.h"
#include "serial_search_fixture.h"

using namespace vx::ui;

namespace {

// Checks how a module list becomes a tree of devices and items, one layer at a time.
// ParseModuleList is tried on plain strings, and the item builders on a module made from a
// description in memory. AddFoundModules then runs against the simulator, where it reads the
// settings of each listed module and adds a device with its items under comm node 0. For those
// tests Start comes first, then Prepare, then Add. The last tests cover a type that is not yet
// known, whose information has to be read from the module.
constexpr DWORD kIdentifyError = 33160;

// A list is a count of two hexadecimal digits, then four digits for each position from the network
// address up. "030110FFFF0181tail" at 20 gives 0110 at 20, nothing at 21 and 0181 at 22; what
// follows the counted fields is ignored. The address limit applies to modules, not to empty
// positions: 0B is eleven fields, so from 240 the last is at 250, where FFFF passes and 0181 is
// refused.
TEST(ModuleList, IsReadWithinItsLengthAndTheDeviceLayersBounds)
{
    const struct {
        const char *reply;
        int network;
        bool ethernet;
        DWORD status;
        std::vector<std::pair<int, WORD>> positions;
    } cases[] = {
        {"00", 0, false, 0, {}},
        {"020110FFFF", 0, false, 0, {{0, 0x0110}}},
        {"030110FFFF0181tail", 20, false, 0, {{20, 0x0110}, {22, 0x0181}}},
        {"03011001", 0, false, kIdentifyError, {}},   // fewer fields than the count
        {"0", 0, false, kIdentifyError, {}},
        {"", 0, false, kIdentifyError, {}},
        {"G10110", 0, false, kIdentifyError, {}},     // the count is not hexadecimal
        {"0101X0", 0, false, kIdentifyError, {}},     // nor the id
        // Serial addresses above 249 are refused by the device layer.
        {"0B0110FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 240, false, 0, {{240, 0x0110}}},
        {"0B0110FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0181", 240, false, kIdentifyError, {}},
        // Ethernet positions go up to 15.
        {"100400FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0181", 0, true, 0,
         {{0, 0x0400}, {15, 0x0181}}},
        {"110400FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0181", 0, true, kIdentifyError, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        std::vector<FoundPosition> out;
        EXPECT_EQ(ParseModuleList(c.reply, c.network, c.ethernet, out), c.status);
        // On failure the status is the whole result; what the output vector then holds is left
        // open.
        if (c.status == 0) {
            std::vector<std::pair<int, WORD>> got;
            for (const FoundPosition &p : out)
                got.emplace_back(p.address, p.typeId);
            EXPECT_EQ(got, c.positions);
        }
    }
}

// A count output beside a count input, with two ranges each.
constexpr const char *kCountsDesc = R"([module]
kind = io
type_id = 0x01C1
name = VX-CNT2
slots = 2
[channel]
type = 0x0081
count = 1
kind = 5
width = 16
[range]
id = 1
blocks = 1
encoding = 1
min = 0
max = 65535
[range]
id = 2
blocks = 1
encoding = 3
min = 0
max = 255
[channel]
type = 0x0082
count = 1
kind = 5
width = 16
[range]
id = 1
blocks = 1
encoding = 1
min = 0
max = 65535
)";

// Encodes the description and opens the result as text, so a test can have a module of any shape
// without a file. The check is an EXPECT because an ASSERT cannot be used in a function that
// returns a value.
std::unique_ptr<CModule> ModuleOf(const char *description)
{
    const std::string text = misgen::Encode(misgen::ParseDescription(description, "", "test"));
    auto module = std::make_unique<CModule>();
    EXPECT_EQ(module->Open(text, MIS_SOURCE_TEXT), 0u);
    return module;
}

TEST(FoundItems, CountOutputsAreCountsAndUnnamedRangesTakeTheDefault)
{
    const auto module = ModuleOf(kCountsDesc);
    // Channel 1 sets range 2, channel 0 range 9, which the channel lacks.
    const struct {
        // The table starts with a channel mask, followed by a group for each channel, highest
        // first. "000300001020000109" is mask 0003, then 0000102 for channel 1 and 0000109 for
        // channel 0, with the range as the last digit.
        int point;
        const char *table;
        double max;
        const char *unit;
    } cases[] = {
        {0, "", 65535.0, "Counts"},
        {0, "000300001020000109", 65535.0, "Counts"},
        {1, "000300001020000109", 65535.0, "Counts"}, // the second channel has only range 1
        {0, "0001000010 2", 65535.0, "Counts"},       // a table the holder refuses
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const RecordPtr item = BuildChannelItemRecord(*module, c.point, c.table, "VX-CNT2");
        // A 16-bit count up to 65535 needs the unsigned type; a signed one would end at 32767.
        EXPECT_EQ(Integer(item.get(), kItemClientDataType), VT_UI2);
        EXPECT_EQ(Integer(item.get(), kItemCanonicalDataType), VT_UI2);
        EXPECT_EQ(Integer(item.get(), kItemAccessRights), 2);
        EXPECT_EQ(Real(item.get(), kItemMaxRange), c.max);
        EXPECT_EQ(Text(item.get(), kItemUnit), c.unit);
    }
    // Mask 0001 and the group 0000102 select range 2, which channel 0 does have, so its maximum of
    // 255 replaces the default of 65535.
    const RecordPtr set = BuildChannelItemRecord(*module, 0, "00010000102", "VX-CNT2");
    EXPECT_EQ(Real(set.get(), kItemMaxRange), 255.0) << "a range the table names";

    // Both channels are counts, so they can share one item: two values, with the mask 0003 made of
    // bits 0 and 1.
    const RecordPtr all = BuildAllItemRecord(*module, "VX-CNT2");
    ASSERT_TRUE(all);
    EXPECT_EQ(Integer(all.get(), kItemClientDataType), VT_UI2);
    EXPECT_EQ(Integer(all.get(), kItemCount), 2);
    EXPECT_EQ(Text(all.get(), kItemAddress), "0003");
}

class FoundDevices : public SerialSearch {
protected:
    static void SetUpTestSuite() { UseModuleInformation({"vx2100", "vx3108", "vx4216", "vx5412"}); }

    // The tree is attached to the address of this variable, so the array it builds turns up here.
    // TearDown frees it.
    SAFEARRAY *array = nullptr;
    CDNH tree;
    std::unique_ptr<CVXConfigurator> configurator;

    // The search's tree with node 0, and the configurator of "serial".
    void Prepare()
    {
        // Node 0 has to exist before modules are added, since the devices go under it. Prepare
        // runs after Start because its configurator works through the "serial" resource that Start
        // opens.
        ASSERT_EQ(tree.Attach(&array), 0u);
        Record comm = SerialCommRecord("COM5");
        ASSERT_EQ(tree.SetComm(0, "VX Res", comm.Get()), 0u);
        configurator = CreateConfigurator("serial");
    }
    DWORD Add(const std::string &reply, int network, int &count)
    {
        FoundTreeSink sink{tree, *configurator, "VX Res", false};
        return AddFoundModules(sink, reply, network, count);
    }
    void TearDown() override
    {
        // Released before the base class takes down the server connection it works through.
        configurator.reset();
        DestroyRecord(array);
        SerialSearch::TearDown();
    }
};

TEST_F(FoundDevices, EachModuleBecomesADeviceWithItsSettingsAndItems)
{
    Start({{1, "vx3108"}, {2, "vx5412"}, {3, "vx4216"}});
    Prepare();
    std::string list;
    ASSERT_EQ(configurator->ReadModuleList(0, list), 0u);
    // Drops the frame that read the list, so the log begins with what Add itself sends.
    sim->Log().Clear();
    int count = 0;
    ASSERT_EQ(Add(list, 0, count), 0u);
    // The network module at position 0 counts as well, so three I/O modules give four.
    EXPECT_EQ(count, 4);
    const std::vector<std::string> frames = Received();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 4),
              (std::vector<std::string>{">00!UD6\r", ">00!mEE\r", ">00!YDA\r",
                                        ">01!E00FF000310003100031000310003100031000310003153\r"}));

    const std::vector<FoundDevice> found = ReadFoundTree(&array);
    ASSERT_EQ(found.size(), 4u);
    const struct {
        const char *name;
        long canAdd;
        const char *address;
        long typeId;
    } devices[] = {{"VX-2100", 0, "0", 0x110}, {"VX-3108", 1, "1", 0x181}, {"VX-5412", 1, "2", 0x1A5},
                   {"VX-4216", 1, "3", 0x192}};
    // Devices come in the order of their positions, so the index serves both tables.
    for (size_t j = 0; j < found.size(); ++j) {
        SCOPED_TRACE(devices[j].name);
        SAFEARRAY *r = found[j].record.get();
        EXPECT_EQ(found[j].name, devices[j].name);
        EXPECT_EQ(CRecordReader(r).Count(), 18) << "built fresh for each device";
        EXPECT_EQ(Integer(r, kDeviceVersion), 1);
        // Compared as truth values, because a true VARIANT_BOOL is -1 and not 1.
        EXPECT_EQ(Integer(r, kDeviceCanAddIOPoints) != 0, devices[j].canAdd != 0);
        EXPECT_EQ(Real(r, kDeviceAdviseRate), 100.0);
        EXPECT_EQ(Integer(r, kDeviceTimeOut), 100);
        EXPECT_EQ(Integer(r, kDeviceRetryCount), 1);
        EXPECT_EQ(Text(r, kDeviceAddress), devices[j].address);
        EXPECT_EQ(Text(r, kDeviceType), devices[j].name);
        EXPECT_EQ(Text(r, kDeviceCommResource), "VX Res");
        EXPECT_EQ(TailInteger(r, kDeviceModuleTypeId), devices[j].typeId);
        // Compare the unknown type further down, where the list read from the module does go into
        // the record.
        EXPECT_EQ(TailText(r, kDeviceChannelTypeList), "") << "known modules carry no channel-type list";
        EXPECT_EQ(TailInteger(r, kDevicePowerupWatchdogDelay), 0);
    }
    EXPECT_TRUE(found[0].items.empty());
    EXPECT_EQ(TailInteger(found[0].record.get(), kDeviceStartupConfig), 1) << "the factory flag as read";
    EXPECT_NE(TailText(found[0].record.get(), kDeviceWatchdogSettings), "") << "the network module's watchdog";
    EXPECT_NE(TailText(found[1].record.get(), kDeviceConfigurationTable), "");
    EXPECT_EQ(TailText(found[1].record.get(), kDeviceWatchdogSettings), "") << "an input module has no watchdog";

    // Eight analog inputs: a channel each, and "All".
    const FoundDevice &analog = found[1];
    ASSERT_EQ(analog.items.size(), 9u);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        SAFEARRAY *r = analog.items[size_t(p)].record.get();
        char address[16];
        // One bit for each channel, as four hexadecimal digits: channel 0 gives 0001, channel 4
        // gives 0010 and channel 7 gives 0080.
        std::snprintf(address, sizeof address, "%.4X", 1u << p);
        EXPECT_EQ(analog.items[size_t(p)].name, "Channel " + std::to_string(p));
        EXPECT_EQ(Text(r, kItemAddress), address);
        EXPECT_EQ(Integer(r, kItemClientDataType), VT_R4);
        EXPECT_EQ(Integer(r, kItemAccessRights), 0);
        EXPECT_EQ(Real(r, kItemMaxRange), 10.0);
        EXPECT_EQ(Real(r, kItemMinRange), -10.0);
        EXPECT_EQ(Text(r, kItemUnit), "Volts");
        EXPECT_EQ(Integer(r, kItemMaxLength), 16);
        EXPECT_EQ(Text(r, kItemDevice), "VX-3108");
        EXPECT_EQ(TailInteger(r, kItemType), 2);
    }
    SAFEARRAY *all = analog.items[8].record.get();
    EXPECT_EQ(analog.items[8].name, "All");
    // The channel masks 0001 to 0080 combined. The item covers eight separate values, so its count
    // is 8.
    EXPECT_EQ(Text(all, kItemAddress), "00FF");
    EXPECT_EQ(Integer(all, kItemCount), 8);
    // Each channel has its own range, so "All" carries none: zero limits and no unit, against -10
    // to 10 volts for a single channel.
    EXPECT_EQ(Real(all, kItemMaxRange), 0.0);
    EXPECT_EQ(Real(all, kItemMinRange), 0.0);
    EXPECT_EQ(Text(all, kItemUnit), "");

    // Mixed kinds: no "All".
    EXPECT_EQ(found[2].items.size(), 8u);
    EXPECT_EQ(found[2].items.back().name, "Channel 7");

    // Sixteen discrete outputs: "All" is one word of them.
    const FoundDevice &discrete = found[3];
    ASSERT_EQ(discrete.items.size(), 17u);
    SAFEARRAY *channel = discrete.items[0].record.get();
    EXPECT_EQ(Integer(channel, kItemClientDataType), VT_BOOL);
    EXPECT_EQ(Integer(channel, kItemAccessRights), 2);
    EXPECT_EQ(Text(channel, kItemUnit), "Boolean Value");
    SAFEARRAY *word = discrete.items[16].record.get();
    EXPECT_EQ(Integer(word, kItemClientDataType), VT_UI2);
    // Sixteen discrete channels fit the sixteen bits of one VT_UI2, so this is a single value,
    // where the analog "All" has one for each channel.
    EXPECT_EQ(Integer(word, kItemCount), 1);
    EXPECT_EQ(Integer(word, kItemAccessRights), 2);
    EXPECT_EQ(Text(word, kItemAddress), "FFFF");
    EXPECT_NE(TailText(discrete.record.get(), kDeviceWatchdogSettings), "") << "outputs have a watchdog";
    ExpectNoTemporaryObjects();
}

TEST_F(FoundDevices, EmptyPositionsAreSkippedAndAFailedReadEndsTheList)
{
    Start({{1, "vx3108"}});
    Prepare();
    int count = 0;
    ASSERT_EQ(Add("020110FFFF", 0, count), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReadFoundTree(&array).size(), 1u);

    // A module that goes silent while its settings are read.
    sim->ArmFault(vxsim::Fault::Silent().At(1).On("!E"));
    sim->ArmFault(vxsim::Fault::Silent().At(1).On("!E"));
    // The list itself is valid and its first module answers. The time-out of the second is passed
    // on as the result of the whole call.
    EXPECT_EQ(Add("0201100181", 0, count), DWORD(HS_TIMEOUT));
    ExpectNoTemporaryObjects();
}

class UnknownModule : public FoundDevices {
protected:
    // Replaces the suite setup of the base fixture: with nothing but the network module's
    // information at hand, type 0x155 is unknown.
    static void SetUpTestSuite() { UseModuleInformation({"vx2100"}); }
};

TEST_F(UnknownModule, IsReadFromTheModuleSavedAndRegistered)
{
    Start({{1, "vx1104"}});
    Prepare();
    // Without this check the test could pass on information that was already in the map, and
    // nothing would have been read from the module.
    ASSERT_EQ(g_ModuleMap.Lookup(CMisMapKey(0x155, "")), nullptr);
    int count = 0;
    ASSERT_EQ(Add("0201100155", 0, count), 0u);

    const ModulePtr module = g_ModuleMap.Lookup(CMisMapKey(0x155, ""));
    ASSERT_NE(module, nullptr);
    // The file is named after the type id in four hexadecimal digits, so 0x155 becomes 0155.mis.
    // XDG_DATA_HOME must be set here, as a path cannot be built from a null pointer.
    const std::filesystem::path file = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "varnex" / "0155.mis";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::ifstream in(file, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    std::string info;
    // Reads the information from the module again, to compare with the saved file byte for byte;
    // hence also the binary mode above.
    ASSERT_EQ(configurator->ReadModuleInfo(1, info), 0u);
    EXPECT_EQ(saved.str(), info);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", 0, KEY_READ, &key), 0);
    // Zeroed, so that a failed query leaves an empty string, which the path comparison below then
    // rejects.
    char value[512] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "0155", nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size), 0);
    RegCloseKey(key);
    EXPECT_EQ(std::filesystem::path(value), file);

    const std::vector<FoundDevice> found = ReadFoundTree(&array);
    ASSERT_EQ(found.size(), 2u);
    // The expected values come from the registered module itself, which ties the device to the
    // information just read.
    EXPECT_EQ(found[1].name, module->GetName());
    EXPECT_EQ(TailText(found[1].record.get(), kDeviceChannelTypeList), module->GetChannelTypeList());
    // One item for each point, and "All" at the end.
    EXPECT_EQ(found[1].items.size(), size_t(module->GetPointCount()) + 1);
}

TEST_F(UnknownModule, AnUnreadableDescriptionFails)
{
    Start({{1, "vx1104"}});
    Prepare();
    // Spoils the reply that carries the module's information. The list still names the type, so
    // the failure comes from reading its description.
    sim->ArmFault(vxsim::Fault::Reply("0123").At(1).On("!C"));
    int count = 0;
    EXPECT_NE(Add("0201100155", 0, count), 0u);
    // A failed read must not leave an entry behind, or the next search would take the type for a
    // known one.
    EXPECT_EQ(g_ModuleMap.Lookup(CMisMapKey(0x155, "")), nullptr);
    ExpectNoTemporaryObjects();
}

} // namespace
