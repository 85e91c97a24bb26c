/*
 * Loads a server library and fills one function pointer for each name in the header's list, with
 * Unload setting them back to null both before a new load and when a name is missing.
 */
#include "server_library.h"

#include <dlfcn.h>

#include <utility>

namespace {
constexpr int kErrorInvalidHandle = 6;
}

int CServerLibrary::Load(const std::string &path)
{
    Unload();
    // A bare name would make dlopen search the system's library paths, so only an absolute path is
    // taken.
    if (path.empty() || path.front() != '/')
        return kErrorModuleNotFound;
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return kErrorModuleNotFound;
#define VX_PROXY_BIND(name)                                                                                       \
    if (!(name = reinterpret_cast<PFN_##name>(dlsym(m_handle, #name)))) {                                         \
        Unload();                                                                                                 \
        return kErrorProcNotFound;                                                                                \
    }
    VX_PROXY_SERVER_ENTRIES(VX_PROXY_BIND)
#undef VX_PROXY_BIND
    return 0;
}

int CServerLibrary::Unload()
{
#define VX_PROXY_CLEAR(name) name = nullptr;
    VX_PROXY_SERVER_ENTRIES(VX_PROXY_CLEAR)
#undef VX_PROXY_CLEAR
    if (m_handle && dlclose(std::exchange(m_handle, nullptr)) != 0)
        return kErrorInvalidHandle;
    return 0;
}
