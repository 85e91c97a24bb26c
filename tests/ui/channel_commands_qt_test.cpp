// The channel dialog's command section in its Qt window on the offscreen
// platform, sending to the serial simulator through the real exports: an
// action chosen from the list (rendered), and a bounded value typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>

#include <qtui/control_id.h>

#include "channel_commands_fixture.h"
#include "dialogmodels/channel_command_items.h"
#include "dialogmodels/channel_dialog.h"
#include "dialogs/channel_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "../support/qt_tsan_suppressions.h"

using namespace vx::ui;

namespace {

class ChannelCommandsQt : public vxtest::ChannelCommandsServer {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base's, and the test framework calls only this one, so
        // the registry set-up has to be called by hand.
        ChannelCommandsServer::SetUpTestSuite();
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 1);
    }

    void SetUp() override
    {
        // Qt reads the platform when the QApplication is constructed, which each test does in its
        // body, after SetUp.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ChannelCommandsServer::SetUp();
    }

    // Chooses entry index of a list as the user does.
    static void Choose(CChannelDialog &dialog, UINT list, int index)
    {
        auto *combo = qobject_cast<QComboBox *>(FindControl(dialog, int(list)));
        ASSERT_NE(combo, nullptr);
        // Setting the index from code does not emit activated, which Qt keeps for the user's
        // choice, so the signal is emitted separately.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    static char *Name()
    {
        static char name[] = "test";
        return name;
    }

    // QApplication keeps a reference to argc and uses argv as long as it lives, so both are
    // members that outlast the test body.
    int argc = 1;
    char *argv[2] = {Name(), nullptr};
};

} // namespace

TEST_F(ChannelCommandsQt, SendsTheActionChosenInTheWindow)
{
    QApplication app(argc, argv);
    Prepare("mixed");
    const std::filesystem::path shot = std::filesystem::path(VX_SHOTS_DIR) / "132-channel-commands.png";
    // A picture from an earlier run would satisfy the existence check at the end.
    std::filesystem::remove(shot);
    {
        // The inner scope ends the window and its model before the application object goes and
        // before TearDown destroys the record and tree they point to.
        CConfigureDialog model(ui, "serial", "mixed", &record, &tree, false);
        CChannelDialog dialog(model);
        Choose(dialog, IDC_CH_TYPE_LIST, 2); // the count inputs: channel 6
        Choose(dialog, IDC_CH_CMD_ACTIONS, 1);
        // isVisibleTo answers for a dialog not yet shown, where isVisible would be false for both
        // controls.
        EXPECT_TRUE(FindControl(dialog, IDC_CH_CMD_ACTIONS)->isVisibleTo(&dialog));
        EXPECT_FALSE(FindControl(dialog, IDC_CH_CMD_EDIT)->isVisibleTo(&dialog));
        // The clicks send the command, create the item and cancel, in the order of the two
        // messages checked below.
        const DialogScript script{"shot channel-commands\nclick 2264\nclick 2266\nclick 2225"};
        EXPECT_EQ(RunDialog(dialog, &script), kDialogCancel);
    }
    EXPECT_EQ(LastReceived(), ">02!n0040000101D7\r");
    EXPECT_EQ(sim->State(2)->commands[6][0], 1);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Command sent successfully.");
    EXPECT_EQ(messages[1].caption, "Success");
    EXPECT_EQ(ItemNames(&tree), std::vector<std::string>{"Counter @Ch6"}); // kept after Cancel
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

TEST_F(ChannelCommandsQt, SendsTheValueTypedInTheWindow)
{
    QApplication app(argc, argv);
    Prepare("pulse");
    {
        CConfigureDialog model(ui, "serial", "pulse", &record, &tree, false);
        CChannelDialog dialog(model);
        EXPECT_TRUE(FindControl(dialog, IDC_CH_CMD_EDIT)->isVisibleTo(&dialog));
        // "5", then "500".
        const DialogScript script{"type 1034 5\nclick 2264\ntype 1034 00\nclick 2264\nclick 2225"};
        EXPECT_EQ(RunDialog(dialog, &script), kDialogCancel);
    }
    // Still the frame of the first Send, with value 05: the 500 was refused before anything went
    // out.
    EXPECT_EQ(LastReceived(), ">03!n0001000105D9\r");
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Command sent successfully.");
    EXPECT_EQ(messages[1].text, "Command value is out of range.");
}
