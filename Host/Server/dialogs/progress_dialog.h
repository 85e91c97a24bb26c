// The progress dialog of a search (template 102) drawn for its model: a
// modeless window with a bar, a percent line and a status line, no buttons.
// Return, Escape and the window's close button leave it open.
#ifndef VX_DIALOGS_PROGRESS_DIALOG_H
#define VX_DIALOGS_PROGRESS_DIALOG_H

#include "dialogs/vx_dialog.h"
#include "ui/ui_services.h"

class QLabel;
class QProgressBar;

namespace vx::ui {

class CProgressDialog final : public CVxDialog, public ProgressDialogWindow {
public:
    explicit CProgressDialog(CVxDialogModel &model);

    void SetCaption(std::string_view caption) override;
    void SetBarRange(int lower, int upper) override;
    void SetBarPosition(int position) override;
    void SetLineText(unsigned controlId, std::string_view text) override;
    std::string LineText(unsigned controlId) const override;
    void DispatchPending() override;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *Line(unsigned controlId) const;

    QProgressBar *m_bar;
    QLabel *m_percent;
    QLabel *m_status;
};

} // namespace vx::ui

#endif
