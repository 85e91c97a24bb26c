// The channel configuration dialog's model without a window and without a
// module: opening, channel selection, ranges, watchdog and power-up values,
// bounded attributes, the items' ranges and the offline Apply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include <hsqapi.h>

#include "channel_fixture.h"
#include "ui/status_text.h"

using namespace vx::ui;
using namespace vxtest;

// Walks through the state right after opening and after a change of type. The default arguments of
// Opened give an empty configuration and the device name "nowhere", which has no comm resource, so
// nothing here depends on a module.
TEST(ChannelDialog, OpensOnTheFirstChannelOfTheFirstType)
{
    const ModulePtr module = FixtureModule("vx5412");
    Opened o(*module);
    CConfigureDialog &d = o.D();
    EXPECT_EQ(d.Title(), "Channel Configuration [ao]");
    // A dialog counts as changed from the start, so OK applies the settings even if the user
    // edited nothing.
    EXPECT_TRUE(d.Changed());
    EXPECT_EQ(d.Control(IDC_CH_ONE_AT_A_TIME).check, kChecked);
    EXPECT_FALSE(d.Control(IDC_CH_ALL).enabled);
    // Each entry ends in the channel type as four hexadecimal digits, pushed to the right by 54
    // blanks. The first ends in 0021, which is the 0x21 that SelectedChannelType returns.
    const std::string gap(54, ' ');
    EXPECT_EQ(d.Control(IDC_CH_TYPE_LIST).entries,
              (std::vector<std::string>{"Type 1: Discrete input" + gap + "0021", "Type 2: Analog output" + gap + "0041",
                                        "Type 3: Count input" + gap + "0061"}));
    EXPECT_EQ(d.Control(IDC_CH_TYPE_LIST).selection, 0);
    EXPECT_EQ(d.SelectedChannelType(), 0x21);
    EXPECT_EQ(d.SelectedChannels(), std::vector<int>{0});
    EXPECT_EQ(Checked(d), std::vector<int>{0});
    // Boxes beyond the channels of the chosen type stay disabled; the first type owns channels 0
    // to 3.
    for (int c = 0; c < kChannelBoxes; ++c)
        EXPECT_EQ(d.Control(ChannelBox(c)).enabled, c < 4) << c;
    // A discrete input: no watchdog or power-up value, its one attribute listed.
    EXPECT_FALSE(d.Control(IDC_CH_WD_VALUE).enabled);
    EXPECT_EQ(d.Control(IDC_CH_RANGE).entries, std::vector<std::string>{"Boolean"});
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LIST).entries, std::vector<std::string>{"Input filter"});
    EXPECT_EQ(d.Control(IDC_CH_ATTR_VALUES).entries, (std::vector<std::string>{"3 ms", "Off"}));
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LABEL).text, "Value");
    EXPECT_FALSE(d.Control(IDC_CH_DEADBAND).visible); // no configurator for "nowhere"

    // Channel numbers run on across the types: after four discrete inputs (0 to 3), the two analog
    // outputs are 4 and 5. The first of them becomes the selection.
    o.ChooseType(1);
    EXPECT_EQ(d.SelectedChannels(), std::vector<int>{4});
    EXPECT_EQ(Checked(d), std::vector<int>{4});
    for (int c = 0; c < kChannelBoxes; ++c)
        EXPECT_EQ(d.Control(ChannelBox(c)).enabled, c == 4 || c == 5) << c;
    EXPECT_EQ(d.TakeFocusRequest(), IDC_CH_TYPE_LIST);
    // Without attributes the section holds "None" and is disabled.
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LIST).entries, std::vector<std::string>{"None"});
    EXPECT_FALSE(d.Control(IDC_CH_ATTR_LIST).enabled);
    // The list of values stays in place for a type without attributes; the edit field is for
    // bounded attributes.
    EXPECT_TRUE(d.Control(IDC_CH_ATTR_VALUES).visible);
    EXPECT_FALSE(d.Control(IDC_CH_ATTR_EDIT).visible);

    // One at a time: a click moves the selection.
    d.ClickChannel(5);
    EXPECT_EQ(Checked(d), std::vector<int>{5});
    EXPECT_EQ(CConfigureDialog::TipOf(ChannelBox(15)), 1299u);
    EXPECT_EQ(d.LoadText(CConfigureDialog::TipOf(IDC_CH_DEADBAND)), "Percent deadband for selected channels (0-100)");
}

// Channels 4 and 5 start with different ranges and watchdog settings. The test then moves them
// step by step towards agreement and checks at each step that a control shows a value when the
// selected channels share it, and is empty or indeterminate when they do not.
TEST(ChannelDialog, SeveralChannelsShowOnlyWhatTheyShare)
{
    const ModulePtr module = FixtureModule("vx5412");
    CVXAttrib attrib;
    // SetRange takes range ids, while the range list works with positions: id 1 is entry 0 and id
    // 2 is entry 1.
    attrib.SetRange(4, 1);
    attrib.SetRange(5, 2);
    CVXWatchdog watchdog;
    // Room for all eight points of the module, not just the two outputs, since values are stored
    // by channel number.
    watchdog.Init(8);
    watchdog.SetValue(4, 100);
    watchdog.SetValue(5, 200);
    watchdog.SetEnable(4, true);
    // The four texts are, in order, configuration table, watchdog, power-up and deadband. An empty
    // one leaves that part at its defaults.
    Opened o(*module, {attrib.BuildText(), watchdog.BuildText(), "", ""});
    CConfigureDialog &d = o.D();
    o.ChooseType(1);
    o.Several();
    EXPECT_TRUE(d.Control(IDC_CH_ALL).enabled);

    // The last checked box stays checked.
    d.ClickChannel(4);
    EXPECT_EQ(Checked(d), std::vector<int>{4});
    EXPECT_EQ(d.SelectedChannels(), std::vector<int>{4});
    EXPECT_EQ(d.Control(IDC_CH_RANGE).selection, 0);
    EXPECT_EQ(d.Control(IDC_CH_WD_ENABLE).check, kChecked);

    // Different ranges: no range selection, so no values either.
    d.ClickChannel(5);
    EXPECT_EQ(d.SelectedChannels(), (std::vector<int>{4, 5}));
    // Ids 1 and 2 differ, so nothing is selected. Without one common range there is no unit in
    // which a value could be shown or typed, so the value field is disabled too.
    EXPECT_EQ(d.Control(IDC_CH_RANGE).selection, -1);
    EXPECT_FALSE(d.Control(IDC_CH_WD_VALUE).enabled);
    // Channel 4 is enabled and channel 5 is not.
    EXPECT_EQ(d.Control(IDC_CH_WD_ENABLE).check, kIndeterminate);

    // One range for both: different watchdog values show nothing.
    d.Select(IDC_CH_RANGE, 1);
    // The handler writes the chosen range to every selected channel: entry 1 stores id 2 for both
    // 4 and 5. The raw values stay as they were.
    d.OnRangeChange();
    EXPECT_EQ(d.Attributes().GetRange(4), 2);
    EXPECT_EQ(d.Attributes().GetRange(5), 2);
    EXPECT_TRUE(d.Control(IDC_CH_WD_VALUE).enabled);
    // The held values are 100 and 200. The field stays enabled, so one number can still be typed
    // for both.
    EXPECT_EQ(d.Control(IDC_CH_WD_VALUE).text, "");
    EXPECT_EQ(d.Control(IDC_CH_PU_VALUE).text, "0"); // both 0
    EXPECT_EQ(d.Control(IDC_CH_WD_ENABLE).check, kIndeterminate);
    EXPECT_EQ(d.Control(IDC_CH_WD_LABEL).text, "Watchdog Value (Counts)");
    EXPECT_EQ(d.Control(IDC_CH_PU_LABEL).text, "Powerup Output Value (Counts)");

    // A click on the indeterminate "Enable" clears it for both.
    d.SetCheck(IDC_CH_WD_ENABLE, kIndeterminate);
    d.OnWatchdogEnable();
    EXPECT_EQ(d.Control(IDC_CH_WD_ENABLE).check, kUnchecked);
    EXPECT_FALSE(d.Watchdog().IsChannelEnabled(4));
    EXPECT_FALSE(d.Watchdog().IsChannelEnabled(5));

    // A value typed for both is stored for both.
    EXPECT_TRUE(d.SetField(IDC_CH_WD_VALUE, "-3"));
    // A negative count is stored as a 16-bit two's complement: 65536 - 3 = 65533, or 0xFFFD. The
    // field turns it back into "-3" at the end of the test.
    EXPECT_EQ(d.Watchdog().GetValue(4), 0xFFFDu);
    EXPECT_EQ(d.Watchdog().GetValue(5), 0xFFFDu);

    // "All" checks every channel of the type; checking "One channel at a
    // time" again keeps the first.
    d.ClickChannel(5);
    d.OnAllChannels();
    EXPECT_EQ(d.SelectedChannels(), (std::vector<int>{4, 5}));
    d.SetCheck(IDC_CH_ONE_AT_A_TIME, kChecked);
    d.OnOneAtATime();
    EXPECT_EQ(d.SelectedChannels(), std::vector<int>{4});
    EXPECT_FALSE(d.Control(IDC_CH_ALL).enabled);
    EXPECT_EQ(d.Control(IDC_CH_WD_VALUE).text, "-3");
}

// Runs the value fields through conversion, refusal and change of range on one output. A refused
// text must store nothing, show exactly one warning and ask for the focus back.
TEST(ChannelDialog, ValueFieldsTakeOnlyValuesOfTheRange)
{
    const ModulePtr module = FixtureModule("vx5412");
    Opened o(*module);
    CConfigureDialog &d = o.D();
    o.ChooseType(1);
    EXPECT_EQ(d.Control(IDC_CH_RANGE).entries, (std::vector<std::string>{"0 to 10 Volts", "-5 to 5 Counts"}));
    EXPECT_EQ(d.Control(IDC_CH_RANGE).selection, 0);
    EXPECT_EQ(d.Control(IDC_CH_WD_LABEL).text, "Watchdog Value (Volts)");

    EXPECT_TRUE(d.SetField(IDC_CH_WD_VALUE, "2.5"));
    // 2.5 is a quarter of the range: 65535 / 4 = 16383.75, and the fraction is cut, not rounded.
    EXPECT_EQ(d.Watchdog().GetValue(4), 16383u);
    EXPECT_TRUE(d.SetField(IDC_CH_PU_VALUE, "10"));
    WORD raw = 0;
    ASSERT_TRUE(d.PowerupValues().GetValue(4, raw));
    // The upper limit itself is allowed and maps to the full 65535.
    EXPECT_EQ(raw, 65535);
    EXPECT_TRUE(o.Messages().empty());

    const struct {
        UINT edit;
        const char *text;
        const char *message;
    } refused[] = {
        {IDC_CH_WD_VALUE, "11", "Watchdog value out of range.\r\nRange: 0 to 10 Volts"},
        {IDC_CH_WD_VALUE, "2.5x", "Watchdog value out of range.\r\nRange: 0 to 10 Volts"},
        {IDC_CH_WD_VALUE, "nan", "Watchdog value out of range.\r\nRange: 0 to 10 Volts"},
        {IDC_CH_WD_VALUE, "inf", "Watchdog value out of range.\r\nRange: 0 to 10 Volts"},
        {IDC_CH_WD_VALUE, "-0.1", "Watchdog value out of range.\r\nRange: 0 to 10 Volts"},
        {IDC_CH_PU_VALUE, "1e400", "Power output value out of range.\r\nRange:  0 to 10 Volts"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.text);
        // Comparing with the count before the call shows that each refusal adds one message, not
        // none and not two.
        const size_t before = o.Messages().size();
        EXPECT_FALSE(d.SetField(r.edit, r.text));
        const auto messages = o.Messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), (RecordedMessage{r.message, "Warning", MessageIcon::Exclamation, MessageButtons::Ok}));
        EXPECT_EQ(d.TakeFocusRequest(), r.edit);
    }
    EXPECT_EQ(d.Watchdog().GetValue(4), 16383u); // nothing stored for them

    // The counts range takes whole numbers only; the fields show the held values.
    d.Select(IDC_CH_RANGE, 1);
    // A change of range keeps the raw value and only changes its reading: the 16383 that stood for
    // 2.5 V is now shown as 16383 counts. That lies outside -5 to 5, yet it is kept until
    // something else is typed.
    d.OnRangeChange();
    EXPECT_EQ(d.Control(IDC_CH_WD_VALUE).text, "16383");
    EXPECT_FALSE(d.SetField(IDC_CH_WD_VALUE, "2.5"));
    EXPECT_EQ(o.Messages().back().text, "Watchdog value out of range.\r\nRange: -5 to 5 Counts");
    // Blanks around the number are ignored, and 5 is the upper limit of the range.
    EXPECT_TRUE(d.SetField(IDC_CH_WD_VALUE, " 5 "));
    EXPECT_EQ(d.Watchdog().GetValue(4), 5u);
    // An empty edit shows the held value again.
    EXPECT_TRUE(d.SetField(IDC_CH_WD_VALUE, ""));
    EXPECT_EQ(d.Control(IDC_CH_WD_VALUE).text, "5");

    // Inputs have no output values.
    o.ChooseType(2);
    EXPECT_FALSE(d.Control(IDC_CH_WD_VALUE).enabled);
    EXPECT_FALSE(d.Control(IDC_CH_WD_ENABLE).enabled);
    EXPECT_EQ(d.Control(IDC_CH_RANGE).entries, (std::vector<std::string>{"0 to 65535 Counts", "-6 to 0 Counts"}));
}

namespace {

// Attribute slots of one channel: a two-byte value (slots 0 and 1), a value
// of five slots (2 to 6, too wide for 32 bits), a list (7), fillers, and a
// two-byte value whose second slot would be the seventeenth.
std::string WideAttributesDescription()
{
    // The text is built in order: module, its one channel, the channel's range, then the
    // attributes. The ids of the attributes are their slots, running from 0 to 15 without a gap.
    std::string d = "[module]\nkind = io\ntype_id = 0x01C2\nname = VX-ATTRK2\nslots = 1\n"
                    "[channel]\ntype = 0x0091\ncount = 1\nkind = 2\nwidth = 16\n"
                    "[range]\nid = 1\nblocks = 1\nencoding = 4\nmin = 0.0\nmax = 10.0\n";
    // Appends one attribute that has limits instead of a list of settings. For the wide values
    // here, kind is the number of slots they take; kind 0 marks a slot that is not a value of its
    // own.
    const auto bounded = [&](int id, const std::string &name, int kind, int high) {
        d += "[attribute]\nid = " + std::to_string(id) + "\nname = " + name + "\nkind = " + std::to_string(kind) +
             "\nlow = 0\nhigh = " + std::to_string(high) + "\ndefault = 0\n";
    };
    bounded(0, "Scale", 2, 255);
    // The high slot's limit of 3 bounds the whole value: 3 * 256 + 255 = 1023.
    bounded(1, "Scale high", 0, 3);
    // Five slots of 8 bits need 40 bits, more than a 32-bit value can hold.
    bounded(2, "Wide", 5, 255);
    for (int i = 3; i <= 6; ++i)
        bounded(i, "Wide " + std::to_string(i), 0, 255);
    // The settings directly follow their attribute, so they must be appended before the next one
    // begins.
    d += "[attribute]\nid = 7\nname = Mode\nkind = 0\ndefault = 0\n"
         "[setting]\nid = 0\nname = Slow\n[setting]\nid = 1\nname = Fast\n";
    for (int i = 8; i <= 14; ++i)
        bounded(i, "Pad " + std::to_string(i), 0, 255);
    // A two-slot value starting at 15 would need slot 16, one past the last.
    bounded(15, "Edge", 2, 255);
    return d;
}

} // namespace

// Follows a value through its slots and back. It also checks that the attribute list, which leaves
// out some attributes, still leads to the right slot for the entry chosen.
TEST(ChannelDialog, BoundedAttributesSpanConsecutiveSlots)
{
    const ModulePtr module = DescribedModule(WideAttributesDescription());
    Opened o(*module);
    CConfigureDialog &d = o.D();
    // Kind 0 bounded slots, the five-slot value and the one past slot 15 are not offered.
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LIST).entries, (std::vector<std::string>{"Scale", "Mode"}));
    ASSERT_EQ(d.Control(IDC_CH_ATTR_LIST).selection, 0);
    EXPECT_TRUE(d.Control(IDC_CH_ATTR_EDIT).visible);
    EXPECT_FALSE(d.Control(IDC_CH_ATTR_VALUES).visible);
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LABEL).text, "Value (0 to 1023)");
    EXPECT_EQ(d.Control(IDC_CH_ATTR_EDIT).text, "0");

    EXPECT_TRUE(d.SetField(IDC_CH_ATTR_EDIT, "513"));
    // The low byte goes into the first slot: 513 = 2 * 256 + 1, so slot 0 holds 1 and slot 1 holds
    // 2.
    EXPECT_EQ(d.Attributes().GetAttribute(0, 0), 1);
    EXPECT_EQ(d.Attributes().GetAttribute(0, 1), 2);
    // One more than the limit, a negative number, trailing text, and a whole number written with a
    // decimal point, which is refused as well.
    for (const char *bad : {"1024", "-1", "5x", "2.0"}) {
        EXPECT_FALSE(d.SetField(IDC_CH_ATTR_EDIT, bad)) << bad;
        EXPECT_EQ(o.Messages().back(),
                  (RecordedMessage{"Attribute value is out of range.", "Warning", MessageIcon::Exclamation}));
        EXPECT_EQ(d.TakeFocusRequest(), IDC_CH_ATTR_EDIT);
    }
    EXPECT_EQ(d.Attributes().GetAttribute(0, 1), 2);
    EXPECT_TRUE(d.SetField(IDC_CH_ATTR_EDIT, ""));
    // The empty field is refilled from the two slots: 1 + 2 * 256.
    EXPECT_EQ(d.Control(IDC_CH_ATTR_EDIT).text, "513");

    // A list attribute: its settings in reverse order, the held one selected.
    d.Select(IDC_CH_ATTR_LIST, 1);
    d.OnAttributeChange();
    EXPECT_EQ(d.SelectedAttribute()->GetName(), "Mode");
    EXPECT_FALSE(d.Control(IDC_CH_ATTR_EDIT).visible);
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LABEL).text, "Value");
    EXPECT_EQ(d.Control(IDC_CH_ATTR_VALUES).entries, (std::vector<std::string>{"Fast", "Slow"}));
    // The default setting 0 is "Slow", which comes second in the reversed list.
    EXPECT_EQ(d.Control(IDC_CH_ATTR_VALUES).selection, 1);
    d.Select(IDC_CH_ATTR_VALUES, 0);
    d.OnAttributeValueChange();
    // Entry 0 is "Fast", whose id 1 is stored, not its position in the list.
    EXPECT_EQ(d.Attributes().GetAttribute(0, 7), 1);
    // The chosen attribute stays chosen when the channel is refreshed.
    d.ClickChannel(0);
    EXPECT_EQ(d.SelectedAttribute()->GetName(), "Mode");
    EXPECT_EQ(d.Control(IDC_CH_ATTR_VALUES).selection, 0);
}

// Apply without a module has two results to check: the four texts in the device record, and the
// ranges and units of the device's items in the tree. One bad item among them must neither stop
// Apply nor keep the other items from being handled.
TEST(ChannelDialog, OfflineApplyKeepsTheSettingsInTheRecordAndTheItemRanges)
{
    const ModulePtr module = FixtureModule("vx5412");
    Opened o(*module, {}, true);
    CConfigureDialog &d = o.D();
    // The device's items: an analog output, a command item, a two-value
    // item, and one whose address names no channel.
    CDNH tree;
    // The tree is the one the dialog holds, so the items set here are those Apply goes through.
    ASSERT_EQ(tree.Attach(&o.tree), 0u);
    RecordPtr device = DeviceRecord(*module, "nowhere");
    ASSERT_EQ(tree.SetComm(0, "ao", device.get()), 0u);
    const struct {
        const char *name;
        long count;
        const char *address;
        SHORT type;
    } items[] = {{"ao4", 1, "0010", 3}, {"cmd", 1, "0010:0001", 6}, {"pair", 2, "0030", 3}, {"bad", 1, "0000", 3}};
    for (int j = 0; j < 4; ++j) {
        RecordPtr item = ItemRecord(items[j].count, items[j].address, items[j].type);
        ASSERT_EQ(tree.SetDevice(0, j, items[j].name, item.get()), 0u);
    }

    o.ChooseType(1);
    EXPECT_TRUE(d.SetField(IDC_CH_WD_VALUE, "2.5"));
    // Unlike SetField, this places the text without finishing the edit.
    d.SetText(IDC_CH_PU_VALUE, "5"); // still in the edit: Apply finishes it
    EXPECT_TRUE(d.OnOK());
    EXPECT_FALSE(d.Changed());
    const auto messages = o.Messages();
    // The invalid item is reported first and does not end Apply: the notice about the saved
    // settings still follows, and OnOK has returned true.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "This device contains an invalid item. Make sure that the device is configured correctly.");
    EXPECT_EQ(messages[0].icon, MessageIcon::Stop);
    EXPECT_EQ(messages[1], (RecordedMessage{"The Varnex device could not be found. \nThe current settings were saved "
                                            "to the file.",
                                            "Device not found", MessageIcon::Information}));
    // Each start of the wait cursor was matched by an end, although messages came up during Apply.
    EXPECT_EQ(o.ui.WaitCursorDepth(), 0);

    SAFEARRAY *record = o.record;
    CVXAttrib attrib = d.Attributes();
    EXPECT_EQ(Tail(record, kDeviceConfigurationTable), attrib.BuildText());
    // Eight values, channel 7 first; channel 4's is 2.5 V.
    EXPECT_EQ(Tail(record, kDeviceWatchdogSettings), "00000000080000" "0000000000003FFF0000000000000000");
    EXPECT_EQ(Tail(record, kDevicePowerupSettings), d.PowerupValues().BuildElement());
    WORD raw = 0;
    ASSERT_TRUE(d.PowerupValues().GetValue(4, raw));
    // The 5 V left in the edit arrived: half of 65535, cut to 32767.
    EXPECT_EQ(raw, 32767);
    EXPECT_EQ(Tail(record, kDeviceDeadbandConfiguration), "00C0" + std::string(8, '0'));

    const struct {
        double max, min;
        const char *unit;
    } expected[] = {{10, 0, "Volts"}, {99, -99, "old"}, {0, 0, ""}, {99, -99, "old"}};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(items[j].name);
        RecordPtr item;
        ASSERT_EQ(tree.GetDeviceRecord(0, j, item.put()), 0u);
        const CRecordReader r(item.get());
        EXPECT_EQ(r.Real(kItemMaxRange).value_or(-1), expected[j].max);
        EXPECT_EQ(r.Real(kItemMinRange).value_or(-1), expected[j].min);
        // The fallback text tells a missing unit from an empty one, which the two-value item is
        // expected to have.
        EXPECT_EQ(r.Text(kItemUnit).value_or("<none>"), expected[j].unit);
    }
}

// The dialog is online here, but "nowhere" names no comm resource, so no configurator can be made.
// Apply then fails with the general error, and the dialog must stay open.
TEST(ChannelDialog, ApplyWithoutAConfiguratorShowsTheStatusAndStaysOpen)
{
    const ModulePtr module = FixtureModule("vx5412");
    Opened o(*module, {}, false, "nowhere");
    CConfigureDialog &d = o.D();
    EXPECT_FALSE(d.DeadbandAvailable(false));
    EXPECT_FALSE(d.OnOK());
    EXPECT_FALSE(d.Closing());
    const auto messages = o.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, StatusText(HS_GENERAL_ERROR));
    EXPECT_EQ(messages[0].caption, "Error");
    // The settings went into the record before the module was tried, so they are kept in spite of
    // the error. That is why the second OK finds nothing to apply.
    EXPECT_EQ(Tail(o.record, kDeviceConfigurationTable), CVXAttrib(d.Attributes()).BuildText());
    // Nothing left to apply: OK closes.
    EXPECT_TRUE(d.OnOK());
}

namespace {

// A server that knows the Ethernet resource "eth" (nothing listens there:
// the scripted configurators answer for the module).
class ChannelDialogScripted : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseScratchHome("vxchanscr");
    }
    void SetUp() override
    {
        // The server must be running before a resource can be added, and "eth" must exist before a
        // dialog opens on it.
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        RecordPtr comm;
        ASSERT_EQ(BuildEthernetCommRecord(comm.put(), 1, 1000, "Ethernet", "127.0.0.1", 1000), 0u);
        ASSERT_EQ(AddCommResource("eth", comm.get(), nullptr, 1, nullptr), 0u);
        module = FixtureModule("vx3108");
    }
    void TearDown() override { TerminateHSIOServer(); }
    ModulePtr module;
};

} // namespace

// Runs the same opening and OK with different scripted failures and compares the full list of
// calls. A failing write must be the last call, while a failed check at opening still lets Apply
// go ahead.
TEST_F(ChannelDialogScripted, ApplyStopsAtTheFirstFailingWrite)
{
    const std::string deadbandFailed = "Error updating deadband values!\nPossible Cause:  The current firmware version "
                                       "does not support the \"Deadband\"\nfeature for VX-3108 module type.\n\nUpgrade "
                                       "the firmware to the latest release, and try agan.";
    // Statuses name the calls that fail; a call not named there succeeds. When ReadDeadband fails,
    // ReadModuleId decides the reason: if it is answered, the firmware lacks the feature and
    // WriteDeadband is left out; if it times out, the module counts as silent and WriteDeadband is
    // still tried.
    const struct {
        const char *what;
        std::map<std::string, DWORD> statuses;
        std::vector<std::string> calls;
        std::string message; // empty: none, and OK closes
        // Cases that leave these out expect both to be false.
        bool lacks = false, silent = false;
    } cases[] = {
        {"all written", {}, {"ReadDeadband", "WriteConfiguration", "WriteDeadband", "Persist"}, ""},
        {"deadband refused",
         {{"WriteDeadband", 33161}},
         {"ReadDeadband", "WriteConfiguration", "WriteDeadband"},
         deadbandFailed},
        {"table refused", {{"WriteConfiguration", 33152}}, {"ReadDeadband", "WriteConfiguration"},
         StatusText(33152)},
        {"module silent", {{"Persist", HS_TIMEOUT}},
         {"ReadDeadband", "WriteConfiguration", "WriteDeadband", "Persist"}, "Device not responding."},
        {"firmware without deadband",
         {{"ReadDeadband", HS_UNKNOWN_ERROR}},
         {"ReadDeadband", "ReadModuleId", "WriteConfiguration", "Persist"},
         "",
         true},
        {"silent during the check",
         {{"ReadDeadband", HS_UNKNOWN_ERROR}, {"ReadModuleId", HS_TIMEOUT}},
         {"ReadDeadband", "ReadModuleId", "WriteConfiguration", "WriteDeadband", "Persist"},
         "",
         false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new script for each case, with an empty list of calls, so that no call carries over
        // from the case before.
        ScriptedConfigurator::Script script{c.statuses, {}};
        FakeUIServices ui;
        SAFEARRAY *record = DeviceRecord(*module, "eth", {}, "1").release();
        SAFEARRAY *tree = nullptr;
        {
            CConfigureDialog d(ui, "eth", "ai", &record, &tree, false);
            // Set before OnInitDialog, because opening already makes a configurator to read the
            // deadband.
            d.SetConfiguratorMaker(ScriptedConfigurator::Maker(script));
            d.OnInitDialog();
            EXPECT_EQ(d.FirmwareLacksDeadband(), c.lacks);
            EXPECT_EQ(d.ModuleSilent(), c.silent);
            // OnOK returns true exactly in those cases that expect no message.
            EXPECT_EQ(d.OnOK(), c.message.empty());
            // The list covers opening and Apply together, so the reads of the firmware check come
            // first.
            EXPECT_EQ(script.calls, c.calls);
            const auto messages = ui.Messages();
            if (c.message.empty()) {
                EXPECT_TRUE(messages.empty());
            } else {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0], (RecordedMessage{c.message, "Error", MessageIcon::Information}));
            }
        }
        (void)DestroyRecord(record);
    }
}
