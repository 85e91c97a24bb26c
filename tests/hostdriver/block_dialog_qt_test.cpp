// The block dialog on the offscreen platform, shown by the plug-in's
// CreateBlock and ReviseBlock as the host calls them: one OK run, one Cancel
// run and a rendering in the build folder's shots/.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <qtui/dialog_shot.h>
#include "sup_host.h"

using namespace vxsup;

namespace {

// Finds the dialog through the application's top-level widgets, because CreateBlock and
// ReviseBlock hand the test no pointer to it. The first visible QDialog wins; with none visible
// the result is null, which callers check before use.
QDialog *ShownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Looks a child up by its object name, so 636 finds the widget named "id636". The result is null
// when no child has both that name and the type W.
template <class W> W *Control(QWidget *dialog, int id)
{
    return dialog->findChild<W *>(QStringLiteral("id%1").arg(id));
}

class BlockDialogQt : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt picks its platform when QApplication is constructed. The suite set-up runs before the
        // first fixture object, and so before its app member, exists.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 1);
    }
    void SetUp() override
    {
        ASSERT_TRUE(host.Load()) << host.Error();
        vx::ui::UseShotLook();
    }

    // QApplication keeps references to argc and argv, so these three must be declared before app:
    // members are built in this order and destroyed in reverse.
    int argc = 1;
    char name[8] = "vxtest";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    CSupHost host;
};

TEST_F(BlockDialogQt, OkStoresTheFieldsAfterARefusedValue)
{
    SupBlock &block = host.AddBlock("");
    bool seen = false;
    // Queued before the call below, which does not return while the dialog is open. The zero timer
    // fires once the dialog's event loop runs.
    QTimer::singleShot(0, [&] {
        QDialog *d = ShownDialog();
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->windowTitle(), "Create Varnex Secondary");
        EXPECT_EQ(Control<QLineEdit>(d, 636)->text(), "Varnex1");
        EXPECT_EQ(Control<QComboBox>(d, 1013)->currentText(), "115200");
        EXPECT_TRUE(Control<QCheckBox>(d, 1078)->isChecked());
        for (int id : {650, 1020, 634, 635, 1010, 1005, 1007, 1008, 637, 1076, 1, 2})
            EXPECT_TRUE(Control<QWidget>(d, id)) << id;
        EXPECT_TRUE(vx::ui::SaveShot(*d, vx::ui::ShotPath(100, "block-create")));

        // 11 is refused on OK: the dialog stays open and keeps the text. The 3 entered next is
        // what parameter 2 holds at the end.
        Control<QLineEdit>(d, 1005)->setText("11");
        Control<QPushButton>(d, 1)->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Control<QLineEdit>(d, 1005)->text(), "11");
        Control<QLineEdit>(d, 1005)->setText("3");
        Control<QComboBox>(d, 650)->setCurrentIndex(1);
        Control<QCheckBox>(d, 1078)->setChecked(false);
        EXPECT_FALSE(Control<QLineEdit>(d, 637)->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(d, 1076)->isEnabled());
        Control<QPushButton>(d, 1)->click();
    });
    EXPECT_EQ(host.Plugin().CreateBlock(&block, nullptr), 1);
    // Shows that the timer's checks really ran against a dialog.
    EXPECT_TRUE(seen);
    EXPECT_EQ(host.Text(block, 5), "COM2");
    EXPECT_EQ(host.Number(block, 2), 3.0);
    EXPECT_EQ(host.Number(block, 10), 0.0);
    EXPECT_EQ(block.tag, "Varnex1");
}

TEST_F(BlockDialogQt, CancelStoresNothing)
{
    // The two blocks have separate roles: old supplies the shown values, such as COM2, and block
    // would receive the result.
    SupBlock &old = host.AddBlock("OLD1");
    SupBlock &block = host.AddBlock("");
    host.SetText(old, 5, "COM2");
    QTimer::singleShot(0, [&] {
        QDialog *d = ShownDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Revise Varnex Secondary");
        EXPECT_EQ(Control<QComboBox>(d, 650)->currentText(), "COM2");
        EXPECT_TRUE(vx::ui::SaveShot(*d, vx::ui::ShotPath(100, "block-revise")));
        Control<QPushButton>(d, 2)->click();
    });
    // Cancel answers 0, and the receiving block has not gained a single parameter.
    EXPECT_EQ(host.Plugin().ReviseBlock(&old, &block), 0);
    EXPECT_TRUE(block.params.empty());
}

} // namespace
