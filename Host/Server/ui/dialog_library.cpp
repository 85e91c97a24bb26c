#include "ui/dialog_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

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

std::string OwnFolder()
{
    Dl_info info{};
    std::string file;
    if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) && info.dli_fname && info.dli_fname[0] == '/') {
        file = info.dli_fname;
    } else {
        // A program's own name may be given as it was started; its link in
        // /proc is absolute.
        char buffer[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0)
            return {};
        file.assign(buffer, size_t(n));
    }
    return file.substr(0, file.find_last_of('/') + 1);
}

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
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + kDialogLibraryFile;
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    const auto entry = reinterpret_cast<PFN_VxDialogServices>(dlsym(library, kDialogServicesEntry));
    const auto runnerEntry = reinterpret_cast<PFN_VxDialogRunner>(dlsym(library, kDialogRunnerEntry));
    UIServices *services = entry ? entry() : nullptr;
    DialogRunner *runner = runnerEntry ? runnerEntry() : nullptr;
    if (!services || !runner) {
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
