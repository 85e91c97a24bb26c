// The communication resource dialog's Qt side on the offscreen platform:
// its controls, labels and tooltips, the controls of each type, the two
// window forms, the baud list and switches, and the focus after a refused OK.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <qtui/control_id.h>
#include "../server/api/server_lib.h"
#include "dialogs/comm_dialog.h"
#include "fake_ui_services.h"
#include "strings/server_strings.h"

using namespace vx::ui;

namespace {

class CommDialogQt : public ::testing::Test {
protected:
    // QApplication takes char pointers that can be written to, which a string literal does not
    // give, so the name lives in a static array.
    static char *Name()
    {
        static char name[] = "test";
        return name;
    }
    // The platform is chosen when QApplication is constructed, so it is set here, before a test
    // body makes one.
    void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

    template <class W = QWidget> W *Control(const QWidget &dialog, UINT id)
    {
        // The result is null both when no control has the number and when it is of another class
        // than asked. The check is not fatal, so a caller that goes on to use the pointer would
        // crash.
        W *control = qobject_cast<W *>(FindControl(dialog, int(id)));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    // QApplication keeps a reference to argc and uses argv for as long as it lives. As fixture
    // members they outlast the application, which is local to each test.
    int argc = 1;
    char *argv[2] = {Name(), nullptr};
    FakeUIServices ui;
    SAFEARRAY *record = nullptr;
    SAFEARRAY *tree = nullptr;
};

constexpr int kWideWidth = 540;

} // namespace

TEST_F(CommDialogQt, ControlsLabelsAndTooltips)
{
    // Declared before the dialog so that it is destroyed after it: widgets need a living
    // application.
    QApplication app(argc, argv);
    CCommMgrDialog model("", &record, &tree, ui);
    CCommDialog dialog(model);
    EXPECT_EQ(dialog.windowTitle(), "Comm Resource Configuration");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    for (const auto &tip : CCommMgrDialog::kTips) {
        const QWidget *control = Control(dialog, tip.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->toolTip().toStdString(), LoadResourceString(tip.text)) << tip.control;
        // Without this check a missing string could pass the comparison above, with both sides
        // empty.
        EXPECT_FALSE(control->toolTip().isEmpty()) << tip.control;
    }
    EXPECT_EQ(Control<QPushButton>(dialog, 2220)->text(), "Update Firmware");
    EXPECT_TRUE(Control(dialog, 2220)->toolTip().isEmpty());
    EXPECT_EQ(Control<QPushButton>(dialog, 1009)->text(), "Find Devices!");
    EXPECT_EQ(Control<QPushButton>(dialog, 2297)->text(), "Browse...");
    EXPECT_TRUE(Control<QPushButton>(dialog, 2218)->isDefault());

    const struct {
        UINT id;
        const char *text;
    } labels[] = {
        {2289, "Hostname or IP Address"}, {2291, "Port"},          {2292, "Baud Rate"},
        {2321, "Connect Timeout (msec)"}, {1033, "Read Interval (msec)"}, {2280, "Baud Rate Dip Settings"},
        {2281, "1"},                      {2288, "8"},
    };
    for (const auto &l : labels)
        EXPECT_EQ(Control<QLabel>(dialog, l.id)->text(), l.text) << l.id;
    EXPECT_EQ(Control<QGroupBox>(dialog, 2208)->title(), "Attributes");

    // The record is null here, so these are the values proposed for a new resource.
    EXPECT_EQ(Control<QComboBox>(dialog, 2009)->currentText(), "RS232/485");
    EXPECT_EQ(Control<QComboBox>(dialog, 2008)->count(), 63);
    EXPECT_EQ(Control<QComboBox>(dialog, 2008)->currentText(), "COM1");
    EXPECT_EQ(Control<QComboBox>(dialog, 2007)->currentText(), "115200");
    EXPECT_EQ(Control<QLineEdit>(dialog, 2000)->text(), "VX Res");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1007)->text(), "100");
    EXPECT_EQ(Control<QLineEdit>(dialog, 2006)->text(), "100");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1010)->text(), "5000");
}

TEST_F(CommDialogQt, TypeFormsAndSwitches)
{
    QApplication app(argc, argv);
    Record stored;
    stored.I2(1).I4(100).Text("RS232/485").I4(0).I4(8).I4(0).I4(100).Text("COM2").Text("9600");
    // The dialog gets a copy, because the builder owns its own array. The test destroys the copy
    // at its end.
    SafeArrayCopy(stored.Get(), &record);
    CCommMgrDialog model("Line 1", &record, &tree, ui);
    CCommDialog dialog(model);
    auto *type = Control<QComboBox>(dialog, 2009);
    auto *baud = Control<QComboBox>(dialog, 2007);
    auto *advanced = Control<QPushButton>(dialog, 1008);
    auto *find = Control<QPushButton>(dialog, 1009);
    const auto serialShown = [&](bool serial) {
        // isHidden tells what was asked of each control. isVisible would be false for all of them
        // while the dialog itself is not shown.
        for (const UINT id : {2008u, 2291u, 2007u, 2292u, 2280u, 2210u, 2217u, 2281u, 2288u})
            EXPECT_EQ(!Control(dialog, id)->isHidden(), serial) << id;
        for (const UINT id : {2290u, 2289u, 2297u, 1010u, 2321u})
            EXPECT_EQ(!Control(dialog, id)->isHidden(), !serial) << id;
    };
    serialShown(true);
    const int narrow = dialog.width();
    EXPECT_EQ(narrow, kWideWidth - model.NarrowingAmount());
    EXPECT_LT(Control(dialog, 2208)->geometry().right(), narrow);
    EXPECT_GE(Control(dialog, 2006)->geometry().left(), narrow) << "the read interval lies in the wide part";
    EXPECT_EQ(advanced->text(), "Advanced   >>");
    advanced->click();
    EXPECT_EQ(dialog.width(), kWideWidth);
    EXPECT_EQ(advanced->text(), "<<   Advanced");
    advanced->click();
    EXPECT_EQ(dialog.width(), narrow);

    // A switch picks the baud rate; the list's own choice moves the
    // switches only while it has the focus.
    EXPECT_EQ(baud->currentText(), "9600");
    EXPECT_TRUE(find->isEnabled());
    // The baud list index is read off three switches worth 4, 2 and 1. 9600 is index 3 (off, on,
    // on), so turning on the first gives 7, which is 115200.
    Control<QAbstractButton>(dialog, 2215)->click();
    EXPECT_EQ(baud->currentText(), "115200");
    EXPECT_FALSE(find->isEnabled());
    // Index 0 would turn all three switches off, but without the focus only the rate changes and
    // switch 6 stays on.
    emit baud->activated(0);
    EXPECT_EQ(model.BaudRate(), "300");
    EXPECT_TRUE(model.Dip(6));
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    // Sending the events directly reaches the focus handlers at once, without needing an active
    // window.
    QApplication::sendEvent(baud, &in);
    // Index 2 is off, on, off for switches 6, 7 and 8.
    emit baud->activated(2);
    QApplication::sendEvent(baud, &out);
    EXPECT_FALSE(model.Dip(6));
    EXPECT_TRUE(model.Dip(7));
    EXPECT_FALSE(model.Dip(8));
    // Index 4 needs switch 6 on, so its staying off shows that the switches no longer follow.
    emit baud->activated(4);
    EXPECT_FALSE(model.Dip(6)) << "the focus has gone";

    // The stored type cannot change under the stored name.
    emit type->activated(1);
    EXPECT_EQ(type->currentText(), "RS232/485");
    ASSERT_EQ(ui.Messages().size(), 1u);
    Control<QLineEdit>(dialog, 2000)->setText("Line 2");
    // setText does not emit textEdited, so the signal is sent by hand to let the model learn the
    // new name.
    emit Control<QLineEdit>(dialog, 2000)->textEdited("Line 2");
    // Widened first, so that the narrow width after the change of type shows that the change
    // itself folds the window.
    advanced->click();
    emit type->activated(1);
    EXPECT_EQ(type->currentText(), "Ethernet");
    serialShown(false);
    EXPECT_EQ(dialog.width(), narrow);
    EXPECT_FALSE(advanced->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(dialog, 1007)->text(), "2000");

    // A refused OK puts the focus on the field and keeps the dialog.
    dialog.show();
    Control<QPushButton>(dialog, 2218)->click();
    EXPECT_EQ(dialog.focusWidget(), Control(dialog, 2290));
    EXPECT_EQ(ui.Messages().back().text, "You must enter a hostname or IP address.");
    // An accepted dialog would have a result of 1.
    EXPECT_EQ(dialog.result(), 0);
    SafeArrayDestroy(record);
}
