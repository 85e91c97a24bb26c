/*
 * Finds the library's load address by asking the loader about one of its own functions.
 */
#include "module.h"

#include <dlfcn.h>

namespace varnx {
namespace {
void *g_module = nullptr;
}

void *ModuleHandle() { return g_module; }

void KeepModuleHandle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&KeepModuleHandle), &info))
        g_module = info.dli_fbase;
}

} // namespace varnx
