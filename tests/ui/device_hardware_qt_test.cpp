// The device dialog's name keyword in the real window, offscreen, through
// ConfigureDevice on the serial simulator: typing "Lanterns" shows the network
// module's firmware line, rendered to build/shots/141-device-firmware.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <qtui/application_scope.h>
#include "device_dialog_fixture.h"
#include "dialogmodels/device_dialog.h"
#include "dialogs/device_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "fake_ui_services.h"
#include "ui/dialog_factory.h"

using namespace vx::ui;
using namespace devtest;

// Qt's own worker threads (fonts, icons) synchronise in code the thread
// sanitizer does not see, as Qt is not built with it.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}

namespace {

constexpr DWORD kVx2100 = 0x110;

// Runs the device dialog's window with a script and keeps what its firmware
// line showed when it closed.
class KeywordDialogs final : public DialogFactory {
public:
    KeywordDialogs(UIServices &ui, std::string script) : m_ui(ui), m_script{std::move(script)} {}
    UIServices &UI() override { return m_ui; }
    std::unique_ptr<WindowScope> OpenWindow() override
    {
        auto scope = std::make_unique<Scope>();
        return scope->app.Ok() ? std::move(scope) : nullptr;
    }
    bool Has(UINT templateId) override { return templateId == IDD_DEVICE; }
    int Run(CVxDialogModel &model) override
    {
        auto &device = static_cast<CDeviceDialog &>(model);
        openedLine = device.Control(IDC_DEV_FIRMWARE);
        CDeviceDialogView view(device);
        const int end = RunDialog(view, &m_script);
        closedLine = device.Control(IDC_DEV_FIRMWARE);
        return end;
    }

    DeviceControl openedLine, closedLine;

private:
    struct Scope : WindowScope {
        ApplicationScope app;
    };
    UIServices &m_ui;
    DialogScript m_script;
};

} // namespace

TEST(DeviceKeyword, TheFirmwareLineOfANetworkModuleRendered)
{
    LoadTestModules();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 0);
    const std::filesystem::path shot = std::filesystem::path(std::getenv("VARNEX_SHOTS_DIR")) / "141-device-firmware.png";
    std::filesystem::remove(shot);

    SerialNetwork net;
    FakeUIServices ui;
    auto owned = std::make_unique<KeywordDialogs>(ui, "type 2055 Lanterns\nshot device-firmware\nclick 2221");
    KeywordDialogs &dialogs = *owned;
    InstallDialogFactory(std::move(owned));
    Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
    SAFEARRAY *slot = stored.Get();
    char name[256] = "";
    EXPECT_EQ(ConfigureDevice("serial", net.comm.Get(), name, &slot, nullptr), DWORD(HS_CANCELLED));
    const DeviceControl opened = dialogs.openedLine, closed = dialogs.closedLine;
    InstallDialogFactory(nullptr);

    EXPECT_TRUE(opened.visible);
    EXPECT_EQ(opened.text, "Firmware Rev. 0100");
    EXPECT_TRUE(closed.visible);
    EXPECT_EQ(closed.text, "Firmware '0100'");
    // The opening's read, then the keyword's.
    EXPECT_EQ(net.Received(), (std::vector<std::string>{">00!eE6", ">00!eE6"}));
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_TRUE(ui.Messages().empty());
}
