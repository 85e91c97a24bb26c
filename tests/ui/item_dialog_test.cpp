// The item dialog's model and its terminal drawings, without any window:
// module descriptions from tests/data/mis, terminal texts in a registry of
// the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>
#include <platform/registry.h>

#include "../server/serial/module_fixtures.h"
#include "../support/scratch_dir.h"
#include "dialogmodels/item_dialog.h"
#include "dialogmodels/terminal_board.h"
#include "fake_ui_services.h"
#include "mis/settings_attrib.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "strings/status_codes.h"
#include "terminal_fixture.h"

using namespace vx::ui;

namespace {

// Drives the terminal board and the item dialog's model directly and checks the letters drawn, the
// texts shown and the item record built. TerminalKey puts texts under a module type's registry
// key, Read loads them into a board, and Apply draws or releases one channel, which Pictures
// flattens into 32 letters. A Dialog ties a module, its device record, an optional item record and
// a fake UI to one model. The dialog tests call Prepare first, then act through SetField or the
// event handlers, and after OnOK read the result from held.
constexpr DWORD kVx3108 = 0x0181, kVx5412 = 0x01A5, kVx4216 = 0x0192;

// A registry of this process's own, before the first key is opened.
const bool g_registry = [] {
    // Runs while this file's statics are initialized, so before any test body. The last argument
    // replaces a value inherited from the environment, which keeps the tests away from another
    // registry directory.
    setenv("VARNEX_REGISTRY_DIR", ProcessScratchDir("itemdlg").Folder().c_str(), 1);
    return true;
}();

// A count output module, which no fixture file describes.
const char kCountOutputs[] = R"([module]
kind = io
type_id = 0x01C2
name = VX-CO2
slots = 2
[channel]
type = 0x0071
count = 2
kind = 5
width = 16
[range]
id = 1
blocks = 1
encoding = 1
min = 0
max = 65535
)";

// Builds the device record a dialog reads its defaults from: the 250.0 here is the advise rate a
// new item starts with. A failed build is reported by EXPECT because ASSERT cannot be used in a
// function that returns a value.
RecordPtr DeviceRecord(const CModule &module, const std::string &configurationTable = "")
{
    RecordPtr record;
    EXPECT_EQ(BuildDeviceRecord(record.put(), 1, LONG(module.GetTypeId()), TRUE, 250.0, 1000, 3, 0, 0, 0, 0, "1",
                                module.GetName(), "COM1", configurationTable, "", "", "", module.GetChannelTypeList()),
              0u);
    return record;
}

// The builder takes the maximum before the minimum, the reverse of this function's parameters.
// VT_UI4, access 1 and the unit " " are fixed here so that a test can tell whether OnOK kept them.
RecordPtr ItemRecord(WORD itemType, const std::string &address, double min = 0, double max = 0)
{
    RecordPtr record;
    EXPECT_EQ(BuildIOPointRecord(record.put(), 1, 1, FALSE, VT_UI4, VT_UI4, 100.0, 1, max, min, 0, SHORT(itemType),
                                 address, "dev", " "),
              0u);
    return record;
}

// One dialog on a module, as ConfigureIOPoint makes it; item (adopted) is
// the caller's record, NULL for a new item.
struct Dialog {
    // Members are initialized in the order they are declared, so module must stay first: the
    // device record is built from the member, as m has been moved from by then. The model comes
    // last because it is given the device record, the address of held and the fake UI.
    explicit Dialog(std::shared_ptr<CModule> m, SAFEARRAY *item = nullptr, const std::string &configurationTable = "")
        : module(std::move(m)), device(DeviceRecord(*module, configurationTable)), held(item),
          model("dev", device.get(), "Item 1", &held, module, ui)
    {
    }
    // OnOK stores its record through the pointer to held, so this frees whichever record is there
    // at the end, the adopted one or its successor.
    ~Dialog() { DestroyRecord(held); }
    // A copy would free the same record twice, and its model would still write to the first
    // dialog's held.
    Dialog(const Dialog &) = delete;
    Dialog &operator=(const Dialog &) = delete;

    std::shared_ptr<CModule> module;
    RecordPtr device;
    SAFEARRAY *held;
    FakeUIServices ui;
    CIOPointDialog model;
};

// Gives the text form of a table in which one channel has a range set, ready for Dialog's
// configurationTable.
std::string ConfigurationTableWithRange(int channel, unsigned range)
{
    CVXAttrib attrib;
    attrib.SetRange(channel, range);
    return attrib.BuildText();
}

// The pictures of terminals 1 to 32 as one letter each ('.' inactive).
std::string Pictures(const CTerminalBoard &board)
{
    std::string letters;
    for (int t = 1; t <= kTerminalCount; ++t)
        letters += board.Picture(t) == kPictureInactive ? '.' : kPictureLetters[size_t(board.Picture(t))];
    return letters;
}

} // namespace

// The parser only splits text and does not check terminal numbers: 40 and 0 come through here and
// are ignored later by Apply. Both ':' and '-' may follow a letter, yet '-' can itself name a
// group, as in "-:14". A lower-case letter opens no group, so its number is dropped, while "B 5"
// needs no separator but the space.
TEST(TerminalBoard, GroupsOfATerminalText)
{
    const struct {
        const char *text;
        std::vector<TerminalGroup> groups;
    } cases[] = {
        {"V:1 2 C:3", {{'V', {1, 2}}, {'C', {3}}}},
        {"S-25", {{'S', {25}}}},
        {"+:13 -:14", {{'+', {13}}, {'-', {14}}}},
        {"V:1 x 2 I:4", {{'V', {1}}, {'I', {4}}}}, // "x" ends the group; "2" belongs to none
        {"A:29 40 0", {{'A', {29, 40, 0}}}},
        {"V:", {{'V', {}}}},
        {"", {}},
        {"q:1 B 5", {{'B', {5}}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CTerminalBoard::Groups(c.text), c.groups) << c.text;
}

TEST(TerminalBoard, ReadsTheModuleTypesTexts)
{
    const TerminalKey good(kVx3108, kVx3108Terminals);
    // Writes values "0" and "2" only, so a read of more than one slot meets a hole at "1".
    const TerminalKey gap(kVx5412, {"V:1", "V:3"}, {"0", "2"});
    std::vector<std::string> eighteen;
    // Each text is well over 100 characters, so a cut is visible, and each begins with its own
    // number, so a mixed-up slot would be too.
    for (int i = 0; i < 18; ++i)
        eighteen.push_back("V:" + std::to_string(i + 1) + " " + std::string(120, '7'));
    const TerminalKey many(kVx4216, eighteen);

    CTerminalBoard board;
    EXPECT_EQ(board.Read(kVx3108, 8), 0u);
    EXPECT_TRUE(board.HasDrawing());
    EXPECT_EQ(board.Text(7), kVx3108Terminals[7]);
    // Reading loads texts only; nothing is drawn until a channel is applied.
    EXPECT_EQ(Pictures(board), std::string(32, '.'));

    CTerminalBoard capped; // 18 slots: 16 texts, each within its 100 bytes
    EXPECT_EQ(capped.Read(kVx4216, 18), 0u);
    EXPECT_TRUE(capped.HasDrawing());
    // The 100 bytes include the terminating null, which leaves 99 characters: "V:16 " and 94 of
    // the 120 sevens.
    EXPECT_EQ(capped.Text(15), eighteen[15].substr(0, 99));

    CTerminalBoard missing;
    EXPECT_EQ(missing.Read(kVx5412, 12), VX_REGISTRY_ERROR) << "no value \"1\"";
    EXPECT_FALSE(missing.HasDrawing());
    // The same board can be read again after a failure. With one slot the missing value "1" is
    // never reached.
    EXPECT_EQ(missing.Read(kVx5412, 1), 0u) << "only value \"0\" is asked for";

    CTerminalBoard none;
    // A module type without a key is no error: the read succeeds and there is simply no drawing.
    EXPECT_EQ(none.Read(0x0155, 4), 0u);
    EXPECT_FALSE(none.HasDrawing());

    // Creates the key without values, so that a value of the wrong type can be put in by hand
    // below.
    const TerminalKey number(0x0155, {});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Terminals\\0155", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const DWORD one = 1;
    // The value has the right name but is a number, and Read must report it instead of taking its
    // four bytes as text.
    RegSetValueExA(key, "0", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one);
    RegCloseKey(key);
    EXPECT_EQ(none.Read(0x0155, 4), VX_REGISTRY_ERROR) << "a value that is no text";
}

// Text 1200 is the path in front of a module type's four hexadecimal digits, the same path the
// test above opens for 0155. Text 33480 is the name a new item gets from Prepare.
TEST(ItemDialog, Texts)
{
    const struct {
        UINT id;
        const char *text;
    } texts[] = {
        {1200, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Terminals\\"},
        {1273, "User-defined name of item"},
        {1274, "User-defined name of device"},
        {1275, "Advise rate for item"},
        {1276, "Report data only when it changes"},
        {1277, "Type of channel on Varnex Module"},
        {1278, "Hexadecimal mask of selected channels"},
        {1279, "Discard changes"},
        {1280, "Save changes"},
        {33480, "New IOPoint"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(LoadResourceString(t.id), t.text) << t.id;
}

TEST(TerminalBoard, ChannelsUseAndReleaseTheirTerminals)
{
    // Channels 0 and 2 share terminal 17, and channels 0 and 1 share 25. Channels 0 and 1 both
    // claim terminal 1, and channel 1 names it twice, as C and as V.
    const TerminalKey key(kVx3108, {"V:1 I:2 C:17 S-25", "C:1 V:1 I:3 S-25", "V:5 I:6 C:17", "+:0 -:33 E:32"});
    CTerminalBoard board;
    ASSERT_EQ(board.Read(kVx3108, 4), 0u);
    board.Apply(0, true);
    board.Apply(2, true);
    EXPECT_EQ(Pictures(board), "VI..VI..........C.......S.......");
    // A terminal remembers every channel that uses it, which is what lets one channel go without
    // wiping the other's picture.
    EXPECT_TRUE(board.UsedBy(17, 0) && board.UsedBy(17, 2));
    board.Apply(2, false); // the common terminal stays drawn for channel 0
    EXPECT_EQ(Pictures(board), "VI..............C.......S.......");
    // Groups are drawn in the letter order V, I, C, ...: C wins over V.
    board.Apply(1, true);
    EXPECT_EQ(Pictures(board), "CII.............C.......S.......");
    // Terminals 2 and 17 belonged to channel 0 alone by now and go blank; 1, 3 and 25 are still
    // held by channel 1.
    board.Apply(0, false);
    EXPECT_EQ(Pictures(board), "C.I.....................S.......");
    board.Apply(3, true); // 0 and 33 are no terminals
    // Channels run from 0 to 15, so 16 and -1 must change nothing; only E on terminal 32 is added
    // by these three calls.
    board.Apply(16, true);
    board.Apply(-1, true);
    EXPECT_EQ(Pictures(board), "C.I.....................S......E");
}

TEST(ItemDialog, ANewItemOnAnAnalogModule)
{
    const TerminalKey key(kVx3108, kVx3108Terminals);
    // Without an item record Prepare falls back on defaults: the device's name and advise rate,
    // reporting on change, and the first channel selected.
    Dialog d(FixtureModule("vx3108.mis"));
    ASSERT_EQ(d.model.Prepare(), 0u);
    EXPECT_EQ(d.model.Name(), "New IOPoint");
    EXPECT_EQ(d.model.DeviceName(), "dev");
    EXPECT_EQ(d.model.AdviseRate(), 250.0);
    EXPECT_TRUE(d.model.OnDataChange());
    EXPECT_EQ(d.model.TypeEntries(), std::vector<std::string>{"Analog input"});
    EXPECT_EQ(d.model.SelectedEntry(), 0);
    EXPECT_EQ(d.model.ItemType(), 2);
    EXPECT_EQ(d.model.MaskText(), "0001");
    for (int c = 0; c < kItemChannels; ++c) {
        EXPECT_EQ(d.model.Checked(c), c == 0) << c;
        // The module has eight points, so boxes 8 to 15 stay disabled.
        EXPECT_EQ(d.model.Enabled(c), c < 8) << c;
    }
    EXPECT_TRUE(d.model.ShowsDrawing());
    EXPECT_EQ(Pictures(d.model.Board()), "VI..............C.......S.......");
}

TEST(ItemDialog, TheMaskDrawsTheTerminals)
{
    const TerminalKey key(kVx3108, kVx3108Terminals);
    Dialog d(FixtureModule("vx3108.mis"));
    ASSERT_EQ(d.model.Prepare(), 0u);
    // The boxes follow typed text only between focus and kill focus; without this call the changes
    // below would leave them as they are.
    d.model.OnMaskFocus();
    // 0x0005 is bits 0 and 2, so channels 0 and 2 are checked and channel 1 is not.
    d.model.OnMaskChange("0005");
    EXPECT_TRUE(d.model.Checked(0) && !d.model.Checked(1) && d.model.Checked(2));
    EXPECT_EQ(Pictures(d.model.Board()), "VI..VI..........C.......S.......");
    d.model.OnMaskChange("0001"); // channel 2's own terminals go, the shared common stays
    EXPECT_EQ(Pictures(d.model.Board()), "VI..............C.......S.......");
    // 0x80 is bit 7 alone. Leading zeros are not needed, and channel 0's terminals are released in
    // the same step.
    d.model.OnMaskChange("80");
    EXPECT_EQ(Pictures(d.model.Board()), "..............+-......X.....AB..");
    d.model.OnMaskKillFocus();
    // Clicks work the other way round, from box to mask: bit 7 off and bit 1 on give 0x0002,
    // written in four digits.
    d.model.OnChannelClick(7, false);
    d.model.OnChannelClick(1, true);
    EXPECT_EQ(d.model.MaskText(), "0002");
    EXPECT_EQ(Pictures(d.model.Board()), "..VI.............C......S.......");

    // Without a change the mask edit's text does nothing while not edited.
    d.model.OnMaskChange("00FF");
    EXPECT_EQ(d.model.MaskText(), "00FF");
    EXPECT_FALSE(d.model.Checked(0));
}

TEST(ItemDialog, TheItemTypeEnablesItsChannels)
{
    Dialog d(FixtureModule("vx5412.mis")); // no terminal drawing
    ASSERT_EQ(d.model.Prepare(), 0u);
    EXPECT_FALSE(d.model.ShowsDrawing());
    EXPECT_EQ(d.model.TypeEntries(), (std::vector<std::string>{"Discrete input", "Analog output", "Count input"}));
    EXPECT_EQ(d.model.ItemType(), 0);
    // Channel 0 was selected by default but is no count input, so the switch unchecks it and
    // nothing is left selected.
    EXPECT_TRUE(d.model.SetField(IDC_ITEM_TYPE, "Count input"));
    EXPECT_EQ(d.model.ItemType(), 4);
    EXPECT_EQ(d.model.MaskText(), "0") << "the removed bit leaves the mask as the edit shows it";
    for (int c = 0; c < kItemChannels; ++c)
        EXPECT_EQ(d.model.Enabled(c), c == 6 || c == 7) << c;
    d.model.OnChannelClick(6, true);
    EXPECT_EQ(d.model.MaskText(), "0040");
    // Typed bits of other kinds hold until the edit loses the focus.
    d.model.OnMaskFocus();
    d.model.OnMaskChange("ff");
    EXPECT_TRUE(d.model.Checked(0));
    // Losing the focus cuts 0xFF down to the enabled channels 6 and 7, 0x40 + 0x80 = 0xC0, and
    // rewrites the edit in four digits.
    d.model.OnMaskKillFocus();
    EXPECT_FALSE(d.model.Checked(0));
    EXPECT_EQ(d.model.MaskText(), "00C0");
}

TEST(ItemDialog, OkBuildsTheItemRecord)
{
    const struct {
        const char *what;
        const char *module; // a fixture file, or "" for the count outputs
        std::string configurationTable;
        std::vector<std::pair<UINT, std::string>> fields;
        // In this table a single channel brings its range's unit and limits, while several leave
        // the unit empty and the limits at 0. Analog and count channels give one value each, so
        // mask 5 counts 2, but the four discrete inputs of 000F give a single VT_UI2. A range
        // number the module lacks, such as 9, ends in the same limits as no range at all.
        LONG count;
        VARTYPE vt;
        const char *unit;
        BYTE access;
        double min, max;
        const char *address;
    } cases[] = {
        {"analog input, range 2", "vx3108.mis", ConfigurationTableWithRange(0, 2), {}, 1, VT_R4, "Volts", 0, 0, 5,
         "0001"},
        {"analog input, no range set", "vx3108.mis", "", {}, 1, VT_R4, "Volts", 0, -10, 10, "0001"},
        {"analog input, a range it lacks", "vx3108.mis", ConfigurationTableWithRange(0, 9), {}, 1, VT_R4, "Volts",
         0, -10, 10, "0001"},
        {"current range", "vx3108.mis", ConfigurationTableWithRange(1, 3), {{IDC_ITEM_MASK, "2"}}, 1, VT_R4, "Amps",
         0, 0.004f, 0.020f, "0002"},
        {"typed without leading zeros", "vx3108.mis", "", {{IDC_ITEM_MASK, "5"}}, 2, VT_R4, "", 2, 0, 0, "0005"},
        {"bits beyond the points", "vx3108.mis", "", {{IDC_ITEM_MASK, "FFFF"}}, 8, VT_R4, "", 2, 0, 0, "00FF"},
        {"two count inputs", "vx5412.mis", "", {{IDC_ITEM_TYPE, "Count input"}, {IDC_ITEM_MASK, "00C0"}}, 2, VT_UI2,
         "", 2, 0, 0, "00C0"},
        {"analog output", "vx5412.mis", "", {{IDC_ITEM_TYPE, "Analog output"}, {IDC_ITEM_MASK, "10"}}, 1, VT_R4,
         "Volts", 2, 0, 10, "0010"},
        {"one discrete input", "vx5412.mis", "", {}, 1, VT_BOOL, "Boolean Value", 0, 0, 1, "0001"},
        {"discrete inputs", "vx5412.mis", "", {{IDC_ITEM_MASK, "000F"}}, 1, VT_UI2, "", 2, 0, 0, "000F"},
        {"a count output", "", "", {}, 1, VT_UI2, "Counts", 2, 0, 65535, "0001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty file name selects the description held in this file. The item starts as null,
        // so a record found in held later can only come from OnOK.
        Dialog d(*c.module ? FixtureModule(c.module) : DescribedModule(kCountOutputs), nullptr, c.configurationTable);
        ASSERT_EQ(d.model.Prepare(), 0u);
        // Differs from the device's 250.0, so the record shows that the typed rate was used.
        d.model.SetField(IDC_ITEM_ADVISE_RATE, "500");
        // The order in the table matters: the item type goes in before the mask, because choosing
        // a type unchecks channels of other kinds.
        for (const auto &[control, text] : c.fields)
            EXPECT_TRUE(d.model.SetField(control, text)) << control;
        ASSERT_TRUE(d.model.OnOK());
        EXPECT_TRUE(d.ui.Messages().empty());
        const CRecordReader r(d.held);
        // Stops here if the record is short, since the reads below rely on its elements being
        // present.
        ASSERT_EQ(r.Count(), 14);
        EXPECT_EQ(r.Integer(kItemVersion), 1);
        EXPECT_EQ(r.Integer(kItemAccessRights), c.access);
        EXPECT_EQ(r.Integer(kItemOnDataChange), 1);
        EXPECT_EQ(r.Integer(kItemClientDataType), c.vt);
        EXPECT_EQ(r.Integer(kItemCanonicalDataType), c.vt);
        EXPECT_EQ(r.Real(kItemAdviseRate), 500.0);
        EXPECT_EQ(r.Integer(kItemCount), c.count);
        EXPECT_EQ(r.Text(kItemAddress), c.address);
        EXPECT_EQ(r.Text(kItemDevice), "dev");
        EXPECT_EQ(r.Text(kItemUnit), c.unit);
        // Compared as floats because limits such as 0.004f have no exact double equal to the
        // decimal number.
        EXPECT_FLOAT_EQ(float(*r.Real(kItemMinRange)), float(c.min));
        EXPECT_FLOAT_EQ(float(*r.Real(kItemMaxRange)), float(c.max));
        EXPECT_EQ(r.Integer(kItemMaxLength), 32);
        // The type is looked up from the record's end, unlike the other elements, which are read
        // by their index from the front.
        EXPECT_EQ(r.IntegerFromEnd(kItemType), d.model.ItemType());
    }
}

TEST(ItemDialog, OkWithoutAChannelStaysOpen)
{
    Dialog d(FixtureModule("vx3108.mis"));
    ASSERT_EQ(d.model.Prepare(), 0u);
    // The edit accepts a mask of zero; it is OnOK that refuses it, with one message and without
    // storing a record.
    EXPECT_TRUE(d.model.SetField(IDC_ITEM_MASK, "0"));
    EXPECT_FALSE(d.model.OnOK());
    EXPECT_EQ(d.held, nullptr);
    EXPECT_EQ(d.ui.Messages(),
              (std::vector<RecordedMessage>{{"One or more channels must be selected to create an item.",
                                             "Address Error", MessageIcon::Exclamation, MessageButtons::Ok}}));
}

TEST(ItemDialog, EditingAnExistingItemKeepsFourteenElements)
{
    const TerminalKey key(kVx3108, kVx3108Terminals);
    RecordPtr item;
    // Access 0, no report on change, then maximum 10 before minimum -10. The device name differs
    // from the dialog's "dev" to show which of the two wins.
    ASSERT_EQ(BuildIOPointRecord(item.put(), 1, 0, FALSE, VT_R4, VT_R4, 100.0, 1, 10, -10, 32, 2, "0004", "its dev",
                                 "Volts"),
              0u);
    // release hands the record to the dialog, which frees it; keeping it in item as well would
    // free it twice.
    Dialog d(FixtureModule("vx3108.mis"), item.release());
    ASSERT_EQ(d.model.Prepare(), 0u);
    // The name comes from the constructor's argument, whereas device name, mask and the change
    // flag come from the record.
    EXPECT_EQ(d.model.Name(), "Item 1");
    EXPECT_EQ(d.model.DeviceName(), "its dev");
    EXPECT_FALSE(d.model.OnDataChange());
    EXPECT_EQ(d.model.MaskText(), "0004");
    // 0x0004 is channel 2 alone, whose text names no S terminal, so 25 stays blank here.
    EXPECT_EQ(Pictures(d.model.Board()), "....VI..........C...............");
    // The second round saves the record the first one stored, so an element added on each save
    // would show as a count above 14.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(d.model.SetField(IDC_IOPOINT_NAME, "Item 2"));
        ASSERT_TRUE(d.model.OnOK());
        const CRecordReader r(d.held);
        EXPECT_EQ(r.Count(), 14);
        EXPECT_EQ(r.Text(kItemAddress), "0004");
        EXPECT_EQ(r.Text(kItemDevice), "its dev");
    }
    EXPECT_EQ(d.model.Name(), "Item 2");
}

TEST(ItemDialog, AttributeAndCommandItemsDescribeThemselves)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        const char *module;
        WORD itemType;
        // The part before the colon is the channel mask, the part after it the number of the
        // command or attribute: "0040:0001" is command 1 on channel 6.
        const char *address;
        // Limits are cut toward zero for the description: 1.7 and 250.9 read 1 and 250, and -3.5
        // reads -3. NaN and 1e12 fit no integer and both read 0.
        double min, max;
        const char *entry;
        std::string description;
        unsigned enabled; // the channel boxes enabled
    } cases[] = {
        {"command with actions", "vx5412.mis", 6, "0040:0001", 0, 0, "Channel command",
         "This item represents the \"Counter\" command of the\r\nselected channel(s).  Writing an action's value "
         "to\r\nthe item executes the command.  This command can\r\nbe executed with the following actions.\r\n\r\n"
         "0 -- Clear\r\n1 -- Latch\r\n",
         0x00C0},
        {"bounded command", "vx4216.mis", 6, "0003:0001", 1.7, 250.9, "Channel command",
         "This item represents the \"Pulse\" command of the\r\nselected channel(s).  Writing value to\r\nthe item "
         "executes the command.  This command can\r\nbe executed with any integer value between 1 and 250.",
         0xFFFF},
        {"limits no integer holds", "vx4216.mis", 6, "0001:0001", nan, 1e12, "Channel command",
         "This item represents the \"Pulse\" command of the\r\nselected channel(s).  Writing value to\r\nthe item "
         "executes the command.  This command can\r\nbe executed with any integer value between 0 and 0.",
         0xFFFF},
        {"attribute with settings", "vx3108.mis", 7, "0001:0001", 0, 0, "Channel attribute",
         "This item represents the \"Filter\" attribute of the\r\nselected channel(s).  This attribute can be set "
         "to\r\nthe following values.\r\n\r\n0 -- 50 Hz\r\n1 -- 60 Hz\r\n",
         0x00FF},
        {"bounded attribute", "vx3108.mis", 7, "0003:0006", -3.5, 16, "Channel attribute",
         "This item represents the \"Averaging\" attribute of the\r\nselected channel(s).  This attribute can be "
         "set to\r\nany integer value between -3 and 16.",
         0x00FF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Dialog d(FixtureModule(c.module), ItemRecord(c.itemType, c.address, c.min, c.max).release());
        CIOPointDialog &model = d.model;
        ASSERT_EQ(model.Prepare(), 0u);
        EXPECT_EQ(model.TypeEntries(), std::vector<std::string>{c.entry});
        EXPECT_FALSE(model.ShowsDrawing());
        EXPECT_TRUE(model.IsChannelItem());
        // An attribute can be advised, a command cannot.
        EXPECT_EQ(model.AdviseEnabled(), c.itemType == 7);
        EXPECT_EQ(model.Description(), c.description);
        unsigned enabled = 0;
        // Gathers the boxes into one mask, so 0x00C0 means that channels 6 and 7 alone can be
        // chosen.
        for (int ch = 0; ch < kItemChannels; ++ch)
            enabled |= model.Enabled(ch) ? 1u << ch : 0u;
        EXPECT_EQ(enabled, c.enabled);
        ASSERT_TRUE(model.OnOK()); // access, types, unit and limits stay the record's
        const CRecordReader r(d.held);
        ASSERT_EQ(r.Count(), 14);
        EXPECT_EQ(r.Text(kItemAddress), c.address);
        EXPECT_EQ(r.Integer(kItemAccessRights), 1);
        EXPECT_EQ(r.Integer(kItemClientDataType), VT_UI4);
        EXPECT_EQ(r.Text(kItemUnit), " ");
        EXPECT_EQ(r.IntegerFromEnd(kItemType), c.itemType);
    }
}

TEST(ItemDialog, AnAttributeItemThatNamesNothingIsInvalid)
{
    // An attribute number the module does not have, a mask without a channel, and attribute number
    // zero.
    for (const char *address : {"0001:0020", "0000:0001", "0001:0000"}) {
        SCOPED_TRACE(address);
        Dialog d(FixtureModule("vx3108.mis"), ItemRecord(7, address).release());
        CIOPointDialog &model = d.model;
        // Prepare only returns the status; the message appears when the caller asks for it with
        // ShowInvalid, and exactly one is expected.
        EXPECT_EQ(model.Prepare(), CIOPointDialog::kInvalidItem);
        model.ShowInvalid();
        EXPECT_EQ(d.ui.Messages(), (std::vector<RecordedMessage>{
                                       {"The item is invalid.  Make sure that the device is configured correctly.",
                                        "Error", MessageIcon::Stop, MessageButtons::Ok}}));
    }
}
