// The Qt side of the UI services on the offscreen platform: the application
// made for a call, message boxes (closed by a queued call once they run),
// the wait cursor, progress windows, control ids; and no display at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <qtui/application_scope.h>
#include <qtui/control_id.h>
#include "dialogs/qt_ui_services.h"
#include "../support/qt_tsan_suppressions.h"

using namespace vx::ui;

namespace {

void Offscreen() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

void NoDisplay()
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// What the message box looked like when it was closed.
struct SeenBox {
    bool seen = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
SeenBox g_seen;

// Runs with every application made from now on: a timer that fires in the
// first event loop (the message box's) presses Yes, else the first button.
void CloseTheMessageBox()
{
    QTimer::singleShot(
        0, QCoreApplication::instance(),
        [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            g_seen = {true, box->windowTitle(), box->text(), box->icon()};
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->buttons().front())->click();
        });
}

} // namespace

TEST(ApplicationScope, MakesAnApplicationForItsLifeOnlyOnTheMainThread)
{
    Offscreen();
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    {
        ApplicationScope scope;
        ASSERT_TRUE(scope.Ok()) << scope.Reason();
        EXPECT_TRUE(scope.Created());
        EXPECT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
        ApplicationScope nested; // a call inside a dialog uses the one there is
        EXPECT_TRUE(nested.Ok());
        EXPECT_FALSE(nested.Created());

        std::string reason;
        std::thread([&] {
            ApplicationScope other;
            EXPECT_FALSE(other.Ok());
            reason = other.Reason();
        }).join();
        EXPECT_NE(reason.find("application's thread"), std::string::npos) << reason;
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    std::string reason;
    std::thread([&] {
        ApplicationScope other;
        EXPECT_FALSE(other.Ok());
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
        reason = other.Reason();
    }).join();
    EXPECT_NE(reason.find("main thread"), std::string::npos) << reason;
}

TEST(QtUIServices, MessageBoxRunsInAnApplicationMadeForTheCall)
{
    Offscreen();
    qAddPreRoutine(CloseTheMessageBox);
    QtUIServices ui("Varnex");
    EXPECT_EQ(ui.ShowMessage("Replace the record?", "", MessageIcon::Stop, MessageButtons::YesNo), Button::Yes);
    EXPECT_TRUE(g_seen.seen);
    EXPECT_EQ(g_seen.title, "Varnex"); // no caption: the application title
    EXPECT_EQ(g_seen.text, "Replace the record?");
    EXPECT_EQ(g_seen.icon, QMessageBox::Critical);
    EXPECT_EQ(QCoreApplication::instance(), nullptr); // gone with the call

    g_seen = {};
    EXPECT_EQ(ui.ShowMessage("Caf\xe9 ready.", "Status", MessageIcon::Information), Button::Ok);
    EXPECT_EQ(g_seen.title, "Status");
    EXPECT_EQ(g_seen.text, QString::fromUtf8("Café ready.")); // 8-bit texts are ISO-8859-1
    EXPECT_EQ(g_seen.icon, QMessageBox::Information);
}

TEST(QtUIServices, WaitCursorProgressHelpAndControlIdsInTheHostsApplication)
{
    Offscreen();
    int argc = 1;
    char name[] = "host";
    char *argv[] = {name, nullptr};
    QApplication host(argc, argv);
    QtUIServices ui("Varnex");
    {
        WaitCursor wait(ui);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::changeOverrideCursor(Qt::ArrowCursor); // a step showed a window
        wait.Restore();
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    {
        auto progress = ui.OpenProgress("Find Devices");
        ASSERT_TRUE(progress);
        progress->SetRange(0, 10);
        progress->SetText("Address 1");
        progress->SetPosition(1);
        EXPECT_FALSE(progress->Cancelled());
        QProgressDialog *shown = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible())
                shown = p;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), "Find Devices");
        EXPECT_EQ(shown->value(), 1);
        shown->cancel();
        EXPECT_TRUE(progress->Cancelled());
    }
    EXPECT_EQ(QCoreApplication::instance(), &host); // the host's stays

    ui.ShowHelp({"varnex.hlp", 1003});
    EXPECT_EQ(ui.LastHelp(), (HelpRequest{"varnex.hlp", 1003}));

    QWidget dialog;
    auto *edit = new QLabel(&dialog);
    SetControlId(*edit, 1003);
    EXPECT_EQ(edit->objectName(), "id1003");
    EXPECT_EQ(FindControl(dialog, 1003), edit);
    EXPECT_EQ(FindControl(dialog, 1004), nullptr);
}

TEST(QtUIServices, WithoutADisplayEveryWindowFailsAndTheProcessGoesOn)
{
    for (const char *display : {static_cast<const char *>(nullptr), ":59999"}) {
        SCOPED_TRACE(display ? display : "no DISPLAY");
        NoDisplay();
        if (display)
            setenv("DISPLAY", display, 1);
        QtUIServices ui("Varnex");
        EXPECT_EQ(ui.ShowMessage("x", "Error", MessageIcon::Stop), Button::None);
        EXPECT_EQ(ui.OpenProgress("Find Devices"), nullptr);
        EXPECT_EQ(ui.ChooseFile({}), std::nullopt);
        {
            WaitCursor wait(ui); // nothing to set it on; harmless
        }
        ApplicationScope scope;
        EXPECT_FALSE(scope.Ok());
        EXPECT_FALSE(scope.Reason().empty());
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}
