// How the device dialog opens the channel configuration dialog on a
// temporary device record.
#ifndef VX_DIALOGMODELS_CHANNEL_RUN_H
#define VX_DIALOGMODELS_CHANNEL_RUN_H

#include <string>

#include <hsqapi.h>

#include "ui/dialog_factory.h"

namespace vx::ui {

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

// Runs the channel dialog (its window opens it) through the factory: true when it ended
// with OK. A factory without that dialog ends it as Cancel; a dialog that
// cannot run throws its status.
bool RunChannelDialog(DialogFactory &factory, const ChannelDialogRequest &request);

} // namespace vx::ui

#endif
