// Loads an HSQ I/O server library by absolute path and binds its 34 exports
// by name, as every host of the interface does. Unloads in its destructor.
//
//   HsqLibrary server;
//   if (!server.Load("/opt/varnex/lib/libvarnex.so"))
//       fprintf(stderr, "%s\n", server.Error().c_str());
//   server.InitializeHSIOServer(nullptr);
#ifndef VX_HSQBIND_H
#define VX_HSQBIND_H

#include <dlfcn.h>

#include <string>
#include <utility>

#include <hsqapi.h>

class HsqLibrary {
public:
#define VX_HSQ_MEMBER(name, args) PFN_##name name = nullptr;
    VX_HSQ_EXPORTS(VX_HSQ_MEMBER)
#undef VX_HSQ_MEMBER

    HsqLibrary() = default;
    ~HsqLibrary() { Unload(); }
    HsqLibrary(const HsqLibrary &) = delete;
    HsqLibrary &operator=(const HsqLibrary &) = delete;

    // False, with Error() saying why, when the file cannot be loaded or lacks
    // an export (Missing() then names the first one missing); nothing stays
    // loaded then. A library already loaded is unloaded first.
    bool Load(const std::string &path)
    {
        Unload();
        m_error.clear();
        m_missing.clear();
        if (path.empty() || path.front() != '/')
            return Fail("cannot load " + path + ": not an absolute path");
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char *why = dlerror();
            return Fail("cannot load " + path + ": " + (why ? why : "unknown error"));
        }
#define VX_HSQ_BIND(name, args)                                                                                   \
    if (!(name = Entry<PFN_##name>(#name))) {                                                                     \
        m_missing = #name;                                                                                        \
        return Fail(path + " does not export " #name);                                                            \
    }
        VX_HSQ_EXPORTS(VX_HSQ_BIND)
#undef VX_HSQ_BIND
        return true;
    }

    // Clears every binding and closes the library. Call it only when no
    // thread of the library runs any more (after TerminateHSIOServer).
    void Unload()
    {
#define VX_HSQ_CLEAR(name, args) name = nullptr;
        VX_HSQ_EXPORTS(VX_HSQ_CLEAR)
#undef VX_HSQ_CLEAR
        if (m_handle)
            dlclose(std::exchange(m_handle, nullptr));
    }

    bool Loaded() const { return m_handle != nullptr; }
    const std::string &Error() const { return m_error; }
    const std::string &Missing() const { return m_missing; }

    // Another entry of the loaded library (NULL when it has none).
    template <class F> F Entry(const char *name) const
    {
        return m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
    }

private:
    bool Fail(std::string error)
    {
        Unload();
        m_error = std::move(error);
        return false;
    }

    void *m_handle = nullptr;
    std::string m_error;
    std::string m_missing;
};

#endif
