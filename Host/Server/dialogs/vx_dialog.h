// The base of the thin Qt dialogs: each control named "id<N>" by its control
// id, with the tooltip of its string id; F1 and What's-This on a control ask
// the model for the control's context help; kill-focus handlers on
// QEvent::FocusOut; Return runs the default button (or the OK handler) and
// Escape the Cancel handler; every handler runs inside a catch-all that
// shows the failure through the model, so nothing thrown enters Qt.
#ifndef VX_DIALOGS_VX_DIALOG_H
#define VX_DIALOGS_VX_DIALOG_H

#include <functional>
#include <map>

#include <QDialog>

#include "dialogmodels/named_model.h"
#include "ui/control_state.h"
#include "ui/dialog_model.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx::ui {

// Shows control's entries in box, refilling it only when they changed, and
// its selection (none for -1 or an index past the entries).
void ShowEntries(QComboBox &box, const ControlState &control);

class CVxDialog : public QDialog {
public:
    explicit CVxDialog(CVxDialogModel &model, QWidget *parent = nullptr);

    CVxDialogModel &Model() const { return m_model; }

    // Gives control its id, its tooltip (string tooltipId, 0 for none) and
    // its help; returns it.
    template <class W> W *AddControl(W *control, UINT id, UINT tooltipId = 0)
    {
        Register(*control, id, tooltipId);
        return control;
    }

    // The edit of the name model holds: at most 255 bytes, and a character
    // that ISO-8859-1 cannot hold is refused as it is typed.
    QLineEdit *AddNameEdit(CNamedDialogModel &model, UINT tooltipId);

    // The button Return presses.
    void SetDefaultButton(QPushButton *button);

    // Runs handler inside the catch-all.
    void Guard(const std::function<void()> &handler) noexcept;
    // A click on button runs handler inside the catch-all.
    void OnClicked(QAbstractButton *button, std::function<void()> handler);
    // control losing the keyboard focus runs handler inside the catch-all.
    void OnFocusOut(QWidget *control, std::function<void()> handler);

    // OK and Cancel: ask the model, then close.
    void OkPressed();
    void CancelPressed();

    void reject() override { CancelPressed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Register(QWidget &control, UINT id, UINT tooltipId);
    void Help(const QWidget *control);

    CVxDialogModel &m_model;
    QPushButton *m_default = nullptr;
    std::map<const QObject *, std::function<void()>> m_focusOut;
};

} // namespace vx::ui

#endif
