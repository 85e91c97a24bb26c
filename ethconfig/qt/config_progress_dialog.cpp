/*
 * Shows a text and a progress bar and keeps the owner's window disabled from Start to Close. The
 * operation runs on the interface's own thread, so the methods that update the bar first process
 * waiting events to keep the window painted. Those events can run other code, and the QPointers
 * turn null if a window is destroyed meanwhile.
 */
#include "config_progress_dialog.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

#include <qtui/control_id.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vxecfg {

namespace {

void (*g_shownHook)(CConfigProgressDialog &) = nullptr;

} // namespace

CConfigProgressDialog::CConfigProgressDialog(QWidget *centre)
    // No parent: a child window would be disabled with the owner it disables.
    : m_centre(centre), m_owner(centre ? centre->window() : QApplication::activeWindow()), m_text(new QLabel(this)),
      m_bar(new QProgressBar(this))
{
    vx::ui::SetControlId(*this, int(kProgressTemplate));
    vx::ui::SetControlId(*m_text, int(kIdProgressText));
    vx::ui::SetControlId(*m_bar, int(kIdProgressBar));
    setWindowTitle(QString::fromLatin1(EConfigText(kIdsLibraryTitle).data()));
    setModal(false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    m_bar->setTextVisible(false);
    setMinimumWidth(320);
}

CConfigProgressDialog::~CConfigProgressDialog()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    Close();
}

void CConfigProgressDialog::SetShownHook(void (*hook)(CConfigProgressDialog &)) { g_shownHook = hook; }

void CConfigProgressDialog::HandleWaitingEvents() { QCoreApplication::processEvents(); }

void CConfigProgressDialog::Start(UINT textId)
{
    QWidget *owner = m_owner.data();
    // Only an owner that was enabled is disabled and remembered, so Close does not enable a window
    // that something else had disabled.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        m_disabledOwner = owner;
    }
    try {
        const std::string_view text = EConfigText(textId);
        m_text->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
        adjustSize();
        // Needs the size set by adjustSize. Subtracting this window's own centre puts the two
        // centres on the same point.
        if (QWidget *centre = m_centre ? m_centre.data() : owner)
            move(centre->mapToGlobal(centre->rect().center()) - rect().center());
        show();
        HandleWaitingEvents();
    } catch (...) {
        // Without this the owner would stay disabled while the exception travels on.
        if (m_disabledOwner)
            m_disabledOwner->setEnabled(true);
        m_disabledOwner = nullptr;
        throw;
    }
    if (g_shownHook)
        g_shownHook(*this);
}

void CConfigProgressDialog::SetRange(int lower, int upper)
{
    HandleWaitingEvents();
    m_bar->setRange(lower, upper);
    m_bar->setValue(lower);
}

void CConfigProgressDialog::SetStep(int step)
{
    HandleWaitingEvents();
    m_step = step;
}

void CConfigProgressDialog::StepIt()
{
    HandleWaitingEvents();
    int next = m_bar->value() + m_step;
    // With a range of 0 to 3 and a step of 1, a bar at 3 gives next = 4 and goes to 0 + (4 - 3 -
    // 1) = 0.
    if (next > m_bar->maximum())
        next = m_bar->minimum() + (next - m_bar->maximum() - 1); // wraps, as a progress control does
    m_bar->setValue(next);
}

void CConfigProgressDialog::Close()
{
    // The owner is enabled before this window hides, so that it can take the activation back. A
    // repeated call, such as the destructor's, finds no owner to enable.
    if (m_disabledOwner)
        m_disabledOwner->setEnabled(true);
    m_disabledOwner = nullptr;
    hide();
}

} // namespace vxecfg
