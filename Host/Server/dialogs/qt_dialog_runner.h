// The dialog library's runner: the window rule on ApplicationScope, and the
// modal run of the Qt dialog that draws a model, with a script played on it
// for tests.
#ifndef VX_DIALOGS_QT_DIALOG_RUNNER_H
#define VX_DIALOGS_QT_DIALOG_RUNNER_H

#include "ui/dialog_runner.h"

namespace vx::ui {

class CVxDialog;

class QtDialogRunner final : public DialogRunner {
public:
    std::unique_ptr<WindowScope> OpenWindow(std::string &reason) noexcept override;
    bool Has(UINT templateId) const noexcept override;
    DWORD RunModal(CVxDialogModel &model, const DialogScript *script, int *end) noexcept override;
};

// Runs dialog modally, playing script on it when given: kDialogOk or
// kDialogCancel. Throws what making the script's look throws.
int RunDialog(CVxDialog &dialog, const DialogScript *script);

} // namespace vx::ui

#endif
