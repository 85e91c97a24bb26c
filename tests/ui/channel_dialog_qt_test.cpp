// The channel configuration dialog's Qt window on the offscreen platform:
// its controls and tooltips, a run through OK and one through Cancel, and
// renderings of an analog output and of a deadband.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <common/record_tables.h>
#include <hsqapi.h>
#include <qtui/control_id.h>

#include "channel_fixture.h"
#include "dialogs/channel_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "strings/server_strings.h"
#include "../support/qt_tsan_suppressions.h"

using namespace vx::ui;
using namespace vxtest;

namespace {

// Prepares what a QApplication needs before a test body creates one: the platform choice, a
// lasting argument list and a folder for renderings. The helpers find a rendering on disk and
// drive a list box the way a user would.
class ChannelDialogQt : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseScratchHome("vxchanqt");
        // The same folder is used by Shot, so the files the script's "shot" command writes are
        // found where the tests look for them.
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 1);
    }
    // Qt picks its platform plugin when the QApplication is constructed, so the variable is set
    // here, ahead of the test body.
    void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

    // QApplication takes a char ** and not const text, hence a writable static array instead of a
    // literal.
    static char *Name()
    {
        static char name[] = "test";
        return name;
    }
    static std::filesystem::path Shot(const char *name)
    {
        // The script names a rendering without the prefix: "shot channel-deadband" is expected as
        // 132-channel-deadband.png.
        return std::filesystem::path(VX_SHOTS_DIR) / (std::string("132-") + name + ".png");
    }
    // Chooses entry index of a list as the user does.
    static void Choose(CChannelDialog &dialog, UINT list, int index)
    {
        auto *combo = qobject_cast<QComboBox *>(FindControl(dialog, int(list)));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand to reach handlers connected to it.
        Q_EMIT combo->activated(index);
    }

    // QApplication keeps a reference to argc and uses argv for its whole life; as fixture members
    // both outlast the application object in the test body.
    int argc = 1;
    char *argv[2] = {Name(), nullptr};
};

} // namespace

TEST_F(ChannelDialogQt, RunsThroughOkAndCancel)
{
    QApplication app(argc, argv);
    const ModulePtr module = FixtureModule("vx5412");
    FakeUIServices ui;
    // The model takes the address of this pointer, so the smart pointer gives up ownership and
    // DestroyRecord frees the record at the end, after the blocks holding the models have closed.
    SAFEARRAY *record = DeviceRecord(*module, "nowhere").release();
    SAFEARRAY *tree = nullptr;
    const std::filesystem::path shot = Shot("channel-analog-output");
    // Removes the image of an earlier run; otherwise the existence check below could pass without
    // a new rendering.
    std::filesystem::remove(shot);
    {
        CConfigureDialog model(ui, "nowhere", "ao", &record, &tree, true);
        CChannelDialog dialog(model);
        EXPECT_EQ(dialog.windowTitle(), "Channel Configuration [ao]");
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        for (const ControlTip &tip : CConfigureDialog::kTips) {
            const QWidget *control = FindControl(dialog, int(tip.control));
            ASSERT_NE(control, nullptr) << tip.control;
            EXPECT_EQ(control->toolTip().toStdString(), LoadResourceString(tip.text)) << tip.control;
            // Needed beside the comparison above, which would also hold if both the tooltip and
            // the resource string were empty.
            EXPECT_FALSE(control->toolTip().isEmpty()) << tip.control;
        }
        // The dialog is not shown yet, so isVisible would be false for every control. isVisibleTo
        // asks whether the control would appear once the dialog does.
        EXPECT_TRUE(FindControl(dialog, IDC_CH_PU_VALUE)->isVisibleTo(&dialog));
        EXPECT_FALSE(FindControl(dialog, IDC_CH_DEADBAND)->isVisibleTo(&dialog));

        Choose(dialog, IDC_CH_TYPE_LIST, 1);
        EXPECT_EQ(model.SelectedChannels(), std::vector<int>{4});
        // Each typed value is followed by Tab, so the field loses the focus before the next step.
        // The first number ends up as the watchdog value, the second as the power-up value, and
        // the last click closes the dialog with OK.
        const DialogScript script{"click 2199\nfocus 2250\ntype 2250 2.5\nkey 2250 Tab\nfocus 2249\ntype 2249 7.5\nkey 2249 Tab\n"
                                  "shot channel-analog-output\nclick 2224"};
        EXPECT_EQ(RunDialog(dialog, &script), kDialogOk);
        EXPECT_TRUE(model.Watchdog().IsChannelEnabled(4));
        // The range is 0 to 10 volts over 0 to 65535 and fractions are cut: 2.5 V gives 16383.75,
        // stored as 16383, and 7.5 V gives 49151.25, stored as 49151.
        EXPECT_EQ(model.Watchdog().GetValue(4), 16383u);
        WORD raw = 0;
        ASSERT_TRUE(model.PowerupValues().GetValue(4, raw));
        EXPECT_EQ(raw, 49151);
    }
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Device not found");
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    const std::string applied = Tail(record, kDeviceWatchdogSettings);
    // 3FFF is 16383 in hexadecimal, the watchdog value checked in the model above.
    EXPECT_NE(applied.find("3FFF"), std::string::npos) << applied;

    // Cancel: what was typed stays out of the record.
    {
        // Opens on the record the first run applied, so channel 4 starts with its watchdog output
        // enabled.
        CConfigureDialog model(ui, "nowhere", "ao", &record, &tree, true);
        CChannelDialog dialog(model);
        Choose(dialog, IDC_CH_TYPE_LIST, 1);
        // The window shows what the model does: the applied value and the enabled output.
        const std::string shown = model.Control(IDC_CH_WD_VALUE).text;
        // Cutting the fraction shows on the way back: 16383 of 65535 is about 2.49989 V, not 2.5.
        // Comparing the first four characters leaves the number of decimals open.
        EXPECT_EQ(shown.substr(0, 4), "2.49");
        EXPECT_EQ(qobject_cast<QLineEdit *>(FindControl(dialog, IDC_CH_WD_VALUE))->text().toStdString(), shown);
        const DialogScript script{"click 2199\nclick 2225"};
        EXPECT_EQ(RunDialog(dialog, &script), kDialogCancel);
        // The click did switch the output off in the model, so the unchanged record below is due
        // to Cancel and not to a click that missed.
        EXPECT_FALSE(model.Watchdog().IsChannelEnabled(4));
    }
    EXPECT_EQ(Tail(record, kDeviceWatchdogSettings), applied);
    EXPECT_EQ(ui.Messages().size(), 1u);
    (void)DestroyRecord(record);
}

TEST_F(ChannelDialogQt, ShowsTheDeadbandOfAnalogInputs)
{
    QApplication app(argc, argv);
    // The deadband field needs a known comm resource, so this test starts a server itself. The
    // scripted configurator answers in place of a module.
    ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
    RecordPtr comm;
    ASSERT_EQ(BuildEthernetCommRecord(comm.put(), 1, 1000, "Ethernet", "127.0.0.1", 1000), 0u);
    ASSERT_EQ(AddCommResource("eth", comm.get(), nullptr, 1, nullptr), 0u);
    const ModulePtr module = FixtureModule("vx3108");
    FakeUIServices ui;
    ScriptedConfigurator::Script script;
    SAFEARRAY *record = DeviceRecord(*module, "eth", {}, "1").release();
    SAFEARRAY *tree = nullptr;
    const std::filesystem::path shot = Shot("channel-deadband");
    std::filesystem::remove(shot);
    {
        CConfigureDialog model(ui, "eth", "ai", &record, &tree, false);
        // Must precede the dialog's construction: the deadband field is already visible right
        // after it, and ReadDeadband heads the recorded calls.
        model.SetConfiguratorMaker(ScriptedConfigurator::Maker(script));
        CChannelDialog dialog(model);
        EXPECT_FALSE(FindControl(dialog, IDC_CH_PU_VALUE)->isVisibleTo(&dialog));
        EXPECT_TRUE(FindControl(dialog, IDC_CH_DEADBAND)->isVisibleTo(&dialog));
        // Return in the field closes the dialog with OK, with no click on a button.
        const DialogScript actions{"focus 2255\ntype 2255 12.5\nkey 2255 Tab\nshot channel-deadband\nkey 2255 Return"};
        EXPECT_EQ(RunDialog(dialog, &actions), kDialogOk);
        float percent = 0;
        ASSERT_TRUE(model.Deadband().GetPercent(0, percent));
        // The percentage is held as a 16-bit raw value with steps of about 0.0015 percent, so 12.5
        // need not come back exactly.
        EXPECT_NEAR(percent, 12.5, 0.01);
    }
    EXPECT_TRUE(ui.Messages().empty());
    // The read belongs to opening, the other three to OK. No watchdog or power-up write appears,
    // as the module has analog inputs.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"ReadDeadband", "WriteConfiguration", "WriteDeadband", "Persist"}));
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    (void)DestroyRecord(record);
    // The fixture has no TearDown, so the test ends the server it started.
    TerminateHSIOServer();
}
