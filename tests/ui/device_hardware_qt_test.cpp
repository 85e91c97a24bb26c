// The device dialog's hardware buttons in the real windows, offscreen,
// through ConfigureDevice on the serial simulator: typing "Lanterns" shows
// the network module's firmware line (rendered to
// build/shots/141-device-firmware.png), and Channel Configuration opens the
// channel window after the device-or-file question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QApplication>

#include <qtui/application_scope.h>
#include <qtui/control_id.h>
#include "device_dialog_fixture.h"
#include "core/status.h"
#include "dialogmodels/channel_dialog.h"
#include "dialogmodels/device_dialog.h"
#include "dialogmodels/diff_model.h"
#include "dialogs/device_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "fake_ui_services.h"
#include "scripted_windows.h"
#include "ui/dialog_factory.h"
#include "../support/qt_tsan_suppressions.h"

using namespace vx::ui;
using namespace devtest;

namespace {

constexpr DWORD kVx2100 = 0x110;

// Opens the real windows and leaves the tests a way to script each template separately and to look
// at a model when its dialog opens and closes.
class DeviceWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadTestModules();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 0);
    }
    void SetUp() override
    {
        auto owned = std::make_unique<ScriptedWindows>(ui);
        // The raw pointer is taken before the move, because the tests still have to add scripts
        // and callbacks to a factory they no longer own. It is valid until TearDown removes the
        // factory.
        windows = owned.get();
        InstallDialogFactory(std::move(owned));
    }
    void TearDown() override { InstallDialogFactory(nullptr); }

    FakeUIServices ui;
    ScriptedWindows *windows = nullptr;
};

} // namespace

TEST_F(DeviceWindows, TheKeywordsFirmwareLineRendered)
{
    const std::filesystem::path shot = std::filesystem::path(std::getenv("VARNEX_SHOTS_DIR")) / "141-device-firmware.png";
    std::filesystem::remove(shot);
    SerialNetwork net;
    // The picture is taken after the typing and before the cancel, so it shows the line the
    // keyword produced.
    windows->scripts[IDD_DEVICE] = "type 2055 Lanterns\nshot device-firmware\nclick 2221";
    ControlState opened, closed;
    // The model does not outlive ConfigureDevice, so the callbacks copy the control's state
    // instead of keeping a pointer. The cast holds because only the device dialog opens in this
    // test.
    windows->opened = [&](CVxDialogModel &m) { opened = static_cast<CDeviceDialog &>(m).Control(IDC_DEV_FIRMWARE); };
    windows->closed = [&](CVxDialogModel &m) { closed = static_cast<CDeviceDialog &>(m).Control(IDC_DEV_FIRMWARE); };
    Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
    SAFEARRAY *slot = stored.Get();
    // Starts empty, so that what is typed makes up the whole name.
    char name[256] = "";
    EXPECT_EQ(ConfigureDevice("serial", net.comm.Get(), name, &slot, nullptr), DWORD(HS_CANCELLED));

    EXPECT_TRUE(opened.visible);
    EXPECT_EQ(opened.text, "Firmware Rev. 0100");
    EXPECT_TRUE(closed.visible);
    // The different wording tells the keyword's result from the opening's "Firmware Rev. 0100",
    // though both report the same revision.
    EXPECT_EQ(closed.text, "Firmware '0100'");
    // The opening's read, then the keyword's.
    EXPECT_EQ(net.Received(), (std::vector<std::string>{">00!eE6", ">00!eE6"}));
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(DeviceWindows, ChannelConfigurationOpensTheChannelWindowAfterTheQuestion)
{
    SerialNetwork net({{2, "vx5412"}});
    // Three dialogs run inside one another: 1042 raises the question, 2195 answers it and the
    // channel window opens. Only after that one is cancelled does the device dialog go on to its
    // second line.
    windows->scripts[IDD_DEVICE] = "click 1042\nclick 2221";
    windows->scripts[IDD_DIFF] = "click 2195";
    windows->scripts[IDD_CHANNEL_CONFIG] = "click " + std::to_string(IDC_CH_CANCEL);
    std::vector<std::string> titles;
    // Starts with the value the test does not want, so a callback that never ran cannot pass for
    // an online window.
    bool offline = true;
    windows->closed = [&](CVxDialogModel &m) {
        // The callback runs for every dialog that closes, the question and the device dialog
        // included, so the template has to be checked before the cast.
        if (m.TemplateId() == IDD_CHANNEL_CONFIG) {
            titles.push_back(static_cast<CConfigureDialog &>(m).Title());
            offline = static_cast<CConfigureDialog &>(m).IsOffline();
        }
    };
    Record stored = StoredDevice("2", 0x1A5, "VX-5412");
    SAFEARRAY *slot = stored.Get();
    char name[256] = "ao";
    EXPECT_EQ(ConfigureDevice("serial", net.comm.Get(), name, &slot, nullptr), DWORD(HS_CANCELLED));
    EXPECT_EQ(titles, std::vector<std::string>{"Channel Configuration [ao]"});
    EXPECT_FALSE(offline);
    std::vector<std::string> commands;
    for (const std::string &frame : net.Received())
        commands.push_back(frame.substr(3, 2));
    EXPECT_EQ(commands, (std::vector<std::string>{"!A", "!E", "!U", "!m"}));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(DeviceWindows, ARefusedAddressGetsTheFocusBack)
{
    ApplicationScope app;
    ASSERT_TRUE(app.Ok()) << app.Reason();
    Record comm = SerialCommRecord("COM1");
    Record stored = StoredDevice("5", 0x181, "VX-3108");
    SAFEARRAY *slot = stored.Get();
    CDeviceDialog model("unregistered", comm.Get(), "dev", &slot, nullptr, ui);
    model.OnInitDialog();
    CDeviceDialogView view(model);
    view.show();
    // Qt reports a focus widget only for an active window, so the view is shown, activated and
    // given time to process that.
    view.activateWindow();
    QApplication::processEvents();
    QWidget *address = FindControl(view, IDC_DEV_ADDRESS);
    ASSERT_NE(address, nullptr);
    // The focus starts on another control; otherwise finding it on the address later would prove
    // nothing.
    FindControl(view, IDC_DEV_NAME)->setFocus();
    QApplication::processEvents();

    // The address as typed, not coerced yet (Return in the edit).
    model.SetText(IDC_DEV_ADDRESS, "20");
    // Checked without leaving the edit, so the 20 is refused and not coerced.
    model.Click(IDC_DEV_CHANNELS);
    // The click went to the model directly and not through a widget, so the view has to be told to
    // take over the focus the model asks for.
    view.Refresh();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), address);
    ASSERT_EQ(ui.Messages().size(), 1u);
    // The sentence about coercion is absent and the caption is "Error" instead of "Warning",
    // because here the address stays as typed.
    EXPECT_EQ(ui.Messages()[0].text, "Device address must be between 0 and 249 and not end in 0.");
    EXPECT_EQ(ui.Messages()[0].caption, "Error");
}
