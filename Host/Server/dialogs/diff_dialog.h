// The device-versus-file question (dialog 172) drawn for its model.
#ifndef VX_DIALOGS_DIFF_DIALOG_H
#define VX_DIALOGS_DIFF_DIALOG_H

#include "dialogmodels/diff_model.h"
#include "dialogs/vx_dialog.h"

namespace vx::ui {

class CDiffDialog final : public CVxDialog {
public:
    explicit CDiffDialog(CDiffModel &model, QWidget *parent = nullptr);
};

} // namespace vx::ui

#endif
