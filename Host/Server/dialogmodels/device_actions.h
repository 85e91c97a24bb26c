// What the device dialog's hardware buttons do to the module through its
// configurator, and the messages they answer with.
#ifndef VX_DIALOGMODELS_DEVICE_ACTIONS_H
#define VX_DIALOGMODELS_DEVICE_ACTIONS_H

#include <memory>
#include <string>

#include <hsqapi.h>

#include "configurators/configurator.h"
#include "dialogmodels/device_compare.h"
#include "ui/ui_services.h"

namespace vx::ui {

// A failure of the module or of the way to it: the status's text, 1217
// "Device not responding." when it has none; caption "Error", exclamation icon.
void ShowModuleFailure(UIServices &ui, DWORD status);

// The configurator of the device's resource; when none can be made (the
// server does not know the resource), the reason is shown and null returned.
std::unique_ptr<CVXConfigurator> MakeConfiguratorOrSay(UIServices &ui, const ConfiguratorMaker &make);

// Resets the module: a network module gets its factory flag first, whose
// time-out ends the reset with 1317 and whose other failures end it
// silently; then 1319 or 1317 with caption "Status", another failure shown.
void ResetModule(UIServices &ui, CVXConfigurator &configurator, SAFEARRAY **record, bool networkModule,
                 BOOL factory);

// The question 1342 before a snapshot: true for Yes.
bool AskSnapshot(UIServices &ui);

// Makes the module keep its settings for power-up: 1318 or 1317 with caption
// "Status"; any other failure shows nothing.
void SnapshotModule(UIServices &ui, CVXConfigurator &configurator, SAFEARRAY **record);

// The firmware revision text of the module, "????" when it cannot be read.
std::string ReadFirmwareText(CVXConfigurator &configurator, SAFEARRAY **record);

} // namespace vx::ui

#endif
