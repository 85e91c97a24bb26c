/*
 * Resolves names and addresses for the dialogs, converts between dotted text and binary addresses,
 * and searches the local network for an address without a name. The lookups go through
 * IHostResolver, so callers can pass SystemResolver or another implementation. Addresses are
 * passed around in network order, and code that masks or counts converts to host order first and
 * back afterwards.
 */
#include <ethconfig/host_names.h>

#include <ethconfig/econfig_strings.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <memory>

namespace vxecfg {

namespace {

constexpr std::chrono::milliseconds kFoundPause{200};

bool IsLoopback(uint32_t address) { return (ntohl(address) >> 24) == 127; }

class CSystemResolver final : public IHostResolver {
public:
    std::optional<uint32_t> Resolve(std::string_view name) override
    {
        addrinfo hints{};
        // Restricting the answers to IPv4 is what makes the cast to sockaddr_in below valid. Only
        // the first answer is used.
        hints.ai_family = AF_INET;
        addrinfo *found = nullptr;
        if (::getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found) != 0 || !found)
            return std::nullopt;
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
        return reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    }

    Reverse ReverseLookup(uint32_t address) override
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        char host[NI_MAXHOST];
        // Without NI_NAMEREQD, getnameinfo would return the numeric address as text for a host
        // without a name, and nameless addresses would count as found.
        switch (::getnameinfo(reinterpret_cast<const sockaddr *>(&a), sizeof a, host, sizeof host, nullptr, 0,
                              NI_NAMEREQD)) {
        case 0:
            return Reverse::kFound;
        case EAI_NONAME:
            return Reverse::kNoSuchName;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return Reverse::kNoData;
#endif
        default:
            return Reverse::kFailed;
        }
    }

    std::optional<std::string> HostName(int &error) override
    {
        char name[256] = {};
        // Passing one byte less keeps the last zero in place, since a truncated name may come back
        // without a terminator.
        if (::gethostname(name, sizeof name - 1) != 0) {
            error = errno;
            return std::nullopt;
        }
        return std::string(name);
    }

    std::optional<uint32_t> LocalAddress() override
    {
        ifaddrs *list = nullptr;
        if (::getifaddrs(&list) != 0)
            return std::nullopt;
        const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, ::freeifaddrs);
        for (const ifaddrs *i = list; i; i = i->ifa_next) {
            // An interface can be listed without an address, so the pointer is tested before its
            // family is read.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
                continue;
            const uint32_t address = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
            // With several networks, the first suitable interface in the system's list decides.
            if (!IsLoopback(address))
                return address;
        }
        return std::nullopt;
    }
};

// One decimal number 0-255 of a dotted address, consumed from text.
bool TakeByte(std::string_view &text, uint32_t &value, bool strict)
{
    const char *end = text.data() + text.size();
    int number = 0;
    const auto [stop, ec] = std::from_chars(text.data(), end, number);
    // A number too large for int also ends here, in both modes.
    if (ec != std::errc() || stop == text.data())
        return false;
    // from_chars reads "-0" as 0, which is within range, so the sign needs its own test.
    if (strict && (number < 0 || number > 255 || text.front() == '-' || text.front() == '+'))
        return false;
    // The mask matters only in the loose mode, where 300 is accepted and becomes 44.
    value = uint32_t(number) & 0xFFu;
    text.remove_prefix(size_t(stop - text.data()));
    return true;
}

bool ReadDotted(std::string_view text, uint32_t *address, bool strict)
{
    uint32_t host = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
        uint32_t byte = 0;
        if (!TakeByte(text, byte, strict))
            return false;
        host = (host << 8) | byte;
    }
    if (strict && !text.empty())
        return false;
    if (address)
        *address = htonl(host);
    return true;
}

} // namespace

IHostResolver &SystemResolver()
{
    static CSystemResolver resolver;
    return resolver;
}

std::optional<uint32_t> ParseIpAddress(std::string_view text)
{
    uint32_t address = 0;
    if (!ReadDotted(text, &address, true))
        return std::nullopt;
    return address;
}

// Like sscanf's "%d.%d.%d.%d": four numbers, whatever follows them.
bool LooksLikeDottedAddress(std::string_view text) { return ReadDotted(text, nullptr, false); }

std::string IpToText(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ResolveHost(IHostResolver &resolver, std::string_view text, uint32_t &address)
{
    if (text.empty())
        return false;
    // The resolver is asked first; the text is parsed as a dotted address only if that gives
    // nothing. On failure the caller's address is left unchanged.
    if (const auto found = resolver.Resolve(text)) {
        address = *found;
        return true;
    }
    if (const auto dotted = ParseIpAddress(text)) {
        address = *dotted;
        return true;
    }
    return false;
}

// Gives 0 when no interface has a suitable address.
uint32_t ThisComputerAddress(IHostResolver &resolver) { return resolver.LocalAddress().value_or(0); }

bool FindUnusedIpAddress(IHostResolver &resolver, IDialogUi &ui, const CConfigClock &clock, uint32_t &address)
{
    CWaitCursorScope cursor(ui);
    const std::unique_ptr<IProgressWindow> progress = ui.CreateProgressWindow();
    // Closes the window on every return below. It is declared after progress, so it runs before
    // the window is destroyed.
    struct CloseAtEnd {
        IProgressWindow &window;
        ~CloseAtEnd() { window.Close(); }
    } closer{*progress};
    progress->Start(kIdsSearchingForIp);
    progress->SetRange(1, 255);
    progress->SetStep(1);

    int error = 0;
    // Only the success of this call counts here; the name is not used further.
    if (!resolver.HostName(error)) {
        char text[96];
        std::snprintf(text, sizeof text, std::string(EConfigText(kIdsAddressSearchFailed)).c_str(), error);
        ui.MessageBox(text, EConfigText(kIdsLibraryTitle), MessageIcon::kNone, nullptr);
        return false;
    }
    const std::optional<uint32_t> own = resolver.LocalAddress();
    if (!own)
        return false;
    const uint32_t subnet = ntohl(*own) & 0xFFFFFF00u;
    for (uint32_t last = 2; last <= 254; ++last) {
        progress->StepIt();
        const uint32_t candidate = htonl(subnet | last);
        const IHostResolver::Reverse answer = resolver.ReverseLookup(candidate);
        // Only an answer that no name exists selects the candidate. A lookup that fails for
        // another reason says nothing about the address, so the search moves on.
        if (answer == IHostResolver::Reverse::kNoSuchName || answer == IHostResolver::Reverse::kNoData) {
            address = candidate;
            progress->SetRange(0, 1);
            ui.Pause(clock.Scaled(kFoundPause));
            return true;
        }
    }
    // No message is shown here; CSuggestSettingsDialog reports the failure.
    return false;
}

} // namespace vxecfg
