// Tests of the device dialog's comparison answer the device-or-file question
// without a window.
#ifndef VX_TEST_DEVICE_QUESTION_H
#define VX_TEST_DEVICE_QUESTION_H

#include "dialogmodels/diff_model.h"
#include "ui/dialog_runner.h"

namespace devtest {

// Ends the question's model with the choice: "Device" and "File" with OK,
// anything else with Cancel.
inline int AnswerDeviceOrFile(vx::ui::CVxDialogModel &model, int32_t choice)
{
    auto &diff = static_cast<vx::ui::CDiffModel &>(model);
    if (choice == vx::ui::CDiffModel::kChoiceDevice)
        diff.OnDevice();
    else if (choice == vx::ui::CDiffModel::kChoiceFile)
        diff.OnFile();
    else
        return vx::ui::kDialogCancel;
    return vx::ui::kDialogOk;
}

} // namespace devtest

#endif
