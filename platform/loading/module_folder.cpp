#include "platform/module_folder.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

std::string FolderOfModuleHolding(const void *address)
{
    Dl_info info{};
    std::string file;
    if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0] == '/') {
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
