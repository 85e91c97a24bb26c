/*
 * Implements the configurator's message, cursor, file and progress services with Qt widgets.
 * MessageBox and Ask both end in Show, which takes its answer from an installed answerer, from a
 * real box, or from a fixed default when no application can be had. Window handles here are
 * QWidget pointers cast to HWND, so a native window handle must not be passed in.
 */
#include "qt_config_ui.h"

#include "config_progress_dialog.h"

#include <ethconfig/econfig_strings.h>

#include <qtui/application_scope.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace vxecfg {

namespace {

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

QMessageBox::Icon IconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::kInformation:
        return QMessageBox::Information;
    case MessageIcon::kWarning:
        return QMessageBox::Warning;
    case MessageIcon::kStop:
        return QMessageBox::Critical;
    case MessageIcon::kQuestion:
        return QMessageBox::Question;
    case MessageIcon::kNone:
        break;
    }
    return QMessageBox::NoIcon;
}

// The owner is the top-level window around the given widget; without one it is the active window,
// which may be null.
QWidget *OwnerOf(HWND owner) { return owner ? FromHwnd(owner)->window() : QApplication::activeWindow(); }

} // namespace

MessageAnswer CQtConfigUi::Show(std::string_view text, std::string_view caption, MessageIcon icon,
                                MessageButtons buttons, HWND owner)
{
    const bool question = buttons != MessageButtons::kOk;
    if (m_answerer)
        return m_answerer(std::string(caption), std::string(text));
    // A message may come before any dialog (InitDLL): a window needs an
    // application, and where none can be had the text goes to standard error.
    vx::ui::ApplicationScope scope;
    if (!scope.Ok()) {
        std::fprintf(stderr, "%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
        // With nobody to ask, the answer is the declining one: No for Yes/No, Cancel for
        // OK/Cancel. A plain message counts as acknowledged.
        return question ? (buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kCancel)
                        : MessageAnswer::kOk;
    }
    QMessageBox box(IconOf(icon), Latin1(caption.empty() ? EConfigText(kIdsLibraryTitle) : caption), Latin1(text),
                    QMessageBox::NoButton, OwnerOf(owner));
    switch (buttons) {
    case MessageButtons::kOk:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::kOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::kYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MessageAnswer::kOk;
    case QMessageBox::Yes:
        return MessageAnswer::kYes;
    case QMessageBox::No:
        return MessageAnswer::kNo;
    default:
        return buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kCancel;
    }
}

void CQtConfigUi::MessageBox(std::string_view text, std::string_view caption, MessageIcon icon, HWND owner)
{
    Show(text, caption, icon, MessageButtons::kOk, owner);
}

MessageAnswer CQtConfigUi::Ask(std::string_view text, std::string_view caption, MessageIcon icon,
                               MessageButtons buttons, HWND owner)
{
    return Show(text, caption, icon, buttons, owner);
}

void CQtConfigUi::BeginWaitCursor()
{
    // Qt stacks override cursors, so nested calls share one: Begin, Begin, End, End takes the
    // depth through 1, 2, 1, 0, setting the cursor once and restoring it once.
    if (m_cursorDepth++ == 0 && qApp)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtConfigUi::EndWaitCursor()
{
    // A surplus call at depth 0 changes nothing, so the count cannot go negative.
    if (m_cursorDepth > 0 && --m_cursorDepth == 0 && qApp)
        QApplication::restoreOverrideCursor();
}

std::optional<std::string> CQtConfigUi::ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                                       HWND owner)
{
    QFileDialog chooser(OwnerOf(owner));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilter(Latin1(filter));
    chooser.setDefaultSuffix(Latin1(defaultExtension));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    // The path is returned in the encoding Qt uses for file names on this system, not in Latin-1
    // like the texts.
    return QFile::encodeName(chooser.selectedFiles().front()).toStdString();
}

std::unique_ptr<IProgressWindow> CQtConfigUi::CreateProgressWindow()
{
    // m_centre turns null when its widget is destroyed, so no dangling pointer is passed on.
    return std::make_unique<CConfigProgressDialog>(m_centre.data());
}

void CQtConfigUi::Pause(std::chrono::milliseconds time)
{
    // Events go on being handled during the pause, so other handlers can run before it returns;
    // callers must allow for that.
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace vxecfg
