/*
 * Finds, loads and calls an optional library that supplies localized strings. Binding turns the
 * registry value into a path, opens the file, looks up three entry points and keeps them only if
 * the library agrees to initialise. One process-wide record holds the handle, the pointers and the
 * lock the operations share. The library must not call back into them, because the mutex is not
 * recursive.
 */
#include "localize/localizer.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include <platform/module_folder.h>
#include <platform/registry_key.h>

namespace {

constexpr const char *kKey = "SOFTWARE\\Korvalen\\Varnex\\2.0";
constexpr const char *kValue = "Localization";

struct Binding {
    std::mutex lock;
    void *library = nullptr;
    PFN_InitializeLocalizer initialize = nullptr;
    PFN_UninitializeLocalizer uninitialize = nullptr;
    PFN_GetLocalizedString getString = nullptr;
    bool bound = false;

    // Call with the lock held. The pointers lead into the library's code, so they must not outlive
    // dlclose.
    void Forget()
    {
        bound = false;
        initialize = nullptr;
        uninitialize = nullptr;
        getString = nullptr;
        if (library)
            dlclose(library);
        library = nullptr;
    }
};

Binding &State()
{
    static Binding binding;
    return binding;
}

// The registry value's text, or empty when the key or a text value is missing.
std::string ReadValue()
{
    CRegKey key;
    std::string text;
    if (key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ) != ERROR_SUCCESS || key.QueryText(kValue, text) != ERROR_SUCCESS)
        return {};
    return text;
}

// The folder of the file that holds this code (the server library, or a
// program that links it), with a trailing slash.
std::string OwnFolder() { return FolderOfModuleHolding(reinterpret_cast<const void *>(&OwnFolder)); }

bool IsFile(const std::string &path)
{
    // stat follows symbolic links, so a link to a regular file passes and a folder does not.
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <class F> F Entry(void *library, const char *name) { return reinterpret_cast<F>(dlsym(library, name)); }

} // namespace

std::string LocalizerLibraryPath(const std::string &value)
{
    if (value.empty())
        return {};
    if (value.front() == '/')
        return value;
    const std::string folder = OwnFolder();
    // With the folder "/opt/app/", the value "loc.so" gives "/opt/app/loc.so". An unknown folder
    // gives an empty path rather than the bare name, because dlopen looks up a name without a
    // slash in the search path.
    return folder.empty() ? std::string{} : folder + value;
}

BOOL LocalizerBind()
{
    Binding &b = State();
    std::lock_guard hold(b.lock);
    if (b.bound)
        return TRUE;
    try {
        const std::string path = LocalizerLibraryPath(ReadValue());
        if (!IsFile(path))
            return FALSE;
        b.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!b.library)
            return FALSE;
        b.initialize = Entry<PFN_InitializeLocalizer>(b.library, "InitializeLocalizer");
        b.uninitialize = Entry<PFN_UninitializeLocalizer>(b.library, "UninitializeLocalizer");
        b.getString = Entry<PFN_GetLocalizedString>(b.library, "GetLocalizedString");
        // The order matters: initialize runs only once all three entries are found, so a library
        // that could not be shut down again is never started.
        if (b.initialize && b.uninitialize && b.getString && b.initialize() != 0) {
            b.bound = true;
            return TRUE;
        }
    } catch (...) {
    }
    // Reached after a missing entry, a refusal or an exception. uninitialize is not called, as
    // initialisation did not succeed.
    b.Forget();
    return FALSE;
}

void LocalizerUnbind()
{
    Binding &b = State();
    std::lock_guard hold(b.lock);
    if (!b.bound)
        return;
    b.bound = false;
    // Must come before Forget, which clears this pointer and unmaps the code it leads to.
    b.uninitialize();
    b.Forget();
}

BOOL LocalizerGetString(DWORD stringId, DWORD languageId, char *text, DWORD textSize)
{
    Binding &b = State();
    std::lock_guard hold(b.lock);
    // Testing the pointer is enough: a failed bind clears it before giving up the lock, so here it
    // is set only while bound.
    if (!b.getString)
        return FALSE;
    return b.getString(stringId, languageId, text, textSize);
}
