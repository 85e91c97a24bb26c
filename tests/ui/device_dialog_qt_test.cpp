// The real device dialog on the offscreen platform, run by ConfigureDevice
// through a factory that plays a script on it: OK and Cancel, the Enter key
// in the address edit, and the renderings of the network module (switches
// and firmware line) and of a dual-point base (slot lists).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <common/record_tables.h>

#include <qtui/application_scope.h>
#include <qtui/control_id.h>
#include <qtui/dialog_shot.h>
#include "device_dialog_fixture.h"
#include "dialogmodels/device_dialog.h"
#include "dialogs/device_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "dialogs/switch_pictures.h"
#include "fake_ui_services.h"
#include "scripted_windows.h"
#include "mis/modulemap.h"
#include "ui/dialog_factory.h"
#include "../support/qt_tsan_suppressions.h"

using namespace vx::ui;
using namespace devtest;

namespace {

// Type ids as a device record stores them; each test hands StoredDevice the id together with the
// matching module name.
constexpr DWORD kVx2100 = 0x110;
constexpr DWORD kVx3108 = 0x181;
constexpr DWORD kQb30 = 0x217;

class DeviceDialogQt : public ::testing::Test {
protected:
    // Runs once for the suite, before any test creates Qt objects: the platform is read when the
    // application object is built, so setting it later would have no effect.
    static void SetUpTestSuite()
    {
        LoadTestModules();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The last argument 0 keeps a directory the caller's environment already names; the
        // compiled-in one is only a fallback. The platform above is forced with 1.
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 0);
    }
    // The factory is installed through a free function and would outlast the test, while the ui it
    // was built on is destroyed with the fixture.
    void TearDown() override { InstallDialogFactory(nullptr); }

    // ConfigureDevice with the script played on the dialog.
    DWORD Configure(const std::string &script, const char *commName, SAFEARRAY *comm, SAFEARRAY **record)
    {
        // The script goes in before the move, since afterwards the factory belongs to the dialog
        // layer and this pointer is null.
        auto windows = std::make_unique<ScriptedWindows>(ui);
        windows->scripts[IDD_DEVICE] = script;
        InstallDialogFactory(std::move(windows));
        // A writable buffer, because ConfigureDevice can put an edited name back into it.
        char name[256] = "dev";
        return ConfigureDevice(commName, comm, name, record, nullptr);
    }

    // Must match the file a "shot" line writes: "device-network" becomes 141-device-network.png.
    // It relies on SetUpTestSuite having set the variable, for a path cannot be built from a null
    // pointer.
    static std::filesystem::path Shot(const char *name)
    {
        return std::filesystem::path(std::getenv("VARNEX_SHOTS_DIR")) / (std::string("141-") + name + ".png");
    }

    FakeUIServices ui;
};

TEST_F(DeviceDialogQt, ANetworkModuleThroughOk)
{
    SerialNetwork net;
    // A picture left by an earlier run would satisfy the existence check below, so it goes first.
    std::filesystem::remove(Shot("device-network"));
    Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
    // OK replaces the record behind the pointer, so ownership is given up here and taken again
    // from whatever the slot holds afterwards.
    SAFEARRAY *slot = Owned(stored).release();
    EXPECT_EQ(Configure("shot device-network\nclick 2220", "serial", net.comm.Get(), &slot), 0u);
    const RecordPtr written(slot);
    EXPECT_TRUE(std::filesystem::exists(Shot("device-network"))) << Shot("device-network");
    EXPECT_EQ(CRecordReader(slot).Count(), 18);
    // The last two digits of a frame are the low byte of the sum of the characters after ">": for
    // "00!e" that is 30+30+21+65 = E6 in hex. The first frame is the firmware read at opening, the
    // other three are OK's writes.
    EXPECT_EQ(net.Received(), (std::vector<std::string>{">00!eE6", ">00!X009", ">00!V01F4B2", ">00!Q000092"}));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(DeviceDialogQt, EnterInTheAddressWarnsAndCancelLeavesTheRecord)
{
    Record comm = SerialCommRecord("COM1");
    Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
    SAFEARRAY *slot = stored.Get();
    // The edit needs the focus before Return, because only then is the key taken as finishing the
    // address. 245 is then warned about and the dialog stays open, which leaves something for the
    // last line to cancel.
    EXPECT_EQ(Configure("focus 2051\ntype 2051 245\nkey 0 Return\nclick 2221", "unregistered", comm.Get(), &slot),
              DWORD(HS_CANCELLED));
    // Comparing pointers shows that no new array was put in place; stored still owns this one, so
    // nothing is released here.
    EXPECT_EQ(slot, stored.Get()) << "the record is untouched";
    EXPECT_EQ(CRecordReader(slot).Text(kDeviceAddress), "0");
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Network Module address must be between 0 and 249 and end in 0.\nAddress will be coerced.");
}

TEST_F(DeviceDialogQt, ADualPointBaseShowsItsSlots)
{
    std::filesystem::remove(Shot("device-io-dual-point"));
    // Taking the channel types from the loaded module gives the record a combination the module
    // map already has. The loop does not stop at the first match, so the last entry of this type
    // id counts.
    std::string list;
    for (const auto &[key, module] : g_ModuleMap.Entries())
        if (module->GetTypeId() == kQb30)
            list = module->GetChannelTypeList();
    Record comm = SerialCommRecord("COM1");
    Record stored = StoredDevice("1", long(kQb30), "VX-QB-30", list);
    SAFEARRAY *slot = stored.Get();
    EXPECT_EQ(Configure("shot device-io-dual-point\nclick 2221", "unregistered", comm.Get(), &slot),
              DWORD(HS_CANCELLED));
    EXPECT_TRUE(std::filesystem::exists(Shot("device-io-dual-point"))) << Shot("device-io-dual-point");
}

TEST_F(DeviceDialogQt, TheViewShowsTheModelsControls)
{
    // Widgets cannot be created without an application object, so this comes before the view.
    ApplicationScope app;
    ASSERT_TRUE(app.Ok()) << app.Reason();
    Record comm = SerialCommRecord("COM1");
    Record stored = StoredDevice("5", long(kVx3108), "VX-3108");
    SAFEARRAY *slot = stored.Get();
    CDeviceDialog model("unregistered", comm.Get(), "dev", &slot, nullptr, ui);
    // The model is filled before the view is built on it; the checks below read the widgets
    // without a further refresh.
    model.OnInitDialog();
    CDeviceDialogView view(model);
    auto *address = qobject_cast<QLineEdit *>(FindControl(view, IDC_DEV_ADDRESS));
    auto *type = qobject_cast<QComboBox *>(FindControl(view, IDC_DEV_TYPE));
    auto *watchdog = qobject_cast<QComboBox *>(FindControl(view, IDC_DEV_WATCHDOG_MODE));
    ASSERT_TRUE(address && type && watchdog);
    EXPECT_EQ(address->text(), "5");
    EXPECT_EQ(address->maxLength(), 3);
    EXPECT_EQ(type->currentText(), "VX-3108");
    EXPECT_EQ(address->toolTip(), "Varnex Module address");
    // The view is never shown, so isVisible() would be false for every control; isVisibleTo tells
    // whether it would appear along with the view.
    EXPECT_FALSE(FindControl(view, IDC_DEV_SNAPSHOT)->isVisibleTo(&view));
    EXPECT_TRUE(FindControl(view, IDC_DEV_NETWORK_MODULE)->isVisibleTo(&view));

    // A type chosen in the list reaches the model, and the model's controls come back.
    type->setCurrentIndex(type->findText("VX-2100"));
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the test emits it itself.
    emit type->activated(type->currentIndex());
    EXPECT_EQ(model.ModuleTypeId(), kVx2100);
    // The stored 5 does not suit a network module, which on serial needs a multiple of ten, so the
    // change of type takes it down to 0.
    EXPECT_EQ(address->text(), "0");
    EXPECT_EQ(watchdog->itemText(0), "Disable for Bank");
    EXPECT_TRUE(FindControl(view, IDC_DEV_SNAPSHOT)->isVisibleTo(&view));
    auto *firstSwitch = dynamic_cast<CSwitchPicture *>(FindControl(view, IDC_DEV_ADDRESS_SWITCH1));
    ASSERT_NE(firstSwitch, nullptr);
    firstSwitch->click();
    // The first of the five switches stands for sixteen tens, so turning it on at address 0 gives
    // 160.
    EXPECT_EQ(address->text(), "160");
    EXPECT_EQ(firstSwitch->Bitmap(), unsigned(IDB_ADDRESS_SWITCH_ON));
    // Two ids drawn with equal pixels would hide a switch's state although Bitmap() differs, hence
    // the comparison of the images themselves.
    EXPECT_FALSE(SwitchPixmap(IDB_ADDRESS_SWITCH_ON).toImage() == SwitchPixmap(IDB_ADDRESS_SWITCH_OFF).toImage());
    EXPECT_FALSE(SwitchPixmap(IDB_BAUD_SWITCH_ON).toImage() == SwitchPixmap(IDB_ADDRESS_SWITCH_ON).toImage());
}

} // namespace
