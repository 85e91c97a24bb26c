// The proxy's clock: OLE DATEs and the hosts' seconds since 1904.
#ifndef VX_PROXY_TIME_BASE_H
#define VX_PROXY_TIME_BASE_H

#include <platform/wintypes.h>

// Kept for the exports' order of steps; the clock needs no anchor (below).
void InitTimeBase();
// Now as an OLE DATE, in whole seconds.
DATE GetNowOleDate();
// Seconds since 1904-01-01 00:00 (OLE DATE 1462.0).
double OleDateToHostSeconds(DATE date);
inline double HostNow() { return OleDateToHostSeconds(GetNowOleDate()); }

#endif
