// The server library as the proxy binds it: 15 exports by name, in a fixed
// order, the first one missing reported by its system error number.
#ifndef VX_PROXY_SERVER_LIBRARY_H
#define VX_PROXY_SERVER_LIBRARY_H

#include <string>

#include <hsqapi.h>

#define VX_PROXY_SERVER_ENTRIES(X)                                                                               \
    X(InitializeHSIOServer)                                                                                       \
    X(TerminateHSIOServer)                                                                                        \
    X(CreateIOPoint)                                                                                              \
    X(WriteA)                                                                                                     \
    X(Stop)                                                                                                       \
    X(Clear)                                                                                                      \
    X(Advise)                                                                                                     \
    X(CreateAsynchCBCompletion)                                                                                   \
    X(ReleaseCompletion)                                                                                          \
    X(Wait)                                                                                                       \
    X(ErrorMsg)                                                                                                   \
    X(SetAttribute)                                                                                               \
    X(GetAttribute)                                                                                               \
    X(GetHandle)                                                                                                  \
    X(DestroyHandle)

// System error numbers of a failed load and of a missing entry.
constexpr int kErrorModuleNotFound = 126;
constexpr int kErrorProcNotFound = 127;

class CServerLibrary {
public:
#define VX_PROXY_MEMBER(name) PFN_##name name = nullptr;
    VX_PROXY_SERVER_ENTRIES(VX_PROXY_MEMBER)
#undef VX_PROXY_MEMBER

    CServerLibrary() = default;
    ~CServerLibrary() { Unload(); }
    CServerLibrary(const CServerLibrary &) = delete;
    CServerLibrary &operator=(const CServerLibrary &) = delete;

    // 0, or the system error number of the first failure (nothing stays
    // loaded then).
    int Load(const std::string &path);
    // 0, or the system error number when the library cannot be closed.
    int Unload();
    bool Loaded() const { return m_handle != nullptr; }

private:
    void *m_handle = nullptr;
};

#endif
