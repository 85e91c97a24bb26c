// The launcher's body: the network devices dialog in browse-only mode, when
// the library could open its socket. Its entries come from the linked
// library in the program and from a scripted interface in tests.
#ifndef VX_ETHCONFIG_LAUNCHER_H
#define VX_ETHCONFIG_LAUNCHER_H

#include <ethconfig/ethernet_cfg.h>

#include <functional>

namespace vxecfg {

struct LauncherEntries {
    std::function<int()> init;
    std::function<int(CEthernetCfg *)> select;
    std::function<int()> shutdown;
};

// The program's exit code: 0 whatever happened.
int RunLauncher(const LauncherEntries &entries);

} // namespace vxecfg

#endif
