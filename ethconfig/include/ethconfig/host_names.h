// Host names and this computer's address, through a seam that tests
// replace: the dialogs never look a name up or list interfaces themselves.
#ifndef VX_ETHCONFIG_HOST_NAMES_H
#define VX_ETHCONFIG_HOST_NAMES_H

#include <ethconfig/config_clock.h>
#include <ethconfig/dialog_ui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxecfg {

// Addresses are IPv4 in network byte order throughout.
class IHostResolver {
public:
    enum class Reverse { kFound, kNoSuchName, kNoData, kFailed };

    virtual ~IHostResolver() = default;
    // The first IPv4 address of the name.
    virtual std::optional<uint32_t> Resolve(std::string_view name) = 0;
    virtual Reverse ReverseLookup(uint32_t address) = 0;
    // This computer's host name; error set when it cannot be had.
    virtual std::optional<std::string> HostName(int &error) = 0;
    // The first IPv4 address, outside 127.0.0.0/8, of an interface that is up.
    virtual std::optional<uint32_t> LocalAddress() = 0;
};

// getaddrinfo, getnameinfo, gethostname and getifaddrs.
IHostResolver &SystemResolver();

// "a.b.c.d", each part a decimal number 0-255 and nothing else.
std::optional<uint32_t> ParseIpAddress(std::string_view text);
// Whether the text reads as four dot-separated decimal numbers ("%d.%d.%d.%d").
bool LooksLikeDottedAddress(std::string_view text);
std::string IpToText(uint32_t address);

// A name that resolves, or a dotted address.
bool ResolveHost(IHostResolver &resolver, std::string_view text, uint32_t &address);

// Searches this computer's subnet (last byte 2 to 254) for an address no
// reverse look-up knows, under a progress window.
bool FindUnusedIpAddress(IHostResolver &resolver, IDialogUi &ui, const CConfigClock &clock, uint32_t &address);

// This computer's address, 0.0.0.0 when it has none.
uint32_t ThisComputerAddress(IHostResolver &resolver);

} // namespace vxecfg

#endif
