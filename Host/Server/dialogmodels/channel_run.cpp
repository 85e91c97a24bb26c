/*
 * Builds the channel dialog's model for one run on the request's record and item tree, and reduces
 * the factory's result to OK or not.
 */
#include "dialogmodels/channel_run.h"

#include "dialogmodels/channel_dialog.h"

namespace vx::ui {

bool RunChannelDialog(DialogFactory &factory, const ChannelDialogRequest &request)
{
    if (!factory.Has(IDD_CHANNEL_CONFIG))
        return false;
    CConfigureDialog model(factory.UI(), request.configuratorName, request.deviceName, request.record,
                           request.itemTree, request.offline);
    return factory.Run(model) == kDialogOk;
}

} // namespace vx::ui
