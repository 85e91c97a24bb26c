// The channel dialog's command section, Send and Create Item: the model
// with the scripted UI, on the serial simulator through the real exports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_tables.h>

#include "channel_commands_fixture.h"
#include "core/status.h"
#include "dialogmodels/channel_command_items.h"
#include "dialogmodels/channel_dialog.h"
#include "ui/status_text.h"

namespace vx::ui {
namespace {

// Expected messages are compared whole, so text, caption, icon and buttons must all match.
RecordedMessage Said(const std::string &text, const char *caption, MessageIcon icon)
{
    return {text, caption, icon, MessageButtons::Ok};
}

const RecordedMessage kSent = Said("Command sent successfully.", "Success", MessageIcon::Information);

// The dialog opened over the fixture's device record and item tree.
class ChannelCommands : public vxtest::ChannelCommandsServer {
protected:
    void TearDown() override
    {
        // The dialog was given the addresses of the record and tree that the base class destroys,
        // so it has to go first.
        dialog.reset();
        ChannelCommandsServer::TearDown();
    }

    CConfigureDialog &Open(const char *device, bool withTree = true)
    {
        // The record and tree must be filled before the dialog opens over them. No window runs
        // here, so OnInitDialog is called by hand. The returned reference is good until TearDown
        // or the next Open.
        Prepare(device, withTree);
        dialog = std::make_unique<CConfigureDialog>(ui, "serial", device, &record, &tree, false);
        dialog->OnInitDialog();
        return *dialog;
    }

    // The channel type entry index of the dialog's type list.
    void ChooseType(int index)
    {
        // Select only sets the list's entry; the handler that a window would call has to follow,
        // or the channels and the command section stay as they were.
        dialog->Select(IDC_CH_TYPE_LIST, index);
        dialog->OnTypeListChange();
    }

    RecordPtr ItemRecord(int k)
    {
        CDNH dnh;
        RecordPtr out;
        // Attaches to the fixture's own tree, so the record read is the one the dialog stored. k
        // counts the items under node 0 from 0, in order of creation.
        EXPECT_EQ(dnh.Attach(&tree), 0u);
        EXPECT_EQ(dnh.GetDeviceRecord(0, k, out.put()), 0u);
        return out;
    }

    std::unique_ptr<CConfigureDialog> dialog;
};

TEST_F(ChannelCommands, TheSectionFollowsTheFirstSelectedChannel)
{
    CConfigureDialog &d = Open("mixed");
    // Channel 0, a discrete input: no registers.
    EXPECT_EQ(d.Control(IDC_CH_CMD_LIST).entries, (std::vector<std::string>{"None"}));
    for (UINT id : {IDC_CH_CMD_LIST, IDC_CH_CMD_ACTIONS, IDC_CH_SEND, IDC_CH_CMD_CREATE})
        EXPECT_FALSE(d.Control(id).enabled) << id;

    ChooseType(2); // the count inputs: channel 6
    EXPECT_EQ(d.SelectedChannels(), (std::vector<int>{6}));
    EXPECT_EQ(d.Control(IDC_CH_CMD_LIST).entries, (std::vector<std::string>{"Counter"}));
    EXPECT_EQ(d.Control(IDC_CH_CMD_LIST).selection, 0);
    EXPECT_EQ(d.Control(IDC_CH_CMD_ACTIONS).entries, (std::vector<std::string>{"Clear", "Latch"}));
    EXPECT_EQ(d.Control(IDC_CH_CMD_ACTIONS).selection, 0);
    EXPECT_TRUE(d.Control(IDC_CH_CMD_ACTIONS).visible);
    EXPECT_FALSE(d.Control(IDC_CH_CMD_EDIT).visible);
    EXPECT_EQ(d.Control(IDC_CH_CMD_LABEL).text, "Action");
    for (UINT id : {IDC_CH_CMD_LIST, IDC_CH_CMD_ACTIONS, IDC_CH_SEND, IDC_CH_CMD_CREATE})
        EXPECT_TRUE(d.Control(id).enabled) << id;
}

TEST_F(ChannelCommands, ABoundedRegisterIsTypedWithinItsAssembledBounds)
{
    CConfigureDialog &d = Open("filt");
    EXPECT_EQ(d.Control(IDC_CH_CMD_LIST).entries, (std::vector<std::string>{"Calibrate", "Pair", "Pair high"}));
    d.Select(IDC_CH_CMD_LIST, 1);
    d.OnCommandChange();
    // Pair at index 1 takes its second byte from "Pair high" at index 2: 1 * 256 + 16 = 272 and 3
    // * 256 + 255 = 1023.
    EXPECT_EQ(d.Control(IDC_CH_CMD_LABEL).text, "Value (272 to 1023)");
    EXPECT_TRUE(d.Control(IDC_CH_CMD_EDIT).visible);
    EXPECT_FALSE(d.Control(IDC_CH_CMD_ACTIONS).visible);
    EXPECT_EQ(d.Control(IDC_CH_CMD_EDIT).text, "");

    // Another channel keeps the register chosen, with an empty edit.
    d.SetText(IDC_CH_CMD_EDIT, "300");
    // One channel at a time is selected here, so the click replaces channel 0 instead of adding to
    // it.
    d.ClickChannel(1);
    EXPECT_EQ(d.SelectedChannels(), (std::vector<int>{1}));
    EXPECT_EQ(d.Control(IDC_CH_CMD_LIST).SelectedText(), "Pair");
    EXPECT_EQ(d.Control(IDC_CH_CMD_EDIT).text, "");
}

TEST_F(ChannelCommands, SendWritesTheChosenActionAndSaysSo)
{
    CConfigureDialog &d = Open("mixed");
    ChooseType(2);
    // Only messages from here on are compared, so any shown while opening do not matter.
    const size_t opened = ui.Messages().size();
    d.Select(IDC_CH_CMD_ACTIONS, 1); // "Latch"
    d.OnSend();
    // 0040 is the mask of channel 6, 0001 that of register 0, and 01 the action's value. The
    // closing D7 equals the low byte of the sum of the characters between ">" and itself, 0x02D7;
    // a changed value changes it too, as D6 for "Clear" shows.
    EXPECT_EQ(LastReceived(), ">02!n0040000101D7\r");
    EXPECT_EQ(sim->State(2)->commands[6][0], 1);
    // Sending "Clear" second makes the 0 below meaningful, since the simulator held 1 just before.
    d.Select(IDC_CH_CMD_ACTIONS, 0); // "Clear"
    d.OnSend();
    EXPECT_EQ(LastReceived(), ">02!n0040000100D6\r");
    EXPECT_EQ(sim->State(2)->commands[6][0], 0);
    const auto messages = ui.Messages();
    EXPECT_EQ(std::vector<RecordedMessage>(messages.begin() + long(opened), messages.end()),
              (std::vector<RecordedMessage>{kSent, kSent}));
    // Each Send must give the wait cursor back and remove the temporary item it works through.
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
    EXPECT_FALSE(TempItemLeft("mixed"));
}

TEST_F(ChannelCommands, SendTakesABoundedValueOnlyWithinItsBounds)
{
    CConfigureDialog &d = Open("pulse");
    EXPECT_EQ(d.Control(IDC_CH_CMD_LIST).SelectedText(), "Pulse");
    EXPECT_EQ(d.Control(IDC_CH_CMD_LABEL).text, "Value (1 to 250)");
    // Counted after opening, so that frames exchanged while the dialog opened are left out.
    const size_t before = Received().size();

    d.SetText(IDC_CH_CMD_EDIT, "300");
    d.OnSend();
    EXPECT_EQ(d.TakeFocusRequest(), IDC_CH_CMD_EDIT);
    // Below the range, not a whole number, and 2 to the power 32, which would turn into 0 in 32
    // bits. Each refusal puts the focus back on the edit.
    for (const char *refused : {"0", "2.5x", "4294967296"}) {
        d.SetText(IDC_CH_CMD_EDIT, refused);
        d.OnSend();
        EXPECT_EQ(d.TakeFocusRequest(), IDC_CH_CMD_EDIT) << refused;
    }
    d.SetText(IDC_CH_CMD_EDIT, "");
    d.OnSend(); // nothing, not even a message
    EXPECT_EQ(d.TakeFocusRequest(), 0u);
    EXPECT_EQ(Received().size(), before);
    // One warning for "300" and one for each of the three texts in the loop; the empty edit adds
    // none.
    EXPECT_EQ(ui.Messages(), std::vector<RecordedMessage>(4, Said("Command value is out of range.", "Warning",
                                                                 MessageIcon::Exclamation)));

    d.SetText(IDC_CH_CMD_EDIT, "5");
    d.OnSend();
    EXPECT_EQ(LastReceived(), ">03!n0001000105D9\r");
    EXPECT_EQ(ui.Messages().back(), kSent);
    EXPECT_FALSE(TempItemLeft("pulse"));
}

TEST_F(ChannelCommands, AModuleErrorShowsItsStatusTextAndLeavesNoItem)
{
    // The status the module's refusal comes to through the exports.
    sim->ArmFault(vxsim::Fault::Error(0x07).At(2).On("!n"));
    // Sending once without the dialog finds out the status, so the test need not hold its number.
    // It stays 0 if nothing is thrown.
    DWORD refused = 0;
    try {
        SendChannelCommand("serial", "mixed", CommandItemRecord(1, {}, "0040:0001", "mixed"), 1, 1);
    } catch (const CHSStatusError &e) {
        refused = e.code;
    }
    // With no status there would be nothing to compare the dialog's message with, so the test
    // stops here.
    ASSERT_NE(refused, 0u);
    EXPECT_FALSE(TempItemLeft("mixed"));

    CConfigureDialog &d = Open("mixed");
    ChooseType(2);
    const size_t opened = ui.Messages().size();
    // The fault is armed anew for the dialog's own Send.
    sim->ArmFault(vxsim::Fault::Error(0x07).At(2).On("!n"));
    d.OnSend();
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), opened + 1);
    EXPECT_EQ(messages.back(), Said(StatusText(refused), "Error", MessageIcon::Stop));
    // The comparison above would also hold if both texts were empty.
    EXPECT_FALSE(messages.back().text.empty());
    EXPECT_FALSE(TempItemLeft("mixed"));
}

TEST_F(ChannelCommands, NothingIsSentOrCreatedWithoutAnItemTree)
{
    // The tree pointer stays null while the device record is there, so the refusals depend on the
    // tree alone.
    CConfigureDialog &d = Open("mixed", false);
    ChooseType(2);
    const size_t before = Received().size();
    d.OnSend();
    d.OnCreateCommandItem();
    d.OnCreateAttributeItem();
    // An empty tree holds no device either.
    CDNH dnh;
    // Attaching to the null pointer makes an empty tree in place. The dialog holds the pointer's
    // address, so its next calls see that tree.
    ASSERT_EQ(dnh.Attach(&tree), 0u);
    d.OnSend();
    d.OnCreateCommandItem();
    // A refused call must not add a device node on the way.
    EXPECT_EQ(dnh.GetCommCount(), 0);
    EXPECT_EQ(Received().size(), before);
    const RecordedMessage refusal =
        Said("The device has not been created yet.\nClick OK in the Device Configuration\ndialog and try the "
             "operation again.",
             "Error", MessageIcon::Exclamation);
    // Three refusals without a tree and two with an empty one.
    EXPECT_EQ(ui.Messages(), std::vector<RecordedMessage>(5, refusal));
}

TEST_F(ChannelCommands, CreateItemNamesCommandItemsFreelyAndKeepsThemAfterCancel)
{
    CConfigureDialog &d = Open("mixed");
    ChooseType(2);
    d.OnCreateCommandItem();
    d.OnCreateCommandItem();
    // Items go into the tree as they are created, so cancelling the dialog does not take them
    // back.
    d.OnCancel();
    EXPECT_EQ(ItemNames(&tree), (std::vector<std::string>{"Counter @Ch6", "Counter @Ch6 0"}));
    EXPECT_EQ(ui.Messages(),
              (std::vector<RecordedMessage>{
                  Said("A data item named \"Counter @Ch6\"\nwas created for this command.", "Success",
                       MessageIcon::Information),
                  Said("A data item named \"Counter @Ch6 0\"\nwas created for this command.", "Success",
                       MessageIcon::Information)}));

    // Item 1 is the one whose name got a number; its address is the same as the first one's, as
    // only the name has to differ.
    const RecordPtr second = ItemRecord(1);
    const CRecordReader r(second.get());
    EXPECT_EQ(r.Text(kItemAddress), "0040:0001");
    EXPECT_EQ(r.IntegerFromEnd(kItemType), 6);
    EXPECT_EQ(r.Integer(kItemAccessRights), 1);
    EXPECT_EQ(r.Integer(kItemOnDataChange), 0);
    EXPECT_EQ(r.Integer(kItemClientDataType), 19);
    EXPECT_EQ(r.Integer(kItemCount), 1);
    // Counter offers actions and has no bounds, so its item takes the one-byte range 0 to 255.
    EXPECT_EQ(r.Real(kItemMaxRange), 255.0);
    EXPECT_EQ(r.Real(kItemMinRange), 0.0);
    EXPECT_EQ(r.Text(kItemUnit), " ");
    EXPECT_EQ(r.Text(kItemDevice), "mixed");
}

TEST_F(ChannelCommands, CreateItemForABoundedRegisterTakesItsBounds)
{
    CConfigureDialog &d = Open("filt");
    d.Select(IDC_CH_CMD_LIST, 1); // "Pair", indexes 1 and 2
    d.OnCommandChange();
    d.OnCreateCommandItem();
    EXPECT_EQ(ItemNames(&tree), (std::vector<std::string>{"Pair @Ch0"}));
    const RecordPtr item = ItemRecord(0);
    const CRecordReader r(item.get());
    // Channel 0 gives 0001. Indexes 1 and 2 give bits 2 + 4 = 0006, so one item covers both bytes
    // of the register.
    EXPECT_EQ(r.Text(kItemAddress), "0001:0006");
    EXPECT_EQ(r.Real(kItemMaxRange), 1023.0);
    EXPECT_EQ(r.Real(kItemMinRange), 272.0);
}

TEST_F(ChannelCommands, CreateItemForAnAttributeOfOneOrSeveralChannels)
{
    CConfigureDialog &d = Open("filt");
    EXPECT_EQ(d.Control(IDC_CH_ATTR_LIST).SelectedText(), "Input filter");
    d.OnCreateAttributeItem();
    // SetCheck changes only the box; OnOneAtATime makes the dialog act on it. After that the click
    // on channel 1 adds to channel 0 instead of replacing it.
    d.SetCheck(IDC_CH_ONE_AT_A_TIME, kUnchecked);
    d.OnOneAtATime();
    d.ClickChannel(1);
    EXPECT_EQ(d.SelectedChannels(), (std::vector<int>{0, 1}));
    d.OnCreateAttributeItem();
    EXPECT_EQ(ItemNames(&tree), (std::vector<std::string>{"Input filter @Ch0", "Input filter @Multi"}));
    EXPECT_EQ(ui.Messages().front(), Said("A data item named \"Input filter @Ch0\"\nwas created for this attribute.",
                                          "Success", MessageIcon::Information));

    struct Expected {
        const char *address;
        long count;
    };
    // Channels 0 and 1 give the mask 1 + 2 = 0003 and a count of 2, one element for each channel.
    // The attribute's mask stays 0001.
    const Expected expected[] = {{"0001:0001", 1}, {"0003:0001", 2}};
    for (int k = 0; k < 2; ++k) {
        const RecordPtr item = ItemRecord(k);
        const CRecordReader r(item.get());
        EXPECT_EQ(r.Text(kItemAddress), expected[k].address);
        EXPECT_EQ(r.Integer(kItemCount), expected[k].count);
        EXPECT_EQ(r.IntegerFromEnd(kItemType), 7);
        EXPECT_EQ(r.Integer(kItemAccessRights), 2);
        // value_or turns a missing field into 0, so it fails here; an empty optional compared with
        // 0 directly would count as different and pass.
        EXPECT_NE(r.Integer(kItemOnDataChange).value_or(0), 0);
        EXPECT_EQ(r.Integer(kItemClientDataType), 19);
        EXPECT_EQ(r.Real(kItemMaxRange), 255.0);
        EXPECT_EQ(r.Real(kItemMinRange), 0.0);
        EXPECT_EQ(r.Text(kItemUnit), " ");
        EXPECT_EQ(r.Text(kItemDevice), "filt");
    }
}

} // namespace
} // namespace vx::ui
