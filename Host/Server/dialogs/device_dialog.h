// The device dialog (141) drawn for its model.
#ifndef VX_DIALOGS_DEVICE_DIALOG_H
#define VX_DIALOGS_DEVICE_DIALOG_H

#include <map>

#include "dialogmodels/device_dialog.h"
#include "dialogs/vx_dialog.h"

class QLabel;

namespace vx::ui {

class CDeviceDialogView final : public CVxDialog {
public:
    explicit CDeviceDialogView(CDeviceDialog &model, QWidget *parent = nullptr);

    // Shows the model's controls as they stand.
    void Refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class W> W *Add(W *control, UINT id);
    QLabel *Label(const char *text, UINT id = 0);
    // Runs a model action inside the catch-all, then shows the result.
    void Act(const std::function<void()> &action);

    CDeviceDialog &m_model;
    std::map<UINT, QWidget *> m_widgets;
    // Labels without an id of their own that follow a control's visibility.
    std::map<QWidget *, UINT> m_buddies;
    bool m_refreshing = false;
};

} // namespace vx::ui

#endif
