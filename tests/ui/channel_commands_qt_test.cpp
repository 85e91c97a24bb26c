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

#include <common/dnh.h>
#include <common/record_ptr.h>
#include <qtui/control_id.h>

#include "../server/serialitems/serial_fixture.h"
#include "dialogmodels/channel_command_items.h"
#include "dialogmodels/channel_dialog.h"
#include "dialogs/channel_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "fake_ui_services.h"
#include "mis/startup.h"

using namespace vx::ui;

// Qt's own worker threads (fonts, icons) synchronise in code the thread
// sanitizer does not see, as Qt is not built with it.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}

namespace {

class ChannelCommandsQt : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(UseScratchRegistry("vxcommandsqtXXXXXX", {"vx2100", "vx4216", "vx5412"}));
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 1);
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig({{2, "vx5412"}, {3, "vx4216"}}, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5");
        HSHandle port = 0;
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
        for (const auto &[name, spec] : kDevices) {
            Record rec = SerialDeviceRecord(spec);
            ASSERT_EQ(AddDevice(port, name, rec.Get(), nullptr, 1, nullptr), 0u);
        }
    }

    void TearDown() override
    {
        DestroyRecord(record);
        DestroyRecord(tree);
        TerminateHSIOServer();
        sim->Stop();
    }

    // The device record and an item tree holding the device.
    void Prepare(int device)
    {
        Record rec = SerialDeviceRecord(kDevices[device].second);
        ASSERT_EQ(SafeArrayCopy(rec.Get(), &record), S_OK);
        CDNH dnh;
        ASSERT_EQ(dnh.Attach(&tree), 0u);
        ASSERT_EQ(dnh.SetComm(0, kDevices[device].first, record), 0u);
    }

    // Chooses entry index of a list as the user does.
    static void Choose(CChannelDialog &dialog, UINT list, int index)
    {
        auto *combo = qobject_cast<QComboBox *>(FindControl(dialog, int(list)));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    std::string LastReceived() const
    {
        std::string last;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                last = e.text;
        return last;
    }

    static char *Name()
    {
        static char name[] = "test";
        return name;
    }

    static constexpr std::pair<const char *, DeviceSpec> kDevices[] = {{"mixed", {2, 0x01A5}}, {"pulse", {3, 0x0192}}};

    int argc = 1;
    char *argv[2] = {Name(), nullptr};
    std::unique_ptr<vxsim::CSerialSimulator> sim;
    FakeUIServices ui;
    SAFEARRAY *record = nullptr;
    SAFEARRAY *tree = nullptr;
};

} // namespace

TEST_F(ChannelCommandsQt, SendsTheActionChosenInTheWindow)
{
    QApplication app(argc, argv);
    Prepare(0);
    const std::filesystem::path shot = std::filesystem::path(VX_SHOTS_DIR) / "132-channel-commands.png";
    std::filesystem::remove(shot);
    {
        CConfigureDialog model(ui, "serial", "mixed", &record, &tree, false);
        CChannelDialog dialog(model);
        Choose(dialog, IDC_CH_TYPE_LIST, 2); // the count inputs: channel 6
        Choose(dialog, IDC_CH_CMD_ACTIONS, 1);
        EXPECT_TRUE(FindControl(dialog, IDC_CH_CMD_ACTIONS)->isVisibleTo(&dialog));
        EXPECT_FALSE(FindControl(dialog, IDC_CH_CMD_EDIT)->isVisibleTo(&dialog));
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
    Prepare(1);
    {
        CConfigureDialog model(ui, "serial", "pulse", &record, &tree, false);
        CChannelDialog dialog(model);
        EXPECT_TRUE(FindControl(dialog, IDC_CH_CMD_EDIT)->isVisibleTo(&dialog));
        // "5", then "500".
        const DialogScript script{"type 1034 5\nclick 2264\ntype 1034 00\nclick 2264\nclick 2225"};
        EXPECT_EQ(RunDialog(dialog, &script), kDialogCancel);
    }
    EXPECT_EQ(LastReceived(), ">03!n0001000105D9\r");
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Command sent successfully.");
    EXPECT_EQ(messages[1].text, "Command value is out of range.");
}
