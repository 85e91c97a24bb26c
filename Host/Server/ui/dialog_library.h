// The companion library that holds the server's dialogs,
// libvarnex-dialogs.so. It is the only part that links Qt, so hosts without a
// desktop never load Qt; this library loads it beside itself on the first
// call that needs a window and keeps it loaded for the rest of the process
// (its windows and its application object may outlive any one call).
#ifndef VX_UI_DIALOG_LIBRARY_H
#define VX_UI_DIALOG_LIBRARY_H

#include <string>

#include "ui/dialog_runner.h"
#include "ui/ui_services.h"

namespace vx::ui {

inline constexpr char kDialogLibraryFile[] = "libvarnex-dialogs.so";

// The one entry of the dialog library: its UI services, which live as long
// as the library.
inline constexpr char kDialogServicesEntry[] = "VxDialogServices";
using PFN_VxDialogServices = UIServices *(*)();

// The folder of the file that holds this code (the server library, or a
// program that links its parts), with a trailing slash; empty when unknown.
std::string OwnFolder();

// The dialog library's services, loading it from folder on the first call
// that succeeds; later calls return the same services whatever folder they
// name. Once loaded, module-information messages are shown through it.
// nullptr, with error saying why, when it cannot be loaded.
UIServices *LoadDialogLibrary(const std::string &folder, std::string &error);

// The loaded dialog library's runner of dialogs (its second entry,
// kDialogRunnerEntry); nullptr while none is loaded.
DialogRunner *LoadedDialogRunner();

// LoadDialogLibrary from OwnFolder().
UIServices *DialogServices(std::string &error);

} // namespace vx::ui

#endif
