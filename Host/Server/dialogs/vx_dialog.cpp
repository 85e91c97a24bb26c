/*
 * Connects Qt's events to a dialog model, so a dialog class needs only controls and handlers.
 * Registration gives a control its id and tooltip and makes the dialog its event filter, through
 * which focus loss and What's-This requests arrive. Clicks come by signal and keys by the dialog's
 * own key handler, and the handlers they reach run through Guard. The dialog keeps only a
 * reference to the model, which must outlive it.
 */
#include "dialogs/vx_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <qtui/control_id.h>
#include "ui/name_rules.h"
#include "dialogs/latin1.h"

namespace vx::ui {

void ShowEntries(QComboBox &box, const ControlState &control)
{
    QStringList entries;
    for (const std::string &entry : control.entries)
        entries << Latin1(entry);
    QStringList shown;
    for (int i = 0; i < box.count(); ++i)
        shown << box.itemText(i);
    // Refilling an unchanged box would drop its current index for a moment and fire its change
    // signals for nothing.
    if (shown != entries) {
        box.clear();
        box.addItems(entries);
    }
    box.setCurrentIndex(control.selection < box.count() ? control.selection : -1);
}

CVxDialog::CVxDialog(CVxDialogModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowContextHelpButtonHint, model.HasHelp());
    setWindowFlags(flags);
}

void CVxDialog::Register(QWidget &control, UINT id, UINT tooltipId)
{
    SetControlId(control, int(id));
    if (tooltipId)
        control.setToolTip(Latin1(m_model.LoadText(tooltipId)));
    // Without the filter, the control's What's-This events would never reach eventFilter.
    control.installEventFilter(this);
}

QLineEdit *CVxDialog::AddNameEdit(CNamedDialogModel &model, UINT tooltipId)
{
    auto *edit = AddControl(new QLineEdit(this), model.NameControl(), tooltipId);
    edit->setMaxLength(int(kMaxNameBytes));
    edit->setText(Latin1(model.Name()));
    // textEdited fires for user edits only, so the setText that puts the old name back does not
    // call this handler again. The model is captured by reference and must live as long as the
    // edit.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, &model](const QString &text) {
        Guard([&] {
            const std::u16string_view typed(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
            if (!model.SetName(typed))
                edit->setText(Latin1(model.Name()));
        });
    });
    return edit;
}

void CVxDialog::SetDefaultButton(QPushButton *button)
{
    m_default = button;
    button->setDefault(true);
}

void CVxDialog::Guard(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (...) {
        // current_exception has a value only inside the catch block. Guard is noexcept, so
        // ShowFailure must not throw: that would end the process.
        m_model.ShowFailure(std::current_exception());
    }
}

void CVxDialog::OnClicked(QAbstractButton *button, std::function<void()> handler)
{
    connect(button, &QAbstractButton::clicked, this, [this, handler = std::move(handler)] { Guard(handler); });
}

void CVxDialog::OnFocusOut(QWidget *control, std::function<void()> handler)
{
    m_focusOut[control] = std::move(handler);
    // Qt keeps one entry per filter object, so repeating this for a control that Register has
    // handled does not deliver its events twice.
    control->installEventFilter(this);
}

void CVxDialog::OkPressed()
{
    Guard([this] {
        // A false result or an exception leaves the dialog open.
        if (m_model.OnOK())
            accept();
    });
}

void CVxDialog::CancelPressed()
{
    Guard([this] {
        m_model.OnCancel();
        // The qualified call matters: this class's reject() calls CancelPressed, so an unqualified
        // one would recurse without end.
        QDialog::reject();
    });
}

void CVxDialog::Help(const QWidget *control)
{
    if (const std::optional<unsigned> id = ControlIdOf(control))
        Guard([&] { m_model.ShowHelp(*id); });
}

bool CVxDialog::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
        if (const auto it = m_focusOut.find(watched); it != m_focusOut.end())
            Guard(it->second);
        // The event is passed on after the handler, because the control still has to process its
        // own focus loss.
        break;
    case QEvent::QueryWhatsThis:
        if (m_model.HasHelp()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::WhatsThis:
        if (m_model.HasHelp()) {
            Help(qobject_cast<QWidget *>(watched));
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CVxDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        // A focused push button of this dialog wins over the default one. With neither, Return
        // goes straight to the OK handler.
        if (QPushButton *button = focused && isAncestorOf(focused) ? focused : m_default)
            button->click();
        else
            OkPressed();
        return;
    }
    case Qt::Key_Escape:
        CancelPressed();
        return;
    case Qt::Key_F1:
        Help(QApplication::focusWidget());
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace vx::ui
