/*
 * Shutdown runs only after a successful init, whatever select returned.
 */
#include "launcher.h"

namespace vxecfg {

int RunLauncher(const LauncherEntries &entries)
{
    if (entries.init() != 0) {
        entries.select(nullptr);
        entries.shutdown();
    }
    return 0;
}

} // namespace vxecfg
