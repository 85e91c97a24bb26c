// The item dialog's Qt side on the offscreen platform: its controls, their
// tooltips and help, the terminal statics and their pictures, and which
// parts show for which item.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QToolTip>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>
#include <qtui/control_id.h>

#include "../server/serial/module_fixtures.h"
#include "../support/scratch_dir.h"
#include "dialogmodels/item_dialog.h"
#include "dialogs/item_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "fake_ui_services.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "terminal_fixture.h"

using namespace vx::ui;

namespace {

// Puts the item dialog's Qt view on top of its real model and checks what a user would see, down
// to the painted terminals. This initializer sets the registry folder and the platform before main
// runs, and so before a QApplication exists. Each test then creates its own application, a Dialog
// that prepares the model for one module file and item, and last the view on that model. Results
// come back through the view's controls, the fake's help requests and the item record.
const bool g_registry = [] {
    setenv("VARNEX_REGISTRY_DIR", ProcessScratchDir("itemqt").Folder().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

// QApplication keeps using argc and argv for as long as it exists, and argv is not const, so the
// name is a writable array with static lifetime.
char g_name[] = "test";
char *g_argv[] = {g_name, nullptr};

struct Dialog {
    // Takes ownership of the item, which may be null for a new one. The model gets the address of
    // held and can put another record there, so the destructor frees whatever it holds in the end.
    Dialog(const char *file, SAFEARRAY *item = nullptr) : module(FixtureModule(file)), held(item)
    {
        BuildDeviceRecord(device.put(), 1, LONG(module->GetTypeId()), TRUE, 100.0, 1000, 3, 0, 0, 0, 0, "1",
                          module->GetName(), "COM1", "", "", "", "", module->GetChannelTypeList());
        model = std::make_unique<CIOPointDialog>("dev", device.get(), "Item", &held, module, ui);
        // Kept instead of checked, since a constructor cannot use ASSERT; tests look at it before
        // they rely on the model.
        status = model->Prepare();
    }
    ~Dialog() { DestroyRecord(held); }
    std::shared_ptr<CModule> module;
    RecordPtr device;
    SAFEARRAY *held;
    FakeUIServices ui;
    std::unique_ptr<CIOPointDialog> model;
    DWORD status = 0;
};

// The picture painted at terminal t of the dialog's strip.
QImage Painted(QWidget &dialog, int t)
{
    // Terminals are numbered from 1, while their control ids run on from the first, so terminal 1
    // has offset 0.
    QWidget *place = FindControl(dialog, int(IDC_ITEM_TERMINAL_FIRST) + t - 1);
    QWidget *strip = place->parentWidget();
    // The static is hidden and paints nothing itself. The picture is on the strip behind it, so
    // the strip is grabbed and cut to the static's place.
    return strip->grab(place->geometry()).toImage();
}

} // namespace

TEST(ItemDialogView, ControlsTipsHelpAndTerminals)
{
    int argc = 1;
    QApplication app(argc, g_argv);
    const TerminalKey key(0x0181, kVx3108Terminals);
    Dialog d("vx3108.mis");
    ASSERT_EQ(d.status, 0u);
    CIOPointDialogView view(*d.model);
    EXPECT_EQ(view.windowTitle(), "Item Configuration");
    for (const auto &tip : CIOPointDialog::kTips) {
        const QWidget *control = FindControl(view, int(tip.control));
        ASSERT_NE(control, nullptr) << tip.control;
        EXPECT_EQ(control->toolTip().toStdString(), LoadResourceString(tip.text)) << tip.control;
        EXPECT_FALSE(control->toolTip().isEmpty()) << tip.control;
    }
    for (UINT id : {IDC_ITEM_DESCRIPTION, IDC_ITEM_CONNECTIONS, IDC_ITEM_KEY})
        EXPECT_NE(FindControl(view, int(id)), nullptr) << id;
    for (int c = 0; c < kItemChannels; ++c) {
        const QWidget *box = FindControl(view, int(IDC_ITEM_CHANNEL_FIRST) + c);
        ASSERT_NE(box, nullptr);
        // The module has eight channels, so the boxes from 8 upwards exist but are disabled.
        EXPECT_EQ(box->isEnabled(), c < 8) << c;
    }
    EXPECT_FALSE(FindControl(view, IDC_ITEM_CONNECTIONS)->isHidden());
    EXPECT_FALSE(FindControl(view, IDC_ITEM_KEY)->isHidden());
    EXPECT_TRUE(FindControl(view, IDC_ITEM_DESCRIPTION)->isHidden());

    // The hidden statics mark the terminals; over each, its number.
    for (int t = 1; t <= kTerminalCount; ++t) {
        QWidget *place = FindControl(view, int(IDC_ITEM_TERMINAL_FIRST) + t - 1);
        ASSERT_NE(place, nullptr) << t;
        EXPECT_TRUE(place->isHidden());
        EXPECT_FALSE(place->geometry().isEmpty());
    }
    view.show();
    // Offset 12 from the first static is terminal 13, the number the tooltip must show.
    QWidget *place = FindControl(view, int(IDC_ITEM_TERMINAL_FIRST) + 12);
    const QPoint centre = place->geometry().center();
    // The event goes straight to the strip and needs the point twice, in the strip's coordinates
    // and in those of the screen.
    QHelpEvent over(QEvent::ToolTip, centre, place->parentWidget()->mapToGlobal(centre));
    QApplication::sendEvent(place->parentWidget(), &over);
    EXPECT_EQ(QToolTip::text(), "13");
    QToolTip::hideText();

    // Channel 0 is drawn; typing 0005 draws channel 2 beside it, then a
    // click on channel 2 takes its own terminals away again.
    EXPECT_EQ(Painted(view, 1), Painted(view, 1));
    EXPECT_NE(Painted(view, 1), Painted(view, 5));
    // Taken while channel 2 is off, as the picture terminal 5 must return to.
    const QImage inactive = Painted(view, 5);
    const DialogScript script{"type 1059 0005\nkey 1059 F1\nclick 2306\nclick 2222"};
    EXPECT_EQ(RunDialog(view, &script), kDialogOk);
    EXPECT_EQ(Painted(view, 5), inactive);
    EXPECT_NE(Painted(view, 17), inactive) << "the common terminal channel 0 shares";
    EXPECT_EQ(d.ui.HelpRequests(), (std::vector<HelpRequest>{{"varnex.hlp", 1059, 8}}));
    const CRecordReader r(d.held);
    // 0005 is channels 0 and 2; the click clears bit 2, so 0001 is what OK stores.
    EXPECT_EQ(r.Text(kItemAddress), "0001");
}

TEST(ItemDialogView, WhatShowsForWhichItem)
{
    int argc = 1;
    QApplication app(argc, g_argv);
    Dialog plain("vx5412.mis"); // no terminal drawing
    CIOPointDialogView view(*plain.model);
    EXPECT_TRUE(FindControl(view, IDC_ITEM_CONNECTIONS)->isHidden());
    EXPECT_TRUE(FindControl(view, IDC_ITEM_KEY)->isHidden());
    EXPECT_TRUE(FindControl(view, IDC_ITEM_DESCRIPTION)->isHidden());
    EXPECT_TRUE(FindControl(view, IDC_ITEM_ADVISE_RATE)->isEnabled());

    RecordPtr item;
    BuildIOPointRecord(item.put(), 1, 1, FALSE, VT_UI4, VT_UI4, 100.0, 1, 0, 0, 0, 6, "0040:0001", "dev", " ");
    // release() hands the record over to the Dialog, which frees it; keeping it in the RecordPtr
    // as well would free it twice.
    Dialog command("vx5412.mis", item.release());
    ASSERT_EQ(command.status, 0u);
    CIOPointDialogView commandView(*command.model);
    EXPECT_TRUE(FindControl(commandView, IDC_ITEM_CONNECTIONS)->isHidden());
    EXPECT_FALSE(FindControl(commandView, IDC_ITEM_DESCRIPTION)->isHidden());
    // The fields that are open for a channel item are locked for this one, while the description
    // takes the place of the connections.
    EXPECT_FALSE(FindControl(commandView, IDC_ITEM_ADVISE_RATE)->isEnabled());
    EXPECT_FALSE(FindControl(commandView, IDC_ITEM_ON_CHANGE)->isEnabled());
    // The address "0040:0001" is split at the colon, and the part before it goes to the mask
    // field.
    EXPECT_EQ(qobject_cast<QLineEdit *>(FindControl(commandView, IDC_ITEM_MASK))->text(), "0040");
}
