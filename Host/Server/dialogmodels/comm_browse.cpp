// "Browse..." of the communication resource dialog: the Ethernet
// configurator's select dialog fills in the host. The configurator library
// is loaded from beside this library for one press and unloaded after it.
#include "dialogmodels/comm_dialog.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <ethconfig/vxeconfig.h>

#include "strings/string_ids.h"
#include "ui/dialog_library.h"

namespace vx::ui {
namespace {

constexpr char kConfiguratorFile[] = "libvxeconfig.so";

// The configurator library for one Browse, its four entries bound by name.
class CConfiguratorLibrary {
public:
    explicit CConfiguratorLibrary(const std::string &path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            return;
        Bind(initDll, "InitDLL");
        Bind(doSelectDialog, "DoSelectDialog");
        Bind(doConfigDialog, "DoConfigDialog");
        Bind(shutdownDll, "ShutdownDLL");
    }
    ~CConfiguratorLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    CConfiguratorLibrary(const CConfiguratorLibrary &) = delete;
    CConfiguratorLibrary &operator=(const CConfiguratorLibrary &) = delete;

    bool Complete() const { return initDll && doSelectDialog && doConfigDialog && shutdownDll; }

    PFN_InitDLL initDll = nullptr;
    PFN_DoSelectDialog doSelectDialog = nullptr;
    PFN_DoConfigDialog doConfigDialog = nullptr;
    PFN_ShutdownDLL shutdownDll = nullptr;

private:
    template <class F> void Bind(F &entry, const char *name)
    {
        entry = reinterpret_cast<F>(dlsym(m_handle, name));
    }

    void *m_handle;
};

// The configurator's socket from InitDLL to ShutdownDLL, closed on every path.
class CConfiguratorSession {
public:
    explicit CConfiguratorSession(const CConfiguratorLibrary &library) : m_library(library) {}
    ~CConfiguratorSession() { m_library.shutdownDll(); }
    CConfiguratorSession(const CConfiguratorSession &) = delete;
    CConfiguratorSession &operator=(const CConfiguratorSession &) = delete;

private:
    const CConfiguratorLibrary &m_library;
};

std::string DottedDecimal(DWORD networkOrder)
{
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

} // namespace

void CCommMgrDialog::OnBrowse()
{
    CEthernetCfg module{};
    std::string path = ConfiguratorLibrary();
    if (path.empty())
        path = OwnFolder() + kConfiguratorFile;
    const CConfiguratorLibrary library(path);
    if (!library.Complete()) {
        // No caption: the application title.
        UI().ShowMessage(LoadText(IDS_COMM_NO_CONFIGURATOR), "", MessageIcon::None);
        return;
    }
    const CConfiguratorSession session(library);
    // Without its socket every network operation of the dialogs would fail.
    if (!library.initDll())
        return;
    if (!library.doSelectDialog(&module))
        return;
    if (!module.configured) {
        UI().ShowMessage(LoadText(IDS_COMM_UNCONFIGURED), LoadText(IDS_CAPTION_UNCONFIGURED),
                         MessageIcon::Information);
        if (!library.doConfigDialog(&module) || !module.configured)
            return;
    }
    m_host = DottedDecimal(module.ipAddress);
}

} // namespace vx::ui
