// The channel configuration dialog (dialog 132) drawn for its model: every
// user action goes to the model, which then says what each control shows.
#ifndef VX_DIALOGS_CHANNEL_DIALOG_H
#define VX_DIALOGS_CHANNEL_DIALOG_H

#include <functional>
#include <map>

#include "dialogmodels/channel_dialog.h"
#include "dialogs/vx_dialog.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace vx::ui {

class CChannelDialog final : public CVxDialog {
public:
    explicit CChannelDialog(CConfigureDialog &model, QWidget *parent = nullptr);

    // Draws what the model says each control shows.
    void Sync();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class W> W *Add(W *control, UINT id);
    // Runs a handler of the model inside the catch-all, then draws the model.
    void Run(const std::function<void()> &handler);
    // A list whose choice the model takes before handler runs.
    QComboBox *List(UINT id, std::function<void()> handler);
    // An edit whose text the model takes as it is typed; done runs when it
    // loses the focus.
    QLineEdit *Edit(UINT id, std::function<void()> done);

    CConfigureDialog &m_model;
    std::map<UINT, QWidget *> m_controls;
    bool m_drawing = false;
    bool m_closed = false;
};

} // namespace vx::ui

#endif
