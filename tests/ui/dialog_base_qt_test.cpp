// The base of the Qt dialogs on the offscreen platform, on a dialog made
// for the test: control ids and tooltips, context help, kill focus, Return
// and Escape, and the catch-all around handlers; and the difference
// question's own controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/status.h"
#include "dialogmodels/diff_model.h"
#include <qtui/control_id.h>
#include "dialogs/diff_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "dialogs/vx_dialog.h"
#include "fake_ui_services.h"
#include "strings/server_strings.h"

using namespace vx::ui;

namespace {

// Counts the calls the dialog makes, so a test can read them afterwards. The 2000 is the id of the
// name edit and "Res" the name it starts with.
class ProbeModel final : public CNamedDialogModel {
public:
    explicit ProbeModel(UIServices &ui) : CNamedDialogModel(140, 2000, "Res", ui) {}
    bool HasHelp() const override { return true; }
    // Refuses the first refusedOks calls: with refusedOks 1 the first call compares 1 > 1 and
    // keeps the dialog open, the second 2 > 1 and ends it. Left at 0, the first OK is accepted.
    bool OnOK() override { return ++oks > refusedOks; }
    void OnCancel() override { ++cancels; }
    int oks = 0, cancels = 0, refusedOks = 0, focusOuts = 0;
};

// control id and tooltip string id of every control of the probe
constexpr struct {
    // The order matters, as ProbeDialog picks its controls by index: 0 is the label, 1 and 2 the
    // plain edits, 3 to 5 the buttons and 6 the name edit.
    UINT id, tip;
} kControls[] = {{2291, 1219}, {1007, 1000}, {1010, 1004}, {3001, 1206}, {3002, 1214}, {3003, 1220}, {2000, 1210}};

class ProbeDialog final : public CVxDialog {
public:
    explicit ProbeDialog(ProbeModel &model) : CVxDialog(model)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(AddControl(new QLabel("Port", this), kControls[0].id, kControls[0].tip));
        edit = AddControl(new QLineEdit(this), kControls[1].id, kControls[1].tip);
        layout->addWidget(edit);
        layout->addWidget(AddControl(new QLineEdit(this), kControls[2].id, kControls[2].tip));
        for (int i = 3; i < 6; ++i) {
            auto *button = AddControl(new QPushButton("Fail", this), kControls[i].id, kControls[i].tip);
            // Return in an edit has to reach OnOK. A push button in a QDialog is auto-default
            // unless told otherwise and could take Return as a click, which here would run a
            // throwing handler.
            button->setAutoDefault(false);
            layout->addWidget(button);
        }
        // No id is passed, so it comes from the model; the 2000 given to ProbeModel must match
        // kControls[6].id or the lookup by id fails.
        name = AddNameEdit(model, kControls[6].tip);
        layout->addWidget(name);
        // Captures the model by reference, and closing the dialog can still fire this, so the
        // model must outlive the dialog.
        OnFocusOut(edit, [&model] { ++model.focusOuts; });
        // One handler for each kind of failure: a server status, exhausted memory and any other
        // exception.
        OnClicked(FindButton(3001), [] { ThrowStatus(HS_TIMEOUT); });
        OnClicked(FindButton(3002), [] { throw std::bad_alloc(); });
        OnClicked(FindButton(3003), [] { throw std::runtime_error("x"); });
    }
    QPushButton *FindButton(int id) { return qobject_cast<QPushButton *>(FindControl(*this, id)); }
    QLineEdit *edit = nullptr;
    QLineEdit *name = nullptr;
};

// QApplication keeps a reference to argc and uses argv for as long as it lives. As fixture members
// they outlast the application, which is local to the test body.
class Offscreen : public ::testing::Test {
protected:
    static char *Name()
    {
        static char name[] = "test";
        return name;
    }
    // Runs before the test body, so the variable is set when QApplication picks its platform.
    void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
    int argc = 1;
    char *argv[2] = {Name(), nullptr};
};

class DialogBase : public Offscreen {};

} // namespace

TEST_F(DialogBase, ControlsCarryTheirIdsTooltipsAndHelp)
{
    QApplication app(argc, argv);
    FakeUIServices ui;
    ProbeModel model(ui);
    ProbeDialog dialog(model);
    for (const auto &c : kControls) {
        const QWidget *control = FindControl(dialog, int(c.id));
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->objectName(), QString("id%1").arg(c.id));
        EXPECT_EQ(control->toolTip().toStdString(), LoadResourceString(c.tip)) << c.id;
        EXPECT_FALSE(control->toolTip().isEmpty()) << c.id;
    }
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    // The last key names control 0, and its help request is for 2291, which got the focus just
    // before.
    const DialogScript script{"key 1007 F1\nwhatsthis 1010\nfocus 2291\nkey 0 F1"};
    EXPECT_EQ(RunDialog(dialog, &script), kDialogCancel); // the script ran out
    EXPECT_EQ(ui.HelpRequests(), (std::vector<HelpRequest>{
                                     {"varnex.hlp", 1007, 8}, {"varnex.hlp", 1010, 8}, {"varnex.hlp", 2291, 8}}));
}

TEST_F(DialogBase, KeysKillFocusAndFailuresOfHandlers)
{
    QApplication app(argc, argv);
    FakeUIServices ui;
    ProbeModel model(ui);
    model.refusedOks = 1;
    {
        // The block destroys the dialog before the counters are read, so the focus lost on closing
        // is in the count.
        ProbeDialog dialog(model);
        // Each throwing click must leave the dialog running for the next step. Return in 1010 is
        // the refused OK, Return in 1007 the accepted one.
        const DialogScript script{"type 1007 abc\nkey 1007 Tab\nclick 3001\nclick 3002\nclick 3003\n"
                                  "key 1010 Return\nfocus 1007\nkey 1007 Return"};
        EXPECT_EQ(RunDialog(dialog, &script), kDialogOk);
        EXPECT_EQ(dialog.edit->text(), "abc");
    }
    EXPECT_EQ(model.focusOuts, 2); // Tab, and the dialog closing while 1007 had the focus
    EXPECT_EQ(model.oks, 2);       // the first was refused and the dialog stayed open
    EXPECT_EQ(model.cancels, 0);
    // In the order of the clicks. The "x" of the runtime_error is not shown; a general text
    // replaces it.
    const std::vector<RecordedMessage> failures{
        {"The timeout period has expired.", "Error", MessageIcon::Stop, MessageButtons::Ok},
        {"Memory allocation has failed.", "Error", MessageIcon::Stop, MessageButtons::Ok},
        {"An unknown error condition has occurred.", "Error", MessageIcon::Stop, MessageButtons::Ok},
    };
    EXPECT_EQ(ui.Messages(), failures);

    ProbeDialog again(model);
    EXPECT_EQ(again.name->maxLength(), 255);
    EXPECT_EQ(again.name->text(), "Res");
    // The literal is split before the 2 because a hex escape takes every hex digit that follows,
    // and \xac2 would not fit a char.
    const DialogScript escape{"type 2000 1\xe2\x82\xac" "2\nkey 1010 Escape"}; // "1€2"
    EXPECT_EQ(RunDialog(again, &escape), kDialogCancel);
    EXPECT_EQ(model.cancels, 1);
    // Typing reaches the model at once, so Escape does not bring back "Res".
    EXPECT_EQ(model.Name(), "Res12"); // the euro sign was refused as it was typed
    EXPECT_EQ(again.name->text(), "Res12");
    EXPECT_EQ(ui.Messages().back().text,
              "A name can hold only characters of the ISO-8859-1 (Latin-1) character set.");
}

TEST_F(Offscreen, DifferenceQuestionHasItsButtonsAndTooltipsAndNoHelp)
{
    QApplication app(argc, argv);
    FakeUIServices ui;
    CDiffModel model(ui);
    CDiffDialog dialog(model);
    const struct {
        int id;
        const char *label, *tip;
    } buttons[] = {
        {2194, "Device", "Use settings stored on the Varnex module"},
        {2195, "File", "Use settings stored by Trelvane"},
        {2, "Cancel", "Don't configure right now"},
    };
    for (const auto &b : buttons) {
        const auto *button = qobject_cast<const QPushButton *>(FindControl(dialog, b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), b.label);
        EXPECT_EQ(button->toolTip(), b.tip);
        // File is the default button, and the only one.
        EXPECT_EQ(button->isDefault(), b.id == 2195) << b.id;
    }
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    // F1 must ask for no help here, since this dialog has none, and must leave the question open
    // for the click.
    const DialogScript script{"key 2194 F1\nclick 2195"};
    EXPECT_EQ(RunDialog(dialog, &script), kDialogOk);
    EXPECT_EQ(model.GetChoice(), CDiffModel::kChoiceFile);
    EXPECT_TRUE(ui.HelpRequests().empty());
}
