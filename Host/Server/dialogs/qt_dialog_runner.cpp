/*
 * Finds the Qt dialog for a model by its template id, runs it modally and turns the outcome into a
 * result code. A script, if given, is queued before the modal loop starts and is then played from
 * inside that loop, by sending events to the controls as a user's input would. When the script
 * ends or fails with the dialog still open, the dialog is cancelled, so that a scripted run comes
 * to an end.
 */
#include "dialogs/qt_dialog_runner.h"

#include <cstdio>
#include <functional>
#include <new>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <hsqapi.h>

#include "dialogmodels/diff_model.h"
#include <qtui/application_scope.h>
#include <qtui/control_id.h>
#include <qtui/dialog_shot.h>
#include "dialogs/diff_dialog.h"
#include "dialogs/item_dialog.h"
// the device dialog
#include "dialogs/device_dialog.h"
// The communication resource dialog.
#include "dialogs/comm_dialog.h"
// The channel configuration dialog.
#include "dialogs/channel_dialog.h"

namespace vx::ui {
namespace {

// The caller keeps the application scope open for as long as it holds this object.
class QtWindowScope final : public WindowScope {
public:
    ApplicationScope scope;
};

// Pairs a template id with the function that builds its view. Has and RunModal both search this
// one table, so they agree on what can be drawn.
struct ViewMaker {
    UINT templateId;
    std::unique_ptr<CVxDialog> (*make)(CVxDialogModel &model);
};

// Every dialog the library draws, by template id.
constexpr ViewMaker kViews[] = {
    {IDD_DIFF, [](CVxDialogModel &m) -> std::unique_ptr<CVxDialog> {
         // The cast is not checked at run time: the template id alone vouches for the model's
         // class, here and in the rows below. An id must therefore belong to one model class only.
         return std::make_unique<CDiffDialog>(static_cast<CDiffModel &>(m));
     }},
    // The item dialog.
    {IDD_IOPOINT, [](CVxDialogModel &m) -> std::unique_ptr<CVxDialog> {
         return std::make_unique<CIOPointDialogView>(static_cast<CIOPointDialog &>(m));
     }},
    // The device dialog.
    {IDD_DEVICE, [](CVxDialogModel &m) -> std::unique_ptr<CVxDialog> {
         return std::make_unique<CDeviceDialogView>(static_cast<CDeviceDialog &>(m));
     }},
    // The communication resource dialog.
    {IDD_COMM_RESOURCE, [](CVxDialogModel &m) -> std::unique_ptr<CVxDialog> {
         return std::make_unique<CCommDialog>(static_cast<CCommMgrDialog &>(m));
     }},
    // The channel configuration dialog.
    {IDD_CHANNEL_CONFIG, [](CVxDialogModel &m) -> std::unique_ptr<CVxDialog> {
         return std::make_unique<CChannelDialog>(static_cast<CConfigureDialog &>(m));
     }},
};

void Settle() { QCoreApplication::processEvents(); }

void SendKey(QWidget *target, int key, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    Settle();
}

// Zero stands for an unknown name; Play relies on it to report the line as an unknown action.
int KeyOf(const QString &name)
{
    if (name == QLatin1String("Return"))
        return Qt::Key_Return;
    if (name == QLatin1String("Escape"))
        return Qt::Key_Escape;
    if (name == QLatin1String("Tab"))
        return Qt::Key_Tab;
    if (name == QLatin1String("F1"))
        return Qt::Key_F1;
    return 0;
}

void Click(QWidget *target)
{
    // The click lands in the middle of the control. The release names the left button as its cause
    // but no button as still held, as Qt expects.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    Settle();
}

void Fail(const QString &line, const char *why)
{
    std::fprintf(stderr, "varnex: dialog script: %s: %s\n", line.toUtf8().constData(), why);
}

// One action of a script; false when the script cannot go on.
bool Play(CVxDialog &dialog, const QString &line)
{
    // The line "type 1001 ab cd" gives the verb "type", the argument "1001" and the rest "ab cd",
    // spaces included.
    const QString verb = line.section(' ', 0, 0);
    const QString arg = line.section(' ', 1, 1);
    const QString rest = line.section(' ', 2);
    if (verb == QLatin1String("shot")) {
        // The name is everything after the first space. A rendering that cannot be written is
        // reported, but the script goes on.
        if (!SaveShot(dialog, ShotPath(dialog.Model().TemplateId(), line.section(' ', 1).toStdString())))
            Fail(line, "cannot write the rendering");
        return true;
    }
    bool number = false;
    const int id = arg.toInt(&number);
    // Id 0 means the control that has the focus, as in "key 0 Return". Text that is no number also
    // converts to 0, so the test below looks at the flag as well.
    QWidget *control = id ? FindControl(dialog, id) : QApplication::focusWidget();
    if (!number || !control) {
        Fail(line, "no such control");
        return false;
    }
    if (verb == QLatin1String("focus")) {
        control->setFocus(Qt::TabFocusReason);
        Settle();
    } else if (verb == QLatin1String("click")) {
        Click(control);
    } else if (verb == QLatin1String("type")) {
        control->setFocus(Qt::OtherFocusReason);
        Settle();
        // The characters travel as the event's text with key code 0, which is enough for an edit
        // to insert them.
        for (const QChar c : rest)
            SendKey(control, 0, QString(c));
    } else if (verb == QLatin1String("key") && KeyOf(rest)) {
        SendKey(control, KeyOf(rest));
    } else if (verb == QLatin1String("whatsthis")) {
        QHelpEvent query(QEvent::WhatsThis, QPoint(1, 1), control->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(control, &query);
        Settle();
    } else {
        Fail(line, "unknown action");
        return false;
    }
    return true;
}

// An action may close or even destroy the dialog, so it is held by a QPointer and checked again
// before each line.
void PlayAll(QPointer<CVxDialog> dialog, const QStringList &lines)
{
    // Without an active window QApplication::focusWidget() is null, and actions on id 0 would find
    // no control.
    dialog->activateWindow();
    Settle();
    for (const QString &line : lines) {
        if (!dialog || !dialog->isVisible())
            return;
        try {
            // A failed action ends the script but still reaches the cancel below. Exceptions are
            // caught here because they must not pass through Qt's event loop.
            if (!Play(*dialog, line))
                break;
        } catch (...) {
            Fail(line, "failed");
            break;
        }
    }
    if (dialog && dialog->isVisible())
        dialog->CancelPressed();
}

} // namespace

int RunDialog(CVxDialog &dialog, const DialogScript *script)
{
    if (script) {
        const QStringList lines = QString::fromUtf8(script->actions.c_str()).split('\n', Qt::SkipEmptyParts);
        // The look for renderings is set before exec shows the dialog, and only for scripts that
        // contain a shot line.
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("shot ")))
                UseShotLook();
        // Since exec blocks, the script is queued first; the timer fires once the modal loop runs.
        // With the dialog as its context, it is dropped if the dialog goes away earlier.
        QTimer::singleShot(0, &dialog, [d = QPointer<CVxDialog>(&dialog), lines] { PlayAll(d, lines); });
    }
    return dialog.exec() == QDialog::Accepted ? kDialogOk : kDialogCancel;
}

std::unique_ptr<WindowScope> QtDialogRunner::OpenWindow(std::string &reason) noexcept
{
    try {
        auto window = std::make_unique<QtWindowScope>();
        if (!window->scope.Ok()) {
            reason = window->scope.Reason();
            return nullptr;
        }
        return window;
    } catch (...) {
        reason = "the window could not be made";
        return nullptr;
    }
}

bool QtDialogRunner::Has(UINT templateId) const noexcept
{
    for (const ViewMaker &view : kViews)
        if (view.templateId == templateId)
            return true;
    return false;
}

// Returns 0 and sets *end when a dialog has run. With any other code *end is not written: no view
// for the template, out of memory, or another exception.
DWORD QtDialogRunner::RunModal(CVxDialogModel &model, const DialogScript *script, int *end) noexcept
{
    try {
        for (const ViewMaker &view : kViews) {
            if (view.templateId != model.TemplateId())
                continue;
            // The view is destroyed before this function returns, so the model need only live
            // through the call.
            const std::unique_ptr<CVxDialog> dialog = view.make(model);
            *end = RunDialog(*dialog, script);
            return 0;
        }
        return HS_NOT_IMPLEMENTED;
    } catch (const std::bad_alloc &) {
        return HS_OUT_OF_MEMORY;
    } catch (...) {
        return HS_UNKNOWN_ERROR;
    }
}

} // namespace vx::ui
