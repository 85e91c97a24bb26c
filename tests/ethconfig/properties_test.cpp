// The module property page on the caller's record: what it shows, what
// DoConfigDialog answers, Apply and its refusals, and the firmware question.
#include "support/dialog_fixture.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

namespace {

using namespace vxecfgtest;
using namespace vxecfg;

using PropertiesTest = DialogTest;

const std::string kNoModule = "Error: No module specified.";

TEST(PropertiesHeadless, WithoutARecordTheSheetSaysSoAndCloses)
{
    CHeadlessDialogs h;
    auto &ui = h.ui;
    // The runner calls this script only after OnInit has succeeded, so the failure it adds would
    // show that a null record had got that far.
    h.runner.properties = [](CVX2400Properties &) {
        ADD_FAILURE() << "the sheet ran without a module";
        return true;
    };
    EXPECT_EQ(RunConfigDialog(h.context, nullptr), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kNoModule);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::kStop);
}

TEST(PropertiesHeadless, FillShowsSerialRevisionAddressesAndMac)
{
    CHeadlessDialogs h;
    CEthernetCfg record{};
    // The top byte 0x41 is the letter A of the revision and the lower 24 bits are the serial
    // number in six hex digits, so the page shows "000123 - Revision A".
    record.serial = 0x41000123u;
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x17};
    std::memcpy(record.mac, mac, 6);
    record.ipAddress = Ip("10.1.2.3");
    record.timeServer = Ip("10.1.2.9");
    std::memset(record.comment, 'c', sizeof record.comment); // 32 long: no terminator
    CVX2400Properties page(h.context, &record);
    ASSERT_TRUE(page.OnInit());
    EXPECT_EQ(page.Text(kIdSerial), "000123 - Revision A");
    EXPECT_EQ(page.Text(kIdMacAddress), "02:00:00:00:00:17");
    EXPECT_EQ(page.Text(kIdIpAddress), "10.1.2.3");
    // The mask was never set, and a zero address is shown in dotted form rather than as an empty
    // edit.
    EXPECT_EQ(page.Text(kIdSubnetMask), "0.0.0.0");
    EXPECT_EQ(page.Text(kIdTimeServer), "10.1.2.9");
    EXPECT_EQ(page.Text(kIdComment), std::string(32, 'c'));
    // Filling the edits must not count as a change by the user. The firmware button is enabled
    // even though this record is not configured; that refusal comes when it is pressed, as the
    // next test shows.
    EXPECT_FALSE(page.Modified());
    EXPECT_TRUE(page.FirmwareEnabled());

    page.SetText(kIdComment, std::string(40, 'x'));
    EXPECT_EQ(page.Text(kIdComment), std::string(32, 'x')) << "the comment edit holds 32";
    page.SetText(kIdGateway, "10.1.2.1.and.more");
    EXPECT_EQ(page.Text(kIdGateway), "10.1.2.1.and.mo") << "an address edit holds 15";
}

// One record state and the box it leads to. shownStart is only the beginning of the text, and
// asked tells a question from a plain warning.
struct FirmwareCase {
    WORD version;
    BOOL configured;
    std::string shownStart;
    bool asked;
};

TEST(PropertiesHeadless, FirmwareAsksWithTheVersionOrSaysWhyNot)
{
    // The version is read as hex digits, the high byte before the point: 0x0205 is 2.05 and 0x0110
    // is 1.10. Zero stands for missing firmware and may still be upgraded, whereas a module that
    // is not configured is turned away with a warning.
    const FirmwareCase cases[] = {
        {0x0205, TRUE, "Upgrade Firmware: The module is currently running firmware version 2.05.\n\nUpgrading", true},
        {0x0000, TRUE, "Upgrade Firmware: The module's firmware is missing or corrupt.", true},
        {0x0110, FALSE,
         "Upgrade Firmware: The module is currently running firmware version 1.10.\n\nYou must assign an IP "
         "address to the device before upgrading the firmware.",
         false},
    };
    for (const FirmwareCase &c : cases) {
        SCOPED_TRACE(c.shownStart);
        // New dialogs for each case, so that the first recorded call belongs to this one.
        CHeadlessDialogs h;
        auto &ui = h.ui;
        CEthernetCfg record{};
        record.firmwareVersion = c.version;
        record.configured = c.configured;
        CVX2400Properties page(h.context, &record);
        ASSERT_TRUE(page.OnInit());
        page.Firmware(); // answered No
        ASSERT_EQ(ui.calls.size(), 1u);
        // rfind from position 0 can match only at the start, so a result of 0 means that the call
        // begins with the expected text.
        EXPECT_EQ(ui.calls[0].rfind((c.asked ? "ask " : "message ") + c.shownStart, 0), 0u) << ui.calls[0];
        EXPECT_EQ(ui.messages[0].icon, c.asked ? MessageIcon::kQuestion : MessageIcon::kWarning);
        EXPECT_FALSE(page.Acted());
    }
}

TEST_F(PropertiesTest, LookingAndOkWithoutChangesGiveZero)
{
    Serve({SimulatedModule(1)});
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    // No script is set yet, so the runner ends the sheet as cancelled. The second run ends it with
    // OK, and both must give 0 without a packet or a message.
    EXPECT_EQ(RunConfigDialog(context, &record), 0) << "closed at once";
    runner.properties = [](CVX2400Properties &page) { return page.OnOK(); };
    EXPECT_EQ(RunConfigDialog(context, &record), 0) << "OK without changes";
    EXPECT_TRUE(sim->Received().empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PropertiesTest, ApplyOfANewCommentReachesTheModule)
{
    Serve({SimulatedModule(1)});
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    // Starts as true so that the false expected later can come only from the script.
    bool firmwareWhileTyped = true;
    runner.properties = [&](CVX2400Properties &page) {
        page.SetText(kIdComment, "Boiler house");
        firmwareWhileTyped = page.FirmwareEnabled();
        // Apply sends the settings, commits them and queries the module again, which gives the
        // three commands checked below. The OK that follows finds nothing left to send, so no
        // further command appears.
        EXPECT_TRUE(page.Apply());
        EXPECT_TRUE(page.FirmwareEnabled()) << "enabled again once applied";
        EXPECT_FALSE(page.Modified());
        EXPECT_FALSE(page.Dirty());
        return page.OnOK();
    };
    EXPECT_EQ(RunConfigDialog(context, &record), 1);
    EXPECT_FALSE(firmwareWhileTyped) << "typing disables the firmware button";
    // The comment may fill its 32 bytes without a terminator, so it is read through BoundedText
    // rather than as a C string.
    EXPECT_EQ(std::string(BoundedText(sim->Module(0).state.comment)), "Boiler house");
    EXPECT_EQ(std::string(BoundedText(record.comment)), "Boiler house") << "re-queried into the caller's record";
    EXPECT_EQ(ReceivedCommands(), (std::vector<uint8_t>{kSetConfig, kCommitConfig, kQuery}));
    ExpectSettled();
}

// A text typed into one control and the message that has to refuse it.
struct RefusedApply {
    UINT control;
    std::string text;
    std::string shown;
};

TEST_F(PropertiesTest, ApplyRefusesAnAddressThatIsNoneAndSendsNothing)
{
    Serve({SimulatedModule(1)});
    const RefusedApply cases[] = {
        {kIdIpAddress, "0.0.0.0", "Invalid IP Address: You must assign a valid IP address to the VX-2400."},
        {kIdSubnetMask, "255.255.255.0x", "Invalid IP Address: The Subnet Mask is not a valid IP address."},
        {kIdGateway, "10.0.0.256", "Invalid IP Address: The Gateway is not a valid IP address."},
        {kIdTimeServer, "10.0.0", "Invalid IP Address: The Time Server is not a valid IP address."},
        {kIdIpAddress, "", "Invalid IP Address: The IP Address is not a valid IP address."},
    };
    for (const RefusedApply &c : cases) {
        SCOPED_TRACE(c.text);
        ui.messages.clear();
        CEthernetCfg record = RecordOf(SimulatedModule(1));
        // The snapshot shows that a refused Apply leaves the caller's record as it was.
        const std::string before = Fields(record);
        runner.properties = [&](CVX2400Properties &page) {
            page.SetText(c.control, c.text);
            EXPECT_FALSE(page.Apply());
            EXPECT_EQ(page.Text(c.control), c.text) << "kept as typed";
            EXPECT_TRUE(page.Modified());
            EXPECT_FALSE(page.FirmwareEnabled());
            return false;
        };
        EXPECT_EQ(RunConfigDialog(context, &record), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.shown);
        EXPECT_EQ(Fields(record), before);
    }
    // Checked after the loop, so it covers the five cases together.
    EXPECT_TRUE(sim->Received().empty());
    ExpectSettled();
}

TEST_F(PropertiesTest, ResetAsksThenResetsAndRequeries)
{
    Serve({SimulatedModule(1)});
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    runner.properties = [&](CVX2400Properties &page) {
        // No answer is queued for this call, so the question counts as cancelled and no packet may
        // leave. The second call finds the queued OK.
        page.ResetModule(); // Cancel
        EXPECT_TRUE(sim->Received().empty());
        ui.answers.push_back(MessageAnswer::kOk);
        page.ResetModule();
        return false;
    };
    EXPECT_EQ(RunConfigDialog(context, &record), 1) << "a reset counts even when the sheet is cancelled";
    EXPECT_EQ(ReceivedCommands(), (std::vector<uint8_t>{kFactoryReset, kQuery}));
    // The two messages are the two questions. A reset that succeeds adds no message of its own.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Confirm Reset: Reset the module to its factory settings?");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::kQuestion);
    ExpectSettled();
}

TEST_F(PropertiesTest, AModuleThatIsGoneIsReportedAfterTheReset)
{
    Serve({SimulatedModule(1)});
    // The reset and the query after it carry the MAC of module 2 while only module 1 is served, so
    // both go unanswered.
    CEthernetCfg record = RecordOf(SimulatedModule(2)); // nobody answers for it
    ui.answers.push_back(MessageAnswer::kOk);
    runner.properties = [&](CVX2400Properties &page) {
        page.ResetModule();
        return false;
    };
    // The reset counts as done even though no module confirmed it.
    EXPECT_EQ(RunConfigDialog(context, &record), 1);
    // The question comes first, then the reset's missing answer, then the query's. The query
    // therefore still runs after a failed reset.
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[1].text, kNoResponse);
    EXPECT_EQ(ui.messages[2].text, "Error: The module could not be found.");
    EXPECT_EQ(ui.messages[2].icon, MessageIcon::kWarning);
    ExpectSettled();
}

TEST_F(PropertiesTest, HelpAndTooltipsGoByControlId)
{
    CEthernetCfg record{};
    CVX2400Properties page(context, &record);
    // Help needs only the control's id, so the page is used here without OnInit.
    page.ShowHelp(kIdFirmware);
    ASSERT_EQ(ui.helps.size(), 1u);
    EXPECT_EQ(ui.helps[0], std::make_pair(std::string("varnex.hlp"), UINT(kIdFirmware)));
    // Every tooltip names a string by id, and an id without a text would leave an empty tip.
    for (const ControlTip &tip : CVX2400Properties::Tooltips())
        EXPECT_FALSE(EConfigText(tip.text).empty()) << tip.text;
}

} // namespace
