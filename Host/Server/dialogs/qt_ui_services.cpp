/*
 * Provides message boxes, the wait cursor, file choice, help requests and progress windows on top
 * of Qt. Each call that opens a window first takes an application scope and holds it for as long
 * as the window exists; without a usable scope, or on an exception, the caller gets an empty
 * result. Wait cursors and the last help request are shared state behind one lock. The progress
 * windows process Qt's events as they are updated or when told to, because the job that drives
 * them keeps the thread busy.
 */
#include "dialogs/qt_ui_services.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <qtui/application_scope.h>

#include "dialogs/progress_dialog.h"
#include "dialogs/latin1.h"

namespace vx::ui {
namespace {

QMessageBox::Icon QtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Stop:
        return QMessageBox::Critical;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(MessageButtons buttons)
{
    switch (buttons) {
    // A single OK button is also the answer for a value outside the enumeration, so both share the
    // return at the end.
    case MessageButtons::Ok:
        break;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

Button FromQt(int pressed)
{
    switch (pressed) {
    case QMessageBox::Ok:
        return Button::Ok;
    case QMessageBox::Cancel:
        return Button::Cancel;
    case QMessageBox::Retry:
        return Button::Retry;
    case QMessageBox::Yes:
        return Button::Yes;
    case QMessageBox::No:
        return Button::No;
    default: // closed by the window manager or Escape without a Cancel button
        return Button::Cancel;
    }
}

// Whether the wait cursor can be set from here: Qt's override cursor belongs
// to the application's thread.
bool CanSetCursor()
{
    // The cast gives null both without an application and with one that has no widgets, so the
    // thread is compared only when there is a QApplication.
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QApplication *>(app) && app->thread() == QThread::currentThread();
}

// Messages and windows belong to the dialog that is open, if any.
QWidget *Owner() { return QApplication::activeModalWidget(); }

class QtProgressWindow final : public ProgressWindow {
public:
    explicit QtProgressWindow(std::unique_ptr<ApplicationScope> scope, std::string_view caption)
        : m_scope(std::move(scope)), m_dialog(QString(), QApplication::tr("Cancel"), 0, 100, Owner())
    {
        m_dialog.setWindowTitle(Latin1(caption));
        // The dialog is to appear at once; by default Qt waits to see whether the job takes long
        // enough.
        m_dialog.setMinimumDuration(0);
        // Otherwise reaching the maximum would reset and hide the dialog. It stays until this
        // object is destroyed, even if the job sets a new range and starts over.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.show();
        // The job runs without returning to an event loop, so events are processed here and after
        // each new text or position. This paints the window and lets a press on Cancel be noticed.
        QCoreApplication::processEvents();
    }
    void SetText(std::string_view text) override
    {
        m_dialog.setLabelText(Latin1(text));
        QCoreApplication::processEvents();
    }
    void SetRange(int low, int high) override { m_dialog.setRange(low, high); }
    void SetPosition(int position) override
    {
        m_dialog.setValue(position);
        QCoreApplication::processEvents();
    }
    // The answer changes only while events are processed, so a job that polls it must also call
    // SetText or SetPosition.
    bool Cancelled() const override { return m_dialog.wasCanceled(); }

private:
    std::unique_ptr<ApplicationScope> m_scope; // outlives the dialog
    // Members are destroyed in reverse order, so this must stay below m_scope.
    QProgressDialog m_dialog;
};

// ---- The progress dialog of Find Devices ----
class QtOwnerWindow final : public OwnerWindow {
public:
    explicit QtOwnerWindow(QWidget *window) : m_window(window) {}
    // A window that has closed counts as disabled, and Enable then does nothing.
    bool IsEnabled() const override { return m_window && m_window->isEnabled(); }
    void Enable(bool enable) override
    {
        if (m_window)
            m_window->setEnabled(enable);
    }

private:
    QPointer<QWidget> m_window; // it may close while a search runs
};

class QtProgressDialogWindow final : public ProgressDialogWindow {
public:
    QtProgressDialogWindow(std::unique_ptr<ApplicationScope> scope, CVxDialogModel &model)
        : m_scope(std::move(scope)), m_dialog(model)
    {
        // Uses show and not exec, so control returns to the search, which then drives the dialog.
        m_dialog.show();
        QCoreApplication::processEvents();
    }
    void SetCaption(std::string_view caption) override { m_dialog.SetCaption(caption); }
    void SetBarRange(int lower, int upper) override { m_dialog.SetBarRange(lower, upper); }
    void SetBarPosition(int position) override { m_dialog.SetBarPosition(position); }
    void SetLineText(unsigned controlId, std::string_view text) override { m_dialog.SetLineText(controlId, text); }
    std::string LineText(unsigned controlId) const override { return m_dialog.LineText(controlId); }
    void DispatchPending() override { m_dialog.DispatchPending(); }

private:
    std::unique_ptr<ApplicationScope> m_scope; // outlives the dialog
    CProgressDialog m_dialog;
};
// ---- end of the progress dialog ----

// A window that holds an application scope of its own; nothing when no
// display is reachable or opening it fails.
template <class Window, class... Args> std::unique_ptr<Window> OpenScoped(Args &&...args)
{
    try {
        // The scope comes before the window, whose constructor takes it over as first argument. If
        // that constructor throws, the scope is released and the caller gets null.
        auto scope = std::make_unique<ApplicationScope>();
        if (!scope->Ok())
            return nullptr;
        return std::make_unique<Window>(std::move(scope), std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

QtUIServices::QtUIServices(std::string applicationTitle) : m_title(std::move(applicationTitle)) {}

// Button::None means that the question was not answered because no box could be run; a box closed
// without a choice gives Cancel.
Button QtUIServices::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                                 MessageButtons buttons)
{
    try {
        // Declared before the box, so that the box is gone before the scope ends.
        ApplicationScope scope;
        if (!scope.Ok())
            return Button::None;
        QMessageBox box(QtIcon(icon), Latin1(caption.empty() ? std::string_view(m_title) : caption), Latin1(text),
                        QtButtons(buttons), Owner());
        return FromQt(box.exec());
    } catch (...) {
        return Button::None;
    }
}

// Each call pushes an entry, even when the cursor cannot be set from this thread. A worker's Begin
// pushes false and its End pops that false, leaving Qt's own cursor stack alone.
void QtUIServices::BeginWaitCursor()
{
    std::lock_guard hold(m_lock);
    const bool set = CanSetCursor();
    if (set)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursors.push_back(set);
}

void QtUIServices::RestoreWaitCursor()
{
    std::lock_guard hold(m_lock);
    // Changing replaces the top of Qt's cursor stack and adds nothing, so the number of restores
    // in EndWaitCursor still fits.
    if (!m_waitCursors.empty() && m_waitCursors.back() && CanSetCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
}

void QtUIServices::EndWaitCursor()
{
    std::lock_guard hold(m_lock);
    // An End without a Begin is ignored.
    if (m_waitCursors.empty())
        return;
    const bool set = m_waitCursors.back();
    m_waitCursors.pop_back();
    // Only an entry that did set a cursor takes one back, and only on the application's thread.
    if (set && CanSetCursor())
        QApplication::restoreOverrideCursor();
}

void QtUIServices::ShowHelp(const HelpRequest &request)
{
    std::lock_guard hold(m_lock);
    // Only the latest request is kept; LastHelp hands out a copy made under the same lock.
    m_lastHelp = request;
}

std::optional<HelpRequest> QtUIServices::LastHelp() const
{
    std::lock_guard hold(m_lock);
    return m_lastHelp;
}

std::optional<std::string> QtUIServices::ChooseFile(const FileRequest &request)
{
    try {
        ApplicationScope scope;
        if (!scope.Ok())
            return std::nullopt;
        const QString title = Latin1(request.title);
        // Paths go through Qt's file name encoding in both directions, unlike the title and
        // filter, which are Latin-1. Converting a path as Latin-1 could name a different file.
        const QString start = QFile::decodeName(request.start.c_str());
        const QString filter = Latin1(request.filter);
        const QString chosen = request.save ? QFileDialog::getSaveFileName(Owner(), title, start, filter)
                                            : QFileDialog::getOpenFileName(Owner(), title, start, filter);
        // Qt returns an empty name when the user cancels; the caller cannot tell this from a
        // dialog that could not be opened.
        if (chosen.isEmpty())
            return std::nullopt;
        return QFile::encodeName(chosen).toStdString();
    } catch (...) {
        return std::nullopt;
    }
}

std::unique_ptr<ProgressWindow> QtUIServices::OpenProgress(std::string_view caption)
{
    return OpenScoped<QtProgressWindow>(caption);
}

// ---- The progress dialog of Find Devices ----
std::unique_ptr<OwnerWindow> QtUIServices::SafeOwner()
{
    try {
        // Widgets may be touched only on the application's thread, so from elsewhere there is no
        // owner to offer.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !CanSetCursor())
            return nullptr;
        // An open modal dialog comes first, since it blocks the windows behind it; the active
        // window is the second choice.
        QWidget *window = QApplication::activeModalWidget();
        if (!window)
            window = QApplication::activeWindow();
        if (!window)
            return nullptr;
        // The top-level window is taken, so that disabling it covers all the controls inside.
        return std::make_unique<QtOwnerWindow>(window->window());
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<ProgressDialogWindow> QtUIServices::OpenProgressDialog(CVxDialogModel &model)
{
    // The model is forwarded by reference, so the keys pressed in the window reach the caller's
    // own object, which must outlive the window.
    return OpenScoped<QtProgressDialogWindow>(model);
}
// ---- end of the progress dialog ----

} // namespace vx::ui
