// The dialog library's entries (see ui/dialog_library.h).
#include "dialogs/qt_dialog_runner.h"
#include "dialogs/qt_ui_services.h"
#include "ui/dialog_library.h"

extern "C" __attribute__((visibility("default"))) vx::ui::UIServices *VxDialogServices() noexcept
{
    try {
        // The static is built on the first call. If its constructor throws, the caller gets null
        // and the next call tries the construction again.
        static vx::ui::QtUIServices services("Varnex");
        return &services;
    } catch (...) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) vx::ui::DialogRunner *VxDialogRunner() noexcept
{
    static vx::ui::QtDialogRunner runner;
    return &runner;
}
