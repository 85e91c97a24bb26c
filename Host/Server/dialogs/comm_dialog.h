// The communication resource dialog (template 140) drawn for its model.
#ifndef VX_DIALOGS_COMM_DIALOG_H
#define VX_DIALOGS_COMM_DIALOG_H

#include <map>

#include "dialogmodels/comm_dialog.h"
#include "dialogs/vx_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx::ui {

class CSwitchPicture;

class CCommDialog final : public CVxDialog {
public:
    explicit CCommDialog(CCommMgrDialog &model, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    QLineEdit *AddEdit(UINT id, bool digitsOnly);
    QComboBox *AddList(UINT id);
    QPushButton *AddButton(UINT id, const QString &text);
    // Runs a handler of the model, then draws what it changed; closes the
    // dialog when the handler confirmed it (Find Devices).
    void Handle(const std::function<void()> &handler);
    // Draws the model's state.
    void Refresh();

    CCommMgrDialog &m_model;
    QComboBox *m_type = nullptr;
    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
    std::map<UINT, QLineEdit *> m_edits; // the edits other than the name
    QPushButton *m_advanced = nullptr;
    QPushButton *m_findDevices = nullptr;
    std::map<UINT, CSwitchPicture *> m_switches;
};

} // namespace vx::ui

#endif
