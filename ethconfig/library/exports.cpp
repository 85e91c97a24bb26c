// The library's exports: one engine with its socket between InitDLL and
// ShutdownDLL, the Qt interface, and nothing thrown across the boundary.
#include <ethconfig/vxeconfig.h>

#include <ethconfig/econfig_strings.h>
#include <ethconfig/library_calls.h>
#include <ethconfig/network_devices.h>
#include <ethconfig/vx2400_properties.h>

#include <qtui/application_scope.h>

#include "qt/qt_config_ui.h"
#include "qt/qt_dialog_runner.h"

#include <algorithm>
#include <cstring>

namespace vxecfg {
namespace {

// Members are initialised in declaration order, so ui has to stand before engine, whose
// initialiser uses it; destruction runs in reverse.
struct CConfigLibrary {
    CQtConfigUi ui;
    CConfigEngine engine{ui};
    CQtDialogRunner runner;
};

CConfigLibrary &Library()
{
    // Built by the first export that needs it; if construction throws, the next call tries again.
    static CConfigLibrary library;
    return library;
}

// A dialog export: windows need an application on this thread, else 0 at once.
template <class Body> int RunDialog(CEthernetCfg *record, Body body) noexcept
{
    try {
        const vx::ui::ApplicationScope scope;
        if (!scope.Ok())
            return 0;
        CConfigLibrary &library = Library();
        // The context refers to the shared ui, engine and runner but lives only for this call, so
        // body must not keep a reference to it.
        CDialogContext context{library.ui, library.engine, SystemResolver(), library.runner, CConfigClock()};
        return body(context, record);
    } catch (...) {
        return 0;
    }
}

} // namespace
} // namespace vxecfg

extern "C" {

int InitDLL(void)
{
    try {
        return vxecfg::InitEngine(vxecfg::Library().engine);
    } catch (...) {
        return 0;
    }
}

int DoSelectDialog(CEthernetCfg *record) { return vxecfg::RunDialog(record, vxecfg::RunSelectDialog); }

int DoConfigDialog(CEthernetCfg *record) { return vxecfg::RunDialog(record, vxecfg::RunConfigDialog); }

int ShutdownDLL(void)
{
    try {
        return vxecfg::ShutdownEngine(vxecfg::Library().engine);
    } catch (...) {
        // A failure still reports 1, the value ShutdownEngine gives.
        return 1;
    }
}

int VxeLoadString(UINT id, char *buffer, int size)
{
    try {
        const std::optional<std::string_view> text = vxecfg::EConfigStrings().Find(id);
        if (!text)
            return 0;
        if (buffer && size > 0) {
            // One byte is kept for the terminator: a text of 10 characters with size 8 copies 7,
            // writes the zero at index 7 and returns 7, not 10.
            const size_t n = std::min(text->size(), size_t(size - 1));
            std::memcpy(buffer, text->data(), n);
            buffer[n] = '\0';
            return int(n);
        }
        // Without a usable buffer the full length comes back, terminator not counted, so a caller
        // can allocate one byte more and ask again.
        return int(text->size());
    } catch (...) {
        return 0;
    }
}

} // extern "C"
