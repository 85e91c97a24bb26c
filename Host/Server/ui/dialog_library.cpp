/*
 * Loads the dialog library once per process and keeps the results of its two entries behind one
 * mutex. A successful LoadDialogLibrary() stores services and runner together and routes
 * module-information messages to the services; a failed one stores nothing, so the next call tries
 * again.
 */
#include "ui/dialog_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include <platform/module_folder.h>

#include "ui/message_routing.h"

namespace vx::ui {
namespace {

struct Loaded {
    std::mutex lock;
    void *library = nullptr; // never closed: see the header
    UIServices *services = nullptr;
    DialogRunner *runner = nullptr;
};

Loaded &State()
{
    static Loaded state;
    return state;
}

} // namespace

// The function's own address is the probe that identifies the module holding this code.
std::string OwnFolder() { return FolderOfModuleHolding(reinterpret_cast<const void *>(&OwnFolder)); }

UIServices *LoadDialogLibrary(const std::string &folder, std::string &error)
{
    Loaded &state = State();
    std::lock_guard hold(state.lock);
    if (state.services)
        return state.services;
    if (folder.empty() || folder.front() != '/') {
        error = "the folder of the dialog library is unknown";
        return nullptr;
    }
    // One slash joins the two: "/opt/x" and "/opt/x/" both give "/opt/x/libvarnex-dialogs.so".
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + kDialogLibraryFile;
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    const auto entry = reinterpret_cast<PFN_VxDialogServices>(dlsym(library, kDialogServicesEntry));
    const auto runnerEntry = reinterpret_cast<PFN_VxDialogRunner>(dlsym(library, kDialogRunnerEntry));
    // The entries run with the lock held and the mutex is not recursive, so an entry that called
    // back into LoadedDialogRunner() would deadlock.
    UIServices *services = entry ? entry() : nullptr;
    DialogRunner *runner = runnerEntry ? runnerEntry() : nullptr;
    if (!services || !runner) {
        // When both entries fail, the message names the services entry.
        error = path + " does not offer " + (services ? kDialogRunnerEntry : kDialogServicesEntry);
        dlclose(library);
        return nullptr;
    }
    state.library = library;
    state.services = services;
    state.runner = runner;
    RouteMisMessages(services);
    return services;
}

DialogRunner *LoadedDialogRunner()
{
    Loaded &state = State();
    std::lock_guard hold(state.lock);
    return state.runner;
}

UIServices *DialogServices(std::string &error) { return LoadDialogLibrary(OwnFolder(), error); }

} // namespace vx::ui
