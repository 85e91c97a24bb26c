// The item dialog (142) drawn for its model, with the module's terminal
// block: the 32 terminal statics stay hidden and mark where each terminal's
// picture is painted.
#ifndef VX_DIALOGS_ITEM_DIALOG_H
#define VX_DIALOGS_ITEM_DIALOG_H

#include <array>

#include <QPixmap>

#include "dialogmodels/item_dialog.h"
#include "dialogs/vx_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace vx::ui {

// The pictures of the terminal roles, our own drawings, at their natural size.
QPixmap TerminalPixmap(int picture);

class CTerminalStrip;

class CIOPointDialogView final : public CVxDialog {
public:
    explicit CIOPointDialogView(CIOPointDialog &model, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Draws the model's state into the controls.
    void Refresh();

    CIOPointDialog &m_model;
    QLineEdit *m_mask = nullptr;
    QComboBox *m_type = nullptr;
    std::array<QCheckBox *, kItemChannels> m_channels{};
    CTerminalStrip *m_strip = nullptr;
};

} // namespace vx::ui

#endif
