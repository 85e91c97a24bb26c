// The parts of the channel dialog's command section and item creation that
// stand without the dialog: offered registers, bounds, masks, names, item
// records, the item tree, and one Send on the serial simulator.
#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_tables.h>

#include "../server/serialitems/serial_fixture.h"
#include "core/status.h"
#include "dialogmodels/channel_command_items.h"
#include "dialogmodels/channel_command_section.h"
#include "fake_ui_services.h"
#include "mis/mapkey.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "mis/startup.h"
#include "ui/status_text.h"
#include "misdesc.h"

namespace vx::ui {
namespace {

// Registers by index: 0 unbounded kind 0; 1 bounded kind 0 (never offered);
// 2 bounded kind 2 over indexes 2 and 3; 3 the second byte of 2; 4 bounded
// kind 5 (too wide); 5 to 13 fillers; 14 bounded kind 2 (up to 15); 15
// bounded kind 2 (reaches 16). Attribute 0 bounded kind 3 over 0 to 2.
std::string RegisterDesc()
{
    std::string d = R"([module]
kind = io
type_id = 0x01C1
name = VX-REGS
slots = 1
[channel]
type = 0x0081
count = 1
kind = 4
width = 16
[range]
id = 1
blocks = 1
encoding = 1
min = 0
max = 65535
[attribute]
id = 0
name = Wide
kind = 3
low = 1
high = 255
default = 1
[attribute]
id = 1
name = W1
kind = 1
low = 2
high = 3
default = 2
[attribute]
id = 2
name = W2
kind = 1
low = 0
high = 1
default = 0
)";
    const auto reg = [&](unsigned id, const std::string &name, unsigned kind, int low, int high) {
        d += "[command_register]\nid = " + std::to_string(id) + "\nname = " + name + "\nkind = " +
             std::to_string(kind) + "\n";
        if (low >= 0)
            d += "low = " + std::to_string(low) + "\nhigh = " + std::to_string(high) + "\n";
        else
            d += "[command]\nid = 3\nname = Go\n";
    };
    reg(0, "Plain", 0, -1, 0);
    reg(1, "Kind0", 0, 1, 9);
    reg(2, "Pair", 2, 0x10, 0xFF);
    reg(3, "PairHigh", 1, 0x01, 0x03);
    reg(4, "Five", 5, 0, 255);
    for (unsigned i = 5; i < 14; ++i)
        reg(i, "F" + std::to_string(i), 1, 0, 255);
    reg(14, "Edge", 2, 0, 255);
    reg(15, "Over", 2, 0, 255);
    return d;
}

class Module {
public:
    explicit Module(const std::string &desc)
    {
        const std::string text = misgen::Encode(misgen::ParseDescription(desc, "", "test"));
        EXPECT_EQ(m_module.Open(text, MIS_SOURCE_TEXT), 0u);
    }
    const CChannel &Channel() const { return m_module.Channels().begin()->second; }
    const CCommandReg &Reg(const std::string &name) const
    {
        for (const auto &[id, r] : Channel().CommandRegs())
            if (r.GetName() == name)
                return r;
        throw std::out_of_range(name);
    }

private:
    CModule m_module;
};

TEST(ChannelCommandItems, OffersRegistersByIndexWithinTheirSpanAndMask)
{
    const Module m(RegisterDesc());
    std::vector<std::string> names;
    for (const CCommandReg *r : OfferedCommandRegisters(m.Channel()))
        names.push_back(r->GetName());
    std::vector<std::string> expected = {"Plain", "Pair", "PairHigh"};
    for (unsigned i = 5; i < 14; ++i)
        expected.push_back("F" + std::to_string(i));
    expected.push_back("Edge");
    EXPECT_EQ(names, expected);
}

TEST(ChannelCommandItems, AssemblesBoundsAndMasksFromOneByteIndexes)
{
    const Module m(RegisterDesc());
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Plain")), (ValueBounds{0, 255}));
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Pair")), (ValueBounds{0x0110, 0x03FF}));
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Edge")), (ValueBounds{0, 0xFFFF}));
    EXPECT_EQ(CommandMask(m.Reg("Plain")), 0x0001);
    EXPECT_EQ(CommandMask(m.Reg("Kind0")), 0x0002); // one bit at its own index
    EXPECT_EQ(CommandMask(m.Reg("Pair")), 0x000C);
    EXPECT_EQ(CommandMask(m.Reg("Edge")), 0xC000);

    const CAttribute &wide = *m.Channel().FindAttribute(0);
    EXPECT_EQ(AttributeBounds(m.Channel(), wide), (ValueBounds{0x000201, 0x0103FF}));
    EXPECT_EQ(AttributeMask(wide), 0x0007);
    EXPECT_EQ(AttributeMask(*m.Channel().FindAttribute(2)), 0x0004);

    const int one[] = {6};
    const int several[] = {0, 1, 15};
    EXPECT_EQ(ChannelMask(one), 0x0040);
    EXPECT_EQ(ChannelMask(several), 0x8003);
    EXPECT_EQ(SelectorAddress(0x0040, 0x0001), "0040:0001");
    EXPECT_EQ(SelectorAddress(0xABCD, 0x000c), "ABCD:000C");
}

TEST(ChannelCommandItems, ParsesAValueWholeAndWithinItsBounds)
{
    struct Case {
        const char *text;
        ValueBounds bounds;
        std::optional<DWORD> value;
    };
    const ValueBounds pulse{1, 250};
    const ValueBounds all{0, 0xFFFFFFFFu};
    const Case cases[] = {
        {"5", pulse, 5},
        {"1", pulse, 1},
        {"250", pulse, 250},
        {"0", pulse, std::nullopt},
        {"300", pulse, std::nullopt},
        {"", pulse, std::nullopt},
        {"2.5x", pulse, std::nullopt},
        {" 5", pulse, std::nullopt},
        {"5 ", pulse, std::nullopt},
        {"+5", pulse, std::nullopt},
        {"-1", all, std::nullopt},
        {"0x10", all, std::nullopt},
        {"4294967295", all, 0xFFFFFFFFu},
        {"4294967296", all, std::nullopt},
        {"99999999999999999999999", all, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseBoundedValue(c.text, c.bounds), c.value) << '"' << c.text << '"';
}

TEST(ChannelCommandItems, BuildsCommandAndAttributeItemRecords)
{
    struct Case {
        RecordPtr record;
        long access, onChange, itemType;
    };
    Case cases[] = {
        {CommandItemRecord(1, {0, 255}, "0040:0001", "mixed"), 1, 0, 6},
        {AttributeItemRecord(2, {1, 16}, "0003:0002", "mixed"), 2, 1, 7},
    };
    for (const Case &c : cases) {
        const CRecordReader r(c.record.get());
        ASSERT_TRUE(r.Valid());
        EXPECT_EQ(r.Integer(kItemVersion), 1);
        EXPECT_EQ(r.Integer(kItemAccessRights), c.access);
        EXPECT_EQ(r.Integer(kItemOnDataChange) != 0, c.onChange != 0);
        EXPECT_EQ(r.Integer(kItemClientDataType), 19);
        EXPECT_EQ(r.Integer(kItemCanonicalDataType), 19);
        EXPECT_EQ(r.Real(kItemAdviseRate), 100.0);
        EXPECT_EQ(r.Integer(kItemMaxLength), 0);
        EXPECT_EQ(r.Text(kItemDevice), "mixed");
        EXPECT_EQ(r.Text(kItemUnit), " ");
        EXPECT_EQ(r.IntegerFromEnd(kItemType), c.itemType);
    }
    const CRecordReader attribute(cases[1].record.get());
    EXPECT_EQ(attribute.Integer(kItemCount), 2);
    EXPECT_EQ(attribute.Real(kItemMaxRange), 16.0);
    EXPECT_EQ(attribute.Real(kItemMinRange), 1.0);
    EXPECT_EQ(attribute.Text(kItemAddress), "0003:0002");
}

TEST(ChannelCommandItems, NamesCreatedItemsFreelyWithin255Bytes)
{
    const int six[] = {6};
    const int two[] = {0, 1};
    const std::vector<std::string> none;
    const std::vector<std::string> taken = {"Counter @Ch6", "Counter @Ch6 0", "Counter @Multi", "counter @Ch6 1"};
    EXPECT_EQ(CreatedItemName("Counter", six, none), "Counter @Ch6");
    EXPECT_EQ(CreatedItemName("Counter", six, taken), "Counter @Ch6 1"); // names are case-sensitive
    EXPECT_EQ(CreatedItemName("Counter", two, taken), "Counter @Multi 0");

    // A long (Latin-1) name loses its own end, never the place or number.
    const std::string longName = std::string(300, '\xE9');
    const std::string first = CreatedItemName(longName, six, none);
    EXPECT_EQ(first.size(), 255u);
    EXPECT_TRUE(first.ends_with("\xE9 @Ch6"));
    const std::vector<std::string> takenLong = {first};
    const std::string second = CreatedItemName(longName, six, takenLong);
    EXPECT_EQ(second.size(), 255u);
    EXPECT_TRUE(second.ends_with("\xE9 @Ch6 0"));
}

Record DeviceLikeRecord()
{
    Record r;
    r.I2(1).Text("device");
    return r;
}

TEST(ChannelCommandItems, AppendsItemsAfterTheLastUnderNodeZero)
{
    SAFEARRAY *none = nullptr;
    EXPECT_FALSE(HasItemTree(nullptr));
    EXPECT_FALSE(HasItemTree(&none));
    const RecordPtr item = CommandItemRecord(1, {}, "0001:0001", "dev");
    EXPECT_EQ(AppendItem(&none, "x", item.get()), CDNH::kFailed);
    EXPECT_EQ(none, nullptr); // no empty tree made on the way

    RecordPtr tree;
    CDNH dnh;
    ASSERT_EQ(dnh.Attach(tree.put()), 0u);
    SAFEARRAY **slot = dnh.GetArray();
    EXPECT_FALSE(HasItemTree(slot)); // empty: no device node
    Record device = DeviceLikeRecord();
    ASSERT_EQ(dnh.SetComm(0, "dev", device.Get()), 0u);
    ASSERT_EQ(dnh.SetDevice(0, 0, "ai0", item.get()), 0u);
    EXPECT_TRUE(HasItemTree(slot));

    ASSERT_EQ(AppendItem(slot, "Counter @Ch6", item.get()), 0u);
    ASSERT_EQ(AppendItem(slot, "Counter @Ch6 0", item.get()), 0u);
    EXPECT_EQ(ItemNames(slot), (std::vector<std::string>{"ai0", "Counter @Ch6", "Counter @Ch6 0"}));
    RecordPtr copy;
    ASSERT_EQ(dnh.GetDeviceRecord(0, 2, copy.put()), 0u);
    EXPECT_EQ(CRecordReader(copy.get()).Text(kItemAddress), "0001:0001");
}

// Two analog inputs whose only attribute is a list.
constexpr const char *kFilterDesc = R"([module]
kind = io
type_id = 0x01C2
name = VX-FILT
slots = 2
[channel]
type = 0x0082
count = 2
kind = 2
width = 16
[range]
id = 1
blocks = 1
encoding = 4
min = 0.0
max = 10.0
[attribute]
id = 0
name = Input filter
kind = 0
default = 0
[setting]
id = 0
name = Off
[setting]
id = 1
name = On
)";

// The real server on the serial simulator: VX-5412 "mixed" at 2 and VX-4216
// "pulse" at 3, and a device item tree for "mixed" without items.
class ChannelCommandSend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(UseScratchRegistry("vxsendXXXXXX", {"vx2100", "vx4216", "vx5412"}));
        const std::string path = std::string(std::getenv("VARNEX_REGISTRY_DIR")) + "/vxfilt.mis";
        std::ofstream(path, std::ios::binary) << misgen::Encode(misgen::ParseDescription(kFilterDesc, "", "vxfilt"));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", "vxfilt", path);
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    void SetUp() override
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig({{2, "vx5412"}, {3, "vx4216"}}, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5");
        HSHandle port = 0;
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
        Record mixed = SerialDeviceRecord({2, 0x01A5});
        ASSERT_EQ(AddDevice(port, "mixed", mixed.Get(), nullptr, 1, nullptr), 0u);
        Record pulse = SerialDeviceRecord({3, 0x0192});
        ASSERT_EQ(AddDevice(port, "pulse", pulse.Get(), nullptr, 1, nullptr), 0u);
        CDNH dnh;
        ASSERT_EQ(dnh.Attach(&tree), 0u);
        ASSERT_EQ(dnh.SetComm(0, "mixed", mixed.Get()), 0u);
    }

    void TearDown() override
    {
        DestroyRecord(tree);
        TerminateHSIOServer();
        sim->Stop();
    }

    // The status Send threw, 0 when it did not.
    DWORD Send(DWORD value, const char *device = "mixed")
    {
        try {
            SendChannelCommand("serial", device, CommandItemRecord(1, {}, "0040:0001", "mixed"), value, 1);
            return 0;
        } catch (const CHSStatusError &e) {
            return e.code;
        }
    }

    std::vector<std::string> Received() const
    {
        std::vector<std::string> out;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                out.push_back(e.text);
        return out;
    }
    std::string LastReceived() const
    {
        const auto all = Received();
        return all.empty() ? "" : all.back();
    }

    bool TempItemLeft(const char *device = "mixed") const
    {
        HSHandle h = 0;
        return GetHandle("serial", device, kTempCommandItemName, &h) == 0;
    }

    static const CChannel &ChannelOf(DWORD typeId, WORD channelType)
    {
        static std::vector<ModulePtr> kept;
        kept.push_back(g_ModuleMap.Lookup(CMisMapKey(typeId, "")));
        if (!kept.back() || !kept.back()->FindChannel(channelType))
            throw std::out_of_range("no such channel type");
        return *kept.back()->FindChannel(channelType);
    }

    CommandTarget Target(const char *device, std::span<const int> channels, SAFEARRAY **itemTree)
    {
        names.emplace_back(device);
        return {ui, comm, names.back(), itemTree, channels};
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    SAFEARRAY *tree = nullptr;
    FakeUIServices ui;
    const std::string comm = "serial";
    std::list<std::string> names;
};

TEST_F(ChannelCommandSend, WritesOneCopyPerChannelAndRemovesTheItem)
{
    EXPECT_EQ(Send(1), 0u);
    EXPECT_EQ(LastReceived(), ">02!n0040000101D7\r");
    EXPECT_EQ(sim->State(2)->commands[6][0], 1);
    EXPECT_FALSE(TempItemLeft());

    // Two channels: one write with both channels' bytes.
    SendChannelCommand("serial", "mixed", CommandItemRecord(2, {}, "00C0:0001", "mixed"), 0, 2);
    EXPECT_TRUE(LastReceived().starts_with(">02!n00C0000100000100")) << LastReceived();
    EXPECT_FALSE(TempItemLeft());
}

TEST_F(ChannelCommandSend, AFailingWriteStillRemovesTheItem)
{
    sim->ArmFault(vxsim::Fault::Error(0x07).At(2).On("!n"));
    EXPECT_NE(Send(1), 0u);
    EXPECT_FALSE(TempItemLeft());
    EXPECT_NE(Send(1, "nowhere"), 0u); // a device the server does not know
}

RecordedMessage Said(const std::string &text, const char *caption, MessageIcon icon)
{
    return {text, caption, icon, MessageButtons::Ok};
}

TEST_F(ChannelCommandSend, SendsTheChosenActionToTheSelectedChannels)
{
    CCommandSection section;
    section.Refresh(&ChannelOf(0x01A5, 0x0061));
    EXPECT_TRUE(section.Enabled());
    EXPECT_EQ(section.CommandNames(), (std::vector<std::string>{"Counter"}));
    EXPECT_EQ(section.ActionNames(), (std::vector<std::string>{"Clear", "Latch"}));
    EXPECT_EQ(section.SelectedAction(), 0);
    EXPECT_EQ(section.Label(), "Action");
    EXPECT_FALSE(section.ShowsValueEdit());
    EXPECT_EQ(section.Bounds(), (ValueBounds{0, 255}));

    const int six[] = {6};
    section.SelectAction(1);
    EXPECT_EQ(section.Send(Target("mixed", six, &tree)), CCommandSection::Outcome::Done);
    EXPECT_EQ(LastReceived(), ">02!n0040000101D7\r");
    EXPECT_EQ(sim->State(2)->commands[6][0], 1);
    section.SelectAction(0);
    EXPECT_EQ(section.Send(Target("mixed", six, &tree)), CCommandSection::Outcome::Done);
    EXPECT_EQ(LastReceived(), ">02!n0040000100D6\r");
    EXPECT_EQ(ui.Messages(), (std::vector<RecordedMessage>{
                                 Said("Command sent successfully.", "Success", MessageIcon::Information),
                                 Said("Command sent successfully.", "Success", MessageIcon::Information)}));
    EXPECT_FALSE(TempItemLeft());
}

TEST_F(ChannelCommandSend, SendsABoundedValueOnlyWhenItIsWithinItsBounds)
{
    CCommandSection section;
    section.Refresh(&ChannelOf(0x0192, 0x0032));
    EXPECT_TRUE(section.ShowsValueEdit());
    EXPECT_EQ(section.Bounds(), (ValueBounds{1, 250}));
    EXPECT_EQ(section.ValueText(), "");

    const int zero[] = {0};
    const size_t before = Received().size();
    section.SetValueText("300");
    EXPECT_EQ(section.Send(Target("pulse", zero, &tree)), CCommandSection::Outcome::OutOfRange);
    section.SetValueText("");
    EXPECT_EQ(section.Send(Target("pulse", zero, &tree)), CCommandSection::Outcome::NoValue);
    EXPECT_EQ(Received().size(), before);
    EXPECT_EQ(ui.Messages(), (std::vector<RecordedMessage>{
                                 Said("Command value is out of range.", "Warning", MessageIcon::Exclamation)}));

    section.SetValueText("5");
    EXPECT_EQ(section.Send(Target("pulse", zero, &tree)), CCommandSection::Outcome::Done);
    EXPECT_EQ(LastReceived(), ">03!n0001000105D9\r");
    EXPECT_FALSE(TempItemLeft("pulse"));
}

TEST_F(ChannelCommandSend, AModuleErrorShowsItsStatusText)
{
    CCommandSection section;
    section.Refresh(&ChannelOf(0x01A5, 0x0061));
    const int six[] = {6};
    // The status the module's refusal comes to through the exports.
    sim->ArmFault(vxsim::Fault::Error(0x07).At(2).On("!n"));
    const DWORD refused = Send(1);
    ASSERT_NE(refused, 0u);
    sim->ArmFault(vxsim::Fault::Error(0x07).At(2).On("!n"));
    EXPECT_EQ(section.Send(Target("mixed", six, &tree)), CCommandSection::Outcome::Failed);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_EQ(messages[0].icon, MessageIcon::Stop);
    EXPECT_FALSE(messages[0].text.empty());
    EXPECT_EQ(messages[0].text, StatusText(refused));
    EXPECT_FALSE(TempItemLeft());
}

TEST_F(ChannelCommandSend, NothingIsSentOrCreatedWithoutAnItemTree)
{
    CCommandSection section;
    section.Refresh(&ChannelOf(0x01A5, 0x0061));
    const int six[] = {6};
    SAFEARRAY *none = nullptr;
    SAFEARRAY *empty = nullptr;
    CDNH dnh;
    ASSERT_EQ(dnh.Attach(&empty), 0u);
    const size_t before = Received().size();
    for (SAFEARRAY **t : {static_cast<SAFEARRAY **>(nullptr), &none, &empty}) {
        EXPECT_EQ(section.Send(Target("mixed", six, t)), CCommandSection::Outcome::NotCreated);
        EXPECT_EQ(section.CreateCommandItem(Target("mixed", six, t)), CCommandSection::Outcome::NotCreated);
    }
    EXPECT_EQ(Received().size(), before);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dnh.GetCommCount(), 0);
    DestroyRecord(empty);
    const RecordedMessage refusal =
        Said("The device has not been created yet.\nClick OK in the Device Configuration\ndialog and try the "
             "operation again.",
             "Error", MessageIcon::Exclamation);
    EXPECT_EQ(ui.Messages(), std::vector<RecordedMessage>(6, refusal));
}

TEST_F(ChannelCommandSend, CreatesCommandItemsUnderFreeNames)
{
    CCommandSection section;
    section.Refresh(&ChannelOf(0x01A5, 0x0061));
    const int six[] = {6};
    EXPECT_EQ(section.CreateCommandItem(Target("mixed", six, &tree)), CCommandSection::Outcome::Done);
    EXPECT_EQ(section.CreateCommandItem(Target("mixed", six, &tree)), CCommandSection::Outcome::Done);
    EXPECT_EQ(ItemNames(&tree), (std::vector<std::string>{"Counter @Ch6", "Counter @Ch6 0"}));
    EXPECT_EQ(ui.Messages(),
              (std::vector<RecordedMessage>{
                  Said("A data item named \"Counter @Ch6\"\nwas created for this command.", "Success",
                       MessageIcon::Information),
                  Said("A data item named \"Counter @Ch6 0\"\nwas created for this command.", "Success",
                       MessageIcon::Information)}));

    RecordPtr second;
    CDNH dnh;
    ASSERT_EQ(dnh.Attach(&tree), 0u);
    ASSERT_EQ(dnh.GetDeviceRecord(0, 1, second.put()), 0u);
    const CRecordReader r(second.get());
    EXPECT_EQ(r.Text(kItemAddress), "0040:0001");
    EXPECT_EQ(r.IntegerFromEnd(kItemType), 6);
    EXPECT_EQ(r.Integer(kItemAccessRights), 1);
    EXPECT_EQ(r.Integer(kItemClientDataType), 19);
    EXPECT_EQ(r.Integer(kItemCount), 1);
    EXPECT_EQ(r.Real(kItemMaxRange), 255.0);
    EXPECT_EQ(r.Real(kItemMinRange), 0.0);
    EXPECT_EQ(r.Text(kItemUnit), " ");
    EXPECT_EQ(r.Text(kItemDevice), "mixed");
}

TEST_F(ChannelCommandSend, CreatesAttributeItemsForOneOrSeveralChannels)
{
    const CChannel &channel = ChannelOf(0x01C2, 0x0082);
    const CAttribute &filter = *channel.FindAttribute(0);
    const int zero[] = {0};
    const int both[] = {0, 1};
    EXPECT_EQ(CCommandSection::CreateAttributeItem(Target("mixed", zero, &tree), channel, filter),
              CCommandSection::Outcome::Done);
    EXPECT_EQ(CCommandSection::CreateAttributeItem(Target("mixed", both, &tree), channel, filter),
              CCommandSection::Outcome::Done);
    EXPECT_EQ(ItemNames(&tree), (std::vector<std::string>{"Input filter @Ch0", "Input filter @Multi"}));
    EXPECT_EQ(ui.Messages().front(), Said("A data item named \"Input filter @Ch0\"\nwas created for this attribute.",
                                          "Success", MessageIcon::Information));

    CDNH dnh;
    ASSERT_EQ(dnh.Attach(&tree), 0u);
    struct Expected {
        const char *address;
        long count;
    };
    const Expected expected[] = {{"0001:0001", 1}, {"0003:0001", 2}};
    for (int k = 0; k < 2; ++k) {
        RecordPtr rec;
        ASSERT_EQ(dnh.GetDeviceRecord(0, k, rec.put()), 0u);
        const CRecordReader r(rec.get());
        EXPECT_EQ(r.Text(kItemAddress), expected[k].address);
        EXPECT_EQ(r.Integer(kItemCount), expected[k].count);
        EXPECT_EQ(r.IntegerFromEnd(kItemType), 7);
        EXPECT_EQ(r.Integer(kItemAccessRights), 2);
        EXPECT_NE(r.Integer(kItemOnDataChange).value_or(0), 0);
    }
}

} // namespace
} // namespace vx::ui
