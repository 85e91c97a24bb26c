// The bodies of the library's socket exports, on an engine of the caller's.
#ifndef VX_ETHCONFIG_LIBRARY_CALLS_H
#define VX_ETHCONFIG_LIBRARY_CALLS_H

#include <ethconfig/config_engine.h>

namespace vxecfg {

// InitDLL: a socket of a former call is closed first; 0 after the network
// error was shown.
inline int InitEngine(CConfigEngine &engine)
{
    engine.Close();
    return engine.Open() ? 1 : 0;
}

// ShutdownDLL: 1, also without InitDLL.
inline int ShutdownEngine(CConfigEngine &engine)
{
    engine.Close();
    return 1;
}

} // namespace vxecfg

#endif
