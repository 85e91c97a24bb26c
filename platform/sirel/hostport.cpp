// Port settings and address look-up of the hosts in item names.
#include "hostport.h"

#include <sirel/ossock.h>

#include <platform/registry_key.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>

namespace sirel {
namespace {

// The port in a value: REG_DWORD, or REG_SZ with a decimal number; 0 when the
// value is missing or holds no usable port.
WORD ReadPortValue(const char *keyPath, const char *valueName)
{
    // A key that cannot be opened and a value that cannot be read both give 0, so the caller can
    // go straight on to its next source.
    CRegKey key;
    RegistryValue value;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS ||
        key.QueryValue(valueName, value) != ERROR_SUCCESS)
        return 0;
    DWORD port = 0;
    if (value.type == REG_DWORD) {
        port = value.number;
    } else if (value.type == REG_SZ) {
        const std::string &text = value.text;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        // The number must fill the whole text: "80a" stops at the "a" and gives 0, as does a
        // number too large for a DWORD.
        if (ec != std::errc() || end != text.data() + text.size())
            return 0;
    } else {
        return 0;
    }
    // The range is checked before the cast, since a WORD would turn 65537 into 1.
    return port >= 1 && port <= 65535 ? static_cast<WORD>(port) : 0;
}

} // namespace

// The host's own value wins over the general one. A 0 from either falls through, so the result is
// never 0 unless the default is.
WORD LookupPort(const std::string &host)
{
    if (WORD p = ReadPortValue(SIREL_HOSTS_KEY, host.c_str()))
        return p;
    if (WORD p = ReadPortValue(SIREL_SETTINGS_KEY, SIREL_PORT_VALUE))
        return p;
    return SIREL_DEFAULT_PORT;
}

bool ResolveIPv4(const std::string &host, in_addr &out)
{
    if (inet_pton(AF_INET, host.c_str(), &out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    // The socket type hint keeps getaddrinfo from listing each address once per type.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return false;
    bool found = false;
    for (addrinfo *a = list; a; a = a->ai_next) {
        // The first IPv4 entry wins; it is copied out before the list is freed.
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            out = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

} // namespace sirel
