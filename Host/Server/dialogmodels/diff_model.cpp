/*
 * Counts every ending other than OK as the cancel choice, 0.
 */
#include "dialogmodels/diff_model.h"

namespace vx::ui {

int32_t AskDeviceOrFile(DialogFactory &factory)
{
    CDiffModel model(factory.UI());
    return factory.Run(model) == kDialogOk ? model.GetChoice() : int32_t(CDiffModel::kChoiceCancel);
}

} // namespace vx::ui
