#include "config_view.h"

#include "qt_config_ui.h"
#include "qt_dialog_runner.h"

#include <ethconfig/econfig_strings.h>

#include <qtui/control_id.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <new>
#include <stdexcept>

namespace vxecfg {

namespace {

const char kControlIdProperty[] = "vxControlId";

} // namespace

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
    control.setProperty(kControlIdProperty, id);
    for (const ControlTip &tip : m_tips)
        if (tip.control == id)
            control.setToolTip(Latin1(EConfigText(tip.text)));
    control.installEventFilter(this);
}

void CConfigView::Guard(const std::function<void()> &handler) noexcept
{
    try {
        handler();
        Draw();
    } catch (const std::bad_alloc &) {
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
    connect(button, &QAbstractButton::clicked, this, [this, handler = std::move(handler)] { Guard(handler); });
}

void CConfigView::Notify(const char *event) { m_runner.Notify(*this, event); }

void CConfigView::Help(const QWidget *control)
{
    const QVariant id = control ? control->property(kControlIdProperty) : QVariant();
    if (id.isValid())
        Guard([&] { m_model.ShowHelp(id.toUInt()); });
}

bool CConfigView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::QueryWhatsThis:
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
    if (event->key() == Qt::Key_F1) {
        Help(QApplication::focusWidget());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vxecfg
