/*
 * Turns "key=value" text into fields of a module record, and a record back into one line of text.
 * ApplyRecordArgument picks the field by key and hands the value to a parser that must use up the
 * whole text. IP addresses stay in network byte order both ways, so nothing here swaps bytes. The
 * record passed in is the only state, and a repeated key overwrites the earlier value.
 */
#include "record_text.h"

#include <ethconfig/config_packet.h>

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace vxecfgsim {

namespace {

// from_chars takes no "0x" prefix, so it is cut off first; a bare "0x" is read as decimal, stops
// at the x and fails. "12a" fails the same way, with value already set to 12.
bool ParseNumber(std::string_view text, unsigned long max, unsigned long &value)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && value <= max;
}

bool ParseAddress(std::string_view text, DWORD &address)
{
    // inet_pton needs a terminated string, which a view into a longer argument does not give.
    const std::string s(text);
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1)
        return false;
    address = a.s_addr;
    return true;
}

std::string AddressText(DWORD address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, &a, text, sizeof text) ? text : "?";
}

} // namespace

bool ApplyRecordArgument(std::string_view argument, CEthernetCfg &record)
{
    const size_t eq = argument.find('=');
    if (eq == std::string_view::npos)
        return false;
    // The split is at the first '=', so a comment may itself contain one.
    const std::string_view key = argument.substr(0, eq), value = argument.substr(eq + 1);
    unsigned long number = 0;
    if (key == "mac")
        return vxecfg::ParseMac(value, record.mac);
    if (key == "comment") {
        // A comment may fill the field to its last byte, leaving no terminating zero; a shorter
        // one is padded with zeros, which also wipes a longer earlier text.
        if (value.size() > sizeof record.comment)
            return false;
        std::memset(record.comment, 0, sizeof record.comment);
        std::memcpy(record.comment, value.data(), value.size());
        return true;
    }
    if (key == "serial" || key == "version" || key == "locked" || key == "configured") {
        // The limit keeps the casts below from truncating: version=0x10000 is refused instead of
        // becoming 0.
        const unsigned long max = key == "serial" ? 0xFFFFFFFFul : key == "version" ? 0xFFFFul : 1ul;
        if (!ParseNumber(value, max, number))
            return false;
        if (key == "serial")
            record.serial = DWORD(number);
        else if (key == "version")
            record.firmwareVersion = WORD(number);
        else if (key == "locked")
            record.locked = BOOL(number);
        else
            record.configured = BOOL(number);
        return true;
    }
    DWORD *const address = key == "ip"        ? &record.ipAddress
                           : key == "mask"    ? &record.subnetMask
                           : key == "gateway" ? &record.gateway
                           : key == "dns"     ? &record.dnsServer
                           : key == "history" ? &record.historyServer
                           : key == "time"    ? &record.timeServer
                                              : nullptr;
    return address && ParseAddress(value, *address);
}

std::string RecordLine(const CEthernetCfg &record)
{
    const char revision = vxecfg::RevisionLetter(record.serial);
    std::string line = "mac=" + vxecfg::MacText(record.mac) + " serial=" + vxecfg::SerialNumberText(record.serial) +
                       " revision=" + (revision >= 0x20 && revision < 0x7F ? std::string(1, revision) : "?") +
                       " version=" + vxecfg::FirmwareVersionText(record.firmwareVersion) +
                       " locked=" + (record.locked ? "1" : "0") + " configured=" + (record.configured ? "1" : "0");
    const std::pair<const char *, DWORD> addresses[] = {
        {"ip", record.ipAddress},     {"mask", record.subnetMask},       {"gateway", record.gateway},
        {"dns", record.dnsServer},    {"history", record.historyServer}, {"time", record.timeServer},
    };
    for (const auto &[key, value] : addresses)
        line += std::string(" ") + key + "=" + AddressText(value);
    // The comment is free text that may hold spaces, so it comes last, where it cannot be mistaken
    // for another key.
    return line + " comment=" + std::string(vxecfg::BoundedText(record.comment));
}

} // namespace vxecfgsim
