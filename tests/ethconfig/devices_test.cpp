// The network devices dialog: its list, the selection, Device Properties and
// what DoSelectDialog gives back.
#include "support/dialog_fixture.h"

#include <ethconfig/dialog_ids.h>

namespace {

using namespace vxecfgtest;
using namespace vxecfg;

using DevicesTest = DialogTest;

// The serial fills the low 24 bits under a fixed top byte: 0x000300 becomes 0x41000300, which the
// dialog lists as 000300. A larger serial would run into the fixed bits.
vxecfgsim::SimModule WithSerial(int n, uint32_t serial)
{
    vxecfgsim::SimModule m = SimulatedModule(n);
    m.state.serial = 0x41000000u | serial;
    return m;
}

// Gives one column's texts in row order. The tests read column 0 as the address, 1 as the serial,
// 2 as the model and 3 as the module's name.
std::vector<std::string> Column(const CNetworkDevicesDialog &d, int column)
{
    std::vector<std::string> texts;
    for (const auto &row : d.Rows())
        texts.push_back(row.columns[column]);
    return texts;
}

TEST_F(DevicesTest, ModulesAreListedBySerialWhateverTheirAnswerOrder)
{
    auto unconfigured = WithSerial(3, 0x000200);
    unconfigured.state.configured = FALSE;
    // Served as 300, 100, 200, so neither this order nor its reverse passes for a sort by serial.
    // The other columns must then follow their rows: modules 2, 3, 1.
    Serve({WithSerial(1, 0x000300), WithSerial(2, 0x000100), unconfigured});
    CNetworkDevicesDialog dialog(context, false);
    ASSERT_TRUE(dialog.OnInit(false));
    EXPECT_EQ(Column(dialog, 1), (std::vector<std::string>{"000100", "000200", "000300"}));
    EXPECT_EQ(Column(dialog, 0), (std::vector<std::string>{"127.0.0.12", "Unconfigured", "127.0.0.11"}));
    EXPECT_EQ(Column(dialog, 2), (std::vector<std::string>(3, "VX-2400")));
    EXPECT_EQ(Column(dialog, 3), (std::vector<std::string>{"Module 2", "Module 3", "Module 1"}));
    EXPECT_EQ(dialog.ViewMode(), CNetworkDevicesDialog::kDetails);
    EXPECT_FALSE(dialog.PropertiesEnabled());
    EXPECT_TRUE(dialog.TakeFocusRequest());
    ASSERT_EQ(ui.centres.size(), 1u);
    ExpectSettled();

    dialog.Select(1);
    EXPECT_TRUE(dialog.PropertiesEnabled());
    EXPECT_EQ(dialog.DeviceAddress(), "Unconfigured");
    dialog.Select(std::nullopt);
    EXPECT_FALSE(dialog.PropertiesEnabled());
    EXPECT_EQ(dialog.DeviceAddress(), "");
}

TEST_F(DevicesTest, NothingAnsweringGivesAnEmptyListAndNoMessage)
{
    Serve({});
    CNetworkDevicesDialog dialog(context, false);
    ASSERT_TRUE(dialog.OnInit(false));
    EXPECT_TRUE(dialog.Rows().empty());
    EXPECT_TRUE(ui.messages.empty());
    // The empty search itself brought no message; the single warning comes from OK with nothing
    // selected, which is refused.
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Select: Select an item.");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::kWarning);
}

TEST_F(DevicesTest, TheFirstRefreshWaitsForTheTimer)
{
    Serve({SimulatedModule(1)});
    CNetworkDevicesDialog dialog(context, false);
    // True puts the search off until the refresh timer fires, where false in the other tests
    // searches within OnInit.
    ASSERT_TRUE(dialog.OnInit(true));
    EXPECT_TRUE(sim->Received().empty());
    dialog.OnTimer(1);
    EXPECT_TRUE(sim->Received().empty()) << "another timer";
    dialog.OnTimer(CNetworkDevicesDialog::kRefreshTimer);
    EXPECT_EQ(dialog.Rows().size(), 1u);
}

TEST_F(DevicesTest, PropertiesThenCancelLeaveListAndSelection)
{
    Serve({WithSerial(1, 0x000300), WithSerial(2, 0x000100), WithSerial(3, 0x000200)});
    CNetworkDevicesDialog dialog(context, false);
    ASSERT_TRUE(dialog.OnInit(false));
    const auto before = Column(dialog, 1);
    // Row 2 is serial 000300, the module served first, because the rows are sorted.
    dialog.Select(2);
    // Takes any request left over from opening the dialog, so that the one expected at the end
    // comes from closing the properties.
    dialog.TakeFocusRequest();
    // Counted after the first search, so that any further request to the modules shows up as a
    // difference.
    const size_t sent = sim->Received().size();
    std::string shownSerial;
    // The callback plays the user in the properties page: false stands for a page that was
    // cancelled, true for one that acted.
    runner.properties = [&](CVX2400Properties &page) {
        shownSerial = page.Text(kIdSerial);
        return false;
    };
    dialog.DoubleClick();
    EXPECT_EQ(runner.propertiesRuns, 1);
    EXPECT_EQ(shownSerial, "000300 - Revision A");
    EXPECT_EQ(sim->Received().size(), sent) << "no new search";
    EXPECT_EQ(Column(dialog, 1), before);
    EXPECT_EQ(dialog.Selected(), std::optional<size_t>(2));
    EXPECT_TRUE(dialog.TakeFocusRequest());
}

TEST_F(DevicesTest, PropertiesThatActedRefreshAndReselectTheModule)
{
    // The module re-queried answers last, so no answer of the other is left
    // over for the refresh that follows.
    Serve({WithSerial(2, 0x000100), WithSerial(1, 0x000300)});
    CNetworkDevicesDialog dialog(context, false);
    ASSERT_TRUE(dialog.OnInit(false));
    dialog.Select(1); // 000300
    runner.properties = [&](CVX2400Properties &page) {
        page.SetText(kIdIpAddress, "127.0.0.41");
        EXPECT_TRUE(page.Apply());
        return true;
    };
    dialog.DeviceProperties();
    ASSERT_EQ(dialog.Rows().size(), 2u);
    ASSERT_EQ(dialog.Selected(), std::optional<size_t>(1)) << "the same serial, at its new address";
    // Only a fresh search can bring this address into the list; rows kept from before would still
    // show the old one.
    EXPECT_EQ(dialog.Rows()[1].columns[0], "127.0.0.41");
    ExpectSettled();
}

TEST_F(DevicesTest, BrowseOnlyNeverSelects)
{
    Serve({SimulatedModule(1)});
    // Starts as false, so the test also fails when the runner never calls the dialog.
    bool okRefused = false;
    runner.devices = [&](CNetworkDevicesDialog &d) {
        EXPECT_TRUE(d.BrowseOnly());
        EXPECT_EQ(d.CancelText(), "Quit");
        d.Select(0);
        okRefused = !d.OnOK();
        return !okRefused;
    };
    // A null record is what makes the dialog browse only; the test below passes a record and gets
    // the Cancel text instead of Quit.
    EXPECT_EQ(RunSelectDialog(context, nullptr), 0);
    EXPECT_TRUE(okRefused);
    EXPECT_TRUE(ui.messages.empty()) << "the OK key does nothing at all";
}

TEST_F(DevicesTest, OkCopiesTheChosenModuleIntoTheCallersRecord)
{
    auto locked = SimulatedModule(2);
    locked.state.locked = TRUE;
    Serve({SimulatedModule(1), locked});
    CEthernetCfg record;
    CEthernetCfg zeros;
    // Cleared as raw bytes, so that the constructor is not checked against itself. The cast to
    // void pointer keeps compilers from warning about memset on a class type.
    std::memset(static_cast<void *>(&zeros), 0, sizeof zeros);
    EXPECT_EQ(Fields(record), Fields(zeros)) << "a new record is all zeros";
    runner.devices = [&](CNetworkDevicesDialog &d) {
        EXPECT_FALSE(d.BrowseOnly());
        EXPECT_EQ(d.CancelText(), "Cancel");
        // Row 1 is the locked module: the lock does not keep OK from taking it.
        d.Select(1);
        return d.OnOK();
    };
    EXPECT_EQ(RunSelectDialog(context, &record), 1);
    EXPECT_EQ(Fields(record), Fields(locked.state));

    // A row is selected before the cancel, so the untouched record shows that selecting alone
    // writes nothing to the caller.
    runner.devices = [](CNetworkDevicesDialog &d) {
        d.Select(0);
        return false; // Cancel
    };
    CEthernetCfg untouched{};
    EXPECT_EQ(RunSelectDialog(context, &untouched), 0);
    EXPECT_EQ(Fields(untouched), Fields(CEthernetCfg{}));
}

} // namespace
