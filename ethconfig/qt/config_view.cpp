/*
 * Connects a dialog's Qt controls to a CConfigDialogModel. Controls are registered with an id that
 * selects their tool tip and help, and button handlers run through Guard, which redraws afterwards
 * and turns exceptions into message boxes. Help requests from the title bar's button and from F1
 * both end in Help.
 */
#include "config_view.h"

#include "qt_config_ui.h"
#include "qt_dialog_runner.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

#include <qtui/control_id.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <new>
#include <stdexcept>

namespace vxecfg {

// The size is passed along because a string_view need not end in a zero.
QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

CConfigView::CConfigView(CConfigDialogModel &model, std::span<const ControlTip> tips, CQtDialogRunner &runner,
                         QWidget *parent)
    : QDialog(parent), m_model(model), m_tips(tips), m_runner(runner)
{
    vx::ui::SetControlId(*this, int(model.TemplateId()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    model.SetWindow(ToHwnd(this));
}

void CConfigView::Register(QWidget &control, UINT id)
{
    vx::ui::SetControlId(control, int(id));
    for (const ControlTip &tip : m_tips)
        if (tip.control == id)
            control.setToolTip(Latin1(EConfigText(tip.text)));
    // Lets eventFilter see the control's help events before the control does.
    control.installEventFilter(this);
}

// Exceptions must not travel through Qt's signal delivery, so they end here. Draw is inside the
// try, so a failing redraw is reported too. The function is noexcept: an exception from a message
// box itself ends the program.
void CConfigView::Guard(const std::function<void()> &handler) noexcept
{
    try {
        handler();
        // Not reached when the handler throws, so the view is then not redrawn.
        Draw();
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base class, which would otherwise take it.
        m_model.Context().ui.MessageBox("Not enough memory for this operation.", EConfigText(kIdsLibraryTitle),
                                        MessageIcon::kStop, ToHwnd(this));
    } catch (const std::exception &e) {
        m_model.Context().ui.MessageBox(std::string("The operation failed: ") + e.what(),
                                        EConfigText(kIdsLibraryTitle), MessageIcon::kStop, ToHwnd(this));
    } catch (...) {
        m_model.Context().ui.MessageBox("The operation failed.", EConfigText(kIdsLibraryTitle), MessageIcon::kStop,
                                        ToHwnd(this));
    }
}

void CConfigView::OnClicked(QAbstractButton *button, std::function<void()> handler)
{
    // The connection owns the handler, and naming this as context drops it when the view is
    // destroyed.
    connect(button, &QAbstractButton::clicked, this, [this, handler = std::move(handler)] { Guard(handler); });
}

std::pair<QPushButton *, QPushButton *> CConfigView::AddOkCancel(std::function<bool()> onOk)
{
    m_onOk = std::move(onOk);
    auto *ok = AddControl(new QPushButton(QStringLiteral("OK"), this), kIdOk);
    auto *cancel = AddControl(new QPushButton(QStringLiteral("Cancel"), this), kIdCancel);
    connect(ok, &QPushButton::clicked, this, [this] { OkPressed(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    return {ok, cancel};
}

void CConfigView::OkPressed()
{
    bool close = false;
    // If the handler throws, close stays false and the dialog stays open, as it does with no
    // handler set. accept runs outside Guard, after the redraw.
    Guard([&] { close = m_onOk && m_onOk(); });
    if (close)
        accept();
}

void CConfigView::Notify(const char *event) { m_runner.Notify(*this, event); }

void CConfigView::Help(const QWidget *control)
{
    // A control without an id gets no help.
    if (const std::optional<unsigned> id = vx::ui::ControlIdOf(control))
        Guard([&] { m_model.ShowHelp(*id); });
}

bool CConfigView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::QueryWhatsThis:
        // Accepting the query tells Qt that this control has help, so a click in What's This mode
        // brings the WhatsThis event below.
        event->accept();
        return true;
    case QEvent::WhatsThis:
        Help(qobject_cast<QWidget *>(watched));
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void CConfigView::keyPressEvent(QKeyEvent *event)
{
    // F1 arrives here when the focused control has not used the key itself; the help shown is that
    // control's.
    if (event->key() == Qt::Key_F1) {
        Help(QApplication::focusWidget());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vxecfg
