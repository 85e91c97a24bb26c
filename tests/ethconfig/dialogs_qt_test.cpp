// The real dialogs, offscreen, against simulated modules in the process's
// own network: driven as a user would, through their controls by id, with
// message boxes answered by a script. Renderings go to the build's shots/.
#include "support/dialog_fixture.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/network_devices.h>
#include <ethconfig/vx2400_properties.h>

#include <qt/config_progress_dialog.h>
#include <qt/qt_config_ui.h>
#include <qt/qt_dialog_runner.h>
#include <qtui/control_id.h>
#include <qtui/dialog_shot.h>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstdlib>
#include "../support/qt_tsan_suppressions.h"

namespace {

using namespace vxecfgtest;
using namespace vxecfg;

// Renderings are for looking at, not compared.
void Shoot(QWidget &window, unsigned templateId, const char *name)
{
    // Queued layout and paint events are handled first, so that the picture shows the window in
    // its current state.
    QApplication::processEvents();
    EXPECT_TRUE(vx::ui::SaveShot(window, vx::ui::ShotPath(templateId, name))) << name;
}

// A missing control, or one of another class than W, is reported here and comes back as null. The
// check is EXPECT, not ASSERT, because ASSERT can be used only in functions that return void.
// Callers that can go on without the control test the result; the others dereference it directly.
template <class W> W *Control(QWidget &dialog, UINT id)
{
    W *control = qobject_cast<W *>(vx::ui::FindControl(dialog, int(id)));
    EXPECT_TRUE(control) << "no control " << id;
    return control;
}

// click() emits its signals before it returns, so work done in a directly connected slot,
// including a nested modal dialog, is over when the next line of a test runs. The tests below rely
// on this. Qt ignores click() on a disabled button, so that case is reported rather than passing
// as a click without effect.
void Click(QWidget &dialog, UINT id)
{
    if (auto *button = Control<QAbstractButton>(dialog, id)) {
        EXPECT_TRUE(button->isVisible() && button->isEnabled()) << "control " << id << " cannot be clicked";
        button->click();
    }
}

// Replaces the text by key events instead of setText(), which would bypass the validator and would
// not emit textEdited. The dialog thus sees the edit as it would see a user's.
void Type(QWidget &dialog, UINT id, const QString &text)
{
    QLineEdit *edit = Control<QLineEdit>(dialog, id);
    if (!edit)
        return;
    edit->setFocus();
    edit->selectAll();
    // With everything selected, one Backspace empties the field; in an empty field it changes
    // nothing.
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(edit, &erase);
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &key);
    }
}

// The event goes to the given widget itself, not to whichever child has the focus. Sent to a
// dialog, it therefore tests the dialog's own handling of the key.
void PressKey(QWidget &target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

// A click on a row of the list, where the user would put the mouse.
void ClickRow(QWidget &dialog, int row)
{
    QTreeWidget *list = Control<QTreeWidget>(dialog, kIdDeviceList);
    ASSERT_TRUE(list);
    ASSERT_LT(row, list->topLevelItemCount());
    // visualItemRect() answers in viewport coordinates, which is why both events below go to the
    // viewport and not to the tree widget.
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The last button argument is the state after the event: the left button is still held in the
    // press and no longer held in the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
}

// One observer receives the events of every dialog the runner shows, nested ones too. Tests tell
// them apart by the object name, which is derived from the template id.
bool Is(const QWidget &dialog, UINT templateId) { return dialog.objectName() == vx::ui::ControlObjectName(int(templateId)); }

// The application is shared by the suite, while the simulator, engine and dialog context are new
// for each test. Member order matters: the engine is built from ui and clock, and the context from
// the members above it, so these have to be declared first.
class DialogsQtTest : public ::testing::Test {
protected:
    // The platform must be in the environment before QApplication is constructed, since the
    // constructor loads the platform plugin. The shots folder is set without overwriting, so a
    // value from outside wins.
    static void SetUpTestSuite()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 0);
        // QApplication keeps references to argc and argv, so both have to live as long as it does;
        // locals without static would be gone when this function returns.
        static int argc = 1;
        static char name[] = "ethconfig_qt_tests";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        vx::ui::UseShotLook();
        // The hook is static and serves the whole suite: a progress window opens in the middle of
        // an operation, where a test's observer has no step of its own to take the picture.
        CConfigProgressDialog::SetShownHook([](CConfigProgressDialog &p) { Shoot(p, kProgressTemplate, "progress"); });
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }

    // The serials deliberately follow neither the order of the modules nor its reverse. Sorted by
    // serial the list reads module 2 (000100), module 3 (000200, unconfigured), module 1 (000300),
    // which is the row order the tests count on.
    void SetUp() override
    {
        VXECFG_REQUIRE_OWN_NETWORK();
        auto a = SimulatedModule(1);
        a.state.serial = 0x41000300u;
        auto b = SimulatedModule(2);
        b.state.serial = 0x41000100u;
        auto c = SimulatedModule(3);
        c.state.serial = 0x41000200u;
        c.state.configured = FALSE;
        sim = std::make_unique<vxecfgsim::CConfigSimulator>(std::vector<vxecfgsim::SimModule>{a, b, c});
        sim->Start();
        ASSERT_TRUE(engine.Open());
        // Every message box is recorded as "caption: text" and answered with OK at once, so none
        // waits for a user. Tests check the record afterwards.
        ui.SetAnswerer([this](const std::string &caption, const std::string &text) {
            shown.push_back(caption + ": " + text);
            return MessageAnswer::kOk;
        });
    }

    static inline QApplication *app = nullptr;
    // A tenth of the real waits keeps the suite quick.
    CConfigClock clock{0.1};
    CQtConfigUi ui;
    CConfigEngine engine{ui, clock};
    CFakeResolver resolver;
    CQtDialogRunner runner;
    CDialogContext context{ui, engine, resolver, runner, clock};
    std::unique_ptr<vxecfgsim::CConfigSimulator> sim;
    std::vector<std::string> shown;
};

TEST_F(DialogsQtTest, ANewUserRefreshesSelectsAndChoosesWithOk)
{
    int refreshes = 0;
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        // The counter is reached only for a refresh of the device list, because the tests before
        // it short-circuit. The first refresh finds 0 and goes on; a later one would return here
        // but still be counted, which the check after the run would notice.
        if (!Is(d, kDevicesTemplate) || event != "refreshed" || refreshes++)
            return;
        Shoot(d, kDevicesTemplate, "devices");
        QTreeWidget *list = Control<QTreeWidget>(d, kIdDeviceList);
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(1), "000100");
        EXPECT_EQ(list->topLevelItem(1)->text(0), "Unconfigured");
        EXPECT_EQ(list->topLevelItem(2)->text(3), "Module 1");
        // Properties needs a selected row: it is disabled here and enabled after ClickRow below.
        EXPECT_FALSE(Control<QWidget>(d, kIdDeviceProperties)->isEnabled());
        EXPECT_EQ(Control<QWidget>(d, kIdRefresh)->toolTip(), "Refresh the list of network devices");
        EXPECT_EQ(Control<QPushButton>(d, kIdCancel)->text(), "Cancel");
        ClickRow(d, 0);
        EXPECT_EQ(Control<QLineEdit>(d, kIdDeviceAddress)->text(), "127.0.0.12");
        EXPECT_TRUE(Control<QWidget>(d, kIdDeviceProperties)->isEnabled());
        Click(d, kIdOk);
    });
    CEthernetCfg record{};
    EXPECT_EQ(RunSelectDialog(context, &record), 1);
    EXPECT_EQ(refreshes, 1) << "the timer's first refresh";
    EXPECT_EQ(record.serial, 0x41000100u);
    EXPECT_EQ(record.ipAddress, Ip("127.0.0.12"));
    EXPECT_TRUE(shown.empty());
}

// The same dialog runs twice. With a record, Cancel returns 0 and leaves the record all zero; with
// a null record the dialog is browse-only, so OK is hidden and Cancel reads "Quit".
TEST_F(DialogsQtTest, CancelChoosesNothingAndBrowseOnlyQuits)
{
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (event == "refreshed")
            Click(d, kIdCancel);
    });
    CEthernetCfg record{};
    EXPECT_EQ(RunSelectDialog(context, &record), 0);
    EXPECT_EQ(Fields(record), Fields(CEthernetCfg{}));

    bool stayedOpen = false;
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (event != "refreshed")
            return;
        EXPECT_FALSE(Control<QWidget>(d, kIdOk)->isVisible());
        EXPECT_EQ(Control<QPushButton>(d, kIdCancel)->text(), "Quit");
        ClickRow(d, 0);
        // A row is selected first, so the key would have something to choose if it were accepted.
        // Visibility is noted before the click on Cancel, which closes the dialog in either case.
        PressKey(d, Qt::Key_Return);
        stayedOpen = d.isVisible();
        Click(d, kIdCancel);
    });
    EXPECT_EQ(RunSelectDialog(context, nullptr), 0);
    EXPECT_TRUE(stayedOpen) << "the OK key does nothing in browse-only mode";
}

// Two dialogs are nested here. The click on Properties opens the sheet, the observer is entered
// again for it and cancels it, and only then does the click return to the device list's branch,
// where the selection is read.
TEST_F(DialogsQtTest, DevicePropertiesThenCancelKeepsTheRow)
{
    int refreshes = 0;
    std::string sheetSerial;
    int selectedAfter = -1;
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (Is(d, kGeneralTemplate) && event == "shown") {
            sheetSerial = Control<QLineEdit>(d, kIdSerial)->text().toStdString();
            // isHidden() asks whether the control itself was hidden, whatever the state of its
            // parents, so it cannot pass merely because the window is not on screen.
            EXPECT_TRUE(Control<QWidget>(d, kIdHistoryServer)->isHidden());
            EXPECT_TRUE(Control<QWidget>(d, kIdHistoryLabel)->isHidden());
            Click(d, kIdCancel);
        } else if (Is(d, kDevicesTemplate) && event == "refreshed" && !refreshes++) {
            ClickRow(d, 2);
            Click(d, kIdDeviceProperties);
            QTreeWidget *list = Control<QTreeWidget>(d, kIdDeviceList);
            selectedAfter = list->indexOfTopLevelItem(list->currentItem());
            Click(d, kIdCancel);
        }
    });
    EXPECT_EQ(RunSelectDialog(context, nullptr), 0);
    // Row 2 is module 1 with serial 0x41000300: the top byte 0x41 is the letter A, and the other
    // three bytes give the six digits 000300.
    EXPECT_EQ(sheetSerial, "000300 - Revision A");
    EXPECT_EQ(selectedAfter, 2);
}

// An edit turns Apply on and Firmware off until it has been applied. Apply sends the record to the
// module and reports in a message box, and OK then returns 1 because something was applied. The
// two later runs change nothing and return 0, whether closed by OK or by Cancel.
TEST_F(DialogsQtTest, TheSheetAppliesATypedCommentAndOkClosesIt)
{
    bool firmwareWhileTyped = true;
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (!Is(d, kGeneralTemplate) || event != "shown")
            return;
        Shoot(d, kGeneralTemplate, "general");
        EXPECT_FALSE(Control<QWidget>(d, kIdApply)->isEnabled());
        EXPECT_EQ(Control<QWidget>(d, kIdFirmware)->toolTip(),
                  "Shows the firmware version and lets you upgrade the firmware");
        // Sent straight to the control, this stands for asking help about it. The interface notes
        // the help file and the topic, which equals the control's id.
        QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(2, 2), QPoint(2, 2));
        QApplication::sendEvent(Control<QWidget>(d, kIdComment), &whatsThis);
        EXPECT_EQ(ui.LastHelp(), std::make_optional(std::make_pair(std::string("varnex.hlp"), UINT(kIdComment))));
        Type(d, kIdComment, QStringLiteral("Boiler house"));
        // Read between typing and Apply, the only stretch in which the firmware button is expected
        // to be disabled.
        firmwareWhileTyped = Control<QWidget>(d, kIdFirmware)->isEnabled();
        Click(d, kIdApply);
        EXPECT_TRUE(d.isEnabled()) << "enabled again after the progress window";
        EXPECT_TRUE(Control<QWidget>(d, kIdFirmware)->isEnabled());
        EXPECT_FALSE(Control<QWidget>(d, kIdApply)->isEnabled());
        Click(d, kIdOk);
    });
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    EXPECT_EQ(RunConfigDialog(context, &record), 1);
    EXPECT_FALSE(firmwareWhileTyped);
    // Read from the simulated module, not from the dialog, so this proves that the comment went
    // over the network.
    EXPECT_EQ(std::string(BoundedText(sim->Module(0).state.comment)), "Boiler house");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Varnex Ethernet: The module's configuration was confirmed.  The VX-2400 will now reboot "
                        "with the new IP address.");

    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (event == "shown")
            Click(d, kIdOk);
    });
    EXPECT_EQ(RunConfigDialog(context, &record), 0) << "OK without changes";
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (event == "shown")
            Click(d, kIdCancel);
    });
    EXPECT_EQ(RunConfigDialog(context, &record), 0);
}

TEST_F(DialogsQtTest, SuggestFillsThePageOnOkAndNothingOnCancel)
{
    std::string ipAfterCancel;
    std::string ipAfterOk;
    bool hostEditForSearch = true;
    int suggestRuns = 0;
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (event != "shown")
            return;
        if (Is(d, kSuggestTemplate)) {
            // The first opening is cancelled; the second goes on to the steps below.
            if (suggestRuns++ == 0) {
                Click(d, kIdCancel);
                return;
            }
            Shoot(d, kSuggestTemplate, "suggest");
            EXPECT_TRUE(Control<QWidget>(d, kIdEditHosts)->isHidden());
            // Choosing the address search disables the host field, so the other choice has to be
            // made again before anything is typed into it.
            Click(d, kIdSearchAddress);
            hostEditForSearch = Control<QWidget>(d, kIdHostName)->isEnabled();
            Click(d, kIdUseHost);
            Type(d, kIdHostName, QStringLiteral("10.1.2.3"));
            Click(d, kIdOk);
        } else if (Is(d, kGeneralTemplate)) {
            // The nested dialog has closed when this click returns, so the address can be read at
            // once.
            Click(d, kIdSuggestValues);
            ipAfterCancel = Control<QLineEdit>(d, kIdIpAddress)->text().toStdString();
            Click(d, kIdSuggestValues);
            ipAfterOk = Control<QLineEdit>(d, kIdIpAddress)->text().toStdString();
            EXPECT_EQ(Control<QLineEdit>(d, kIdGateway)->text(), "10.1.2.1");
            EXPECT_TRUE(Control<QWidget>(d, kIdApply)->isEnabled());
            Click(d, kIdCancel);
        }
    });
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    EXPECT_EQ(RunConfigDialog(context, &record), 0);
    EXPECT_EQ(ipAfterCancel, "127.0.0.11");
    EXPECT_EQ(ipAfterOk, "10.1.2.3");
    EXPECT_FALSE(hostEditForSearch);
}

TEST_F(DialogsQtTest, TheViewButtonsSwitchBetweenListAndDetails)
{
    bool listHidesDetails = false;
    bool detailsShowThem = false;
    runner.SetObserver([&](QDialog &d, std::string_view event) {
        if (!Is(d, kDevicesTemplate) || event != "refreshed")
            return;
        QTreeWidget *list = Control<QTreeWidget>(d, kIdDeviceList);
        EXPECT_TRUE(Control<QAbstractButton>(d, kIdDetailsView)->isChecked()) << "details start pressed";
        Click(d, kIdListView);
        // List view is recognised by the missing header and a hidden column 1; details view,
        // below, by the header and a visible column 3. Both results are stored while the dialog is
        // open and checked after it has closed.
        listHidesDetails = list->isHeaderHidden() && list->isColumnHidden(1);
        Shoot(d, kDevicesTemplate, "devices-list");
        Click(d, kIdDetailsView);
        detailsShowThem = !list->isHeaderHidden() && !list->isColumnHidden(3);
        Click(d, kIdCancel);
    });
    RunSelectDialog(context, nullptr);
    EXPECT_TRUE(listHidesDetails);
    EXPECT_TRUE(detailsShowThem);
}

} // namespace
