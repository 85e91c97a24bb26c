#include "dialogmodels/channel_run.h"

namespace vx::ui {

bool RunChannelDialog(DialogFactory &factory, const ChannelDialogRequest &request)
{
    if (!factory.Has(IDD_CHANNEL_CONFIGURATION))
        return false;
    CChannelDialogStandIn model(request, factory.UI());
    return factory.Run(model) == kDialogOk;
}

} // namespace vx::ui
