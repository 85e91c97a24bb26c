// The one place where every dialog of the library is made and run. The
// default makes the Qt dialogs of the dialog library; the test library
// installs a scripted factory instead.
#ifndef VX_UI_DIALOG_FACTORY_H
#define VX_UI_DIALOG_FACTORY_H

#include <memory>

#include <platform/wintypes.h>

#include "ui/dialog_model.h"
#include "ui/dialog_runner.h"
#include "ui/ui_services.h"

namespace vx::ui {

class DialogFactory {
public:
    virtual ~DialogFactory() = default;

    // The services the models show their messages, cursors and help through.
    virtual UIServices &UI() = 0;

    // The window rule for one call; nullptr when no window can be shown.
    virtual std::unique_ptr<WindowScope> OpenWindow() = 0;

    // Whether a dialog of this template can be made.
    virtual bool Has(UINT templateId) = 0;

    // Runs the dialog of model modally inside an open window scope: kDialogOk
    // or kDialogCancel. A dialog that cannot run throws its status.
    virtual int Run(CVxDialogModel &model) = 0;
};

// The factory in force.
DialogFactory &Dialogs();

// The Qt dialogs of the dialog library, loaded on first use.
DialogFactory &QtDialogs();

// Puts factory in force (nullptr: the Qt dialogs again). Only while no
// dialog runs.
void InstallDialogFactory(std::unique_ptr<DialogFactory> factory);

} // namespace vx::ui

#endif
