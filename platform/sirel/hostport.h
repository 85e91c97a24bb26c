// Where a host is: its TCP port from the settings and its IPv4 address.
#ifndef VX_SIREL_HOSTPORT_H
#define VX_SIREL_HOSTPORT_H

#include <platform/wintypes.h>

#include <netinet/in.h>

#include <string>

namespace sirel {

// The host's port from the registry (see ossock.h), else SIREL_DEFAULT_PORT.
WORD LookupPort(const std::string &host);
// A dotted IPv4 address as it stands, else a name look-up (IPv4 only).
bool ResolveIPv4(const std::string &host, in_addr &out);

} // namespace sirel

#endif
