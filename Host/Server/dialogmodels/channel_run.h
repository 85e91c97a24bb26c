// How the device dialog opens the channel configuration dialog (template
// 132) on a temporary device record.
#ifndef VX_DIALOGMODELS_CHANNEL_RUN_H
#define VX_DIALOGMODELS_CHANNEL_RUN_H

#include <string>

#include <hsqapi.h>

#include "ui/dialog_factory.h"
#include "ui/dialog_model.h"

namespace vx::ui {

inline constexpr UINT IDD_CHANNEL_CONFIGURATION = 132;

// What the channel dialog opens on: the configurator's resource, the device,
// its temporary record (whose setting texts it edits), the item tree, and
// whether the module answered (offline: it did not).
struct ChannelDialogRequest {
    std::string configuratorName;
    std::string deviceName;
    SAFEARRAY **record = nullptr;
    SAFEARRAY **itemTree = nullptr;
    bool offline = false;
};

// The channel dialog's model until its own exists: it carries the request
// and changes nothing.
class CChannelDialogStandIn final : public CVxDialogModel {
public:
    CChannelDialogStandIn(const ChannelDialogRequest &request, UIServices &ui)
        : CVxDialogModel(IDD_CHANNEL_CONFIGURATION, ui), m_request(request)
    {
    }
    const ChannelDialogRequest &Request() const { return m_request; }

private:
    ChannelDialogRequest m_request;
};

// Runs the channel dialog through the factory: true when it ended with OK.
// A factory without that dialog ends it as Cancel; a dialog that cannot run
// throws its status.
bool RunChannelDialog(DialogFactory &factory, const ChannelDialogRequest &request);

} // namespace vx::ui

#endif
