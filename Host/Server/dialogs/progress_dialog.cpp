/*
 * Shows the progress of a running job in a window that does not block its caller. The job sets the
 * caption, bar and lines through the setters and calls DispatchPending to let Qt paint and deliver
 * keys. Return and Escape only notify the model, so the window stays up until its owner hides or
 * destroys it.
 */
#include "dialogs/progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <qtui/control_id.h>

#include "dialogmodels/progress_dlg.h"
#include "dialogs/latin1.h"

namespace vx::ui {

CProgressDialog::CProgressDialog(CVxDialogModel &model) : CVxDialog(model)
{
    SetControlId(*this, int(IDD_PROGRESS));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_status = AddControl(new QLabel(this), IDC_PROGRESS_STATUS);
    m_status->setMinimumWidth(260);
    m_bar = AddControl(new QProgressBar(this), IDC_PROGRESS_BAR);
    m_bar->setTextVisible(false);
    // The template text stands here, and LineText returns it, until SetLineText replaces it.
    m_percent = AddControl(new QLabel(QString::fromLatin1(kProgressPercentTemplate), this), IDC_PROGRESS_PERCENT);
    m_percent->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addWidget(m_percent);
}

void CProgressDialog::SetCaption(std::string_view caption) { setWindowTitle(Latin1(caption)); }

void CProgressDialog::SetBarRange(int lower, int upper) { m_bar->setRange(lower, upper); }

void CProgressDialog::SetBarPosition(int position) { m_bar->setValue(position); }

// An id other than the two lines gives null, which SetLineText ignores and LineText answers with
// an empty string.
QLabel *CProgressDialog::Line(unsigned controlId) const
{
    return controlId == IDC_PROGRESS_PERCENT ? m_percent : controlId == IDC_PROGRESS_STATUS ? m_status : nullptr;
}

void CProgressDialog::SetLineText(unsigned controlId, std::string_view text)
{
    if (QLabel *line = Line(controlId))
        line->setText(Latin1(text));
}

std::string CProgressDialog::LineText(unsigned controlId) const
{
    const QLabel *line = Line(controlId);
    return line ? Latin1(line->text()) : std::string();
}

// Handlers run inside this call, so the model's OnCancel or OnOK can be entered before it returns.
void CProgressDialog::DispatchPending() { QCoreApplication::processEvents(); }

// The base class's reject is not called, as it would hide the dialog.
void CProgressDialog::reject() { Guard([this] { Model().OnCancel(); }); }

void CProgressDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Guard([this] { (void)Model().OnOK(); });
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        CVxDialog::keyPressEvent(event);
    }
}

// QDialog's own handler would call reject; here the model hears nothing of a close request.
void CProgressDialog::closeEvent(QCloseEvent *event) { event->ignore(); }

} // namespace vx::ui
