// The progress dialog on the offscreen platform through the Qt UI services:
// its controls, the owner it disables, keys that leave it open, and its
// rendering in the middle of a search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include <qtui/control_id.h>
#include <qtui/dialog_shot.h>

#include "dialogmodels/progress_dlg.h"
#include "dialogs/qt_ui_services.h"

using namespace vx::ui;

namespace {

// Runs the progress dialog as a real Qt window on the offscreen platform, from Create to
// DestroyWindow, with a modal owner standing in for the searching dialog. ProgressWindow finds it
// among the visible top-level widgets by object name, so null also proves it closed, and LabelText
// reads its lines by control id.
QWidget *ProgressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == ControlObjectName(int(IDD_PROGRESS)) && w->isVisible())
            return w;
    return nullptr;
}

QString LabelText(QWidget &window, int id)
{
    auto *label = qobject_cast<QLabel *>(FindControl(window, id));
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(ProgressDialogQt, ShowsTheSearchLeavesKeysAloneAndIsRendered)
{
    // Must come before QApplication, which picks its platform when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The 0 lets a directory already set in the environment win.
    setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 0);
    static char name[] = "test";
    // QApplication keeps a reference to argc, so it must outlive app.
    int argc = 1;
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    UseShotLook();
    QtUIServices ui("Varnex");

    QDialog owner; // the dialog that runs the search
    owner.setWindowModality(Qt::ApplicationModal);
    owner.show();
    QCoreApplication::processEvents();

    CProgressDlg progress(ui);
    ASSERT_TRUE(progress.Create());
    EXPECT_FALSE(owner.isEnabled());
    QWidget *window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Finding devices..."));
    // The template's own text, spacing included, stands until the first move.
    EXPECT_EQ(LabelText(*window, 1004), QStringLiteral(" 0 % Complete"));

    progress.SetStatus("Searching address 10 ...");
    progress.StepIt();
    // 10 of 256 is 3.9 percent, cut to 3.
    EXPECT_EQ(LabelText(*window, 1004), QStringLiteral("3% Complete"));
    EXPECT_EQ(LabelText(*window, 1005), QStringLiteral("Searching address 10 ..."));
    auto *bar = qobject_cast<QProgressBar *>(FindControl(*window, 1003));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 10);
    EXPECT_EQ(bar->maximum(), 256);

    for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
    }
    // A close request must be ignored just like Escape and Return above.
    window->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "only its owner closes it";

    const QString shot = ShotPath(IDD_PROGRESS, "progress");
    ASSERT_TRUE(SaveShot(*window, shot));
    EXPECT_TRUE(std::filesystem::exists(shot.toStdString()));

    progress.DestroyWindow();
    // Destroying the dialog gives the owner back.
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(ProgressWindow(), nullptr);
}

} // namespace
