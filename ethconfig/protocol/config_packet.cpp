/*
 * Builds and checks the fixed-size packets and converts between them and CEthernetCfg records.
 * Requests start from InitPacket, which zeroes everything and sets the marks that IsValidPacket
 * looks for; RecordFromPacket goes the other way and does no checking, so callers validate first.
 * The remaining functions turn record values into text and back.
 */
#include <ethconfig/config_packet.h>

#include <platform/hex.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vxecfg {

namespace {

constexpr uint8_t kMagic[2] = {'C', 'F'};
constexpr uint8_t kTrailer[2] = {'K', 'V'};

// The bytes are copied unswapped in both directions, so a record holds its addresses in the
// packet's byte order.
void PutAddress(uint8_t (&field)[4], DWORD address) { std::memcpy(field, &address, 4); }

DWORD GetAddress(const uint8_t (&field)[4])
{
    DWORD address;
    std::memcpy(&address, field, 4);
    return address;
}

} // namespace

void InitPacket(ConfigPacket &packet)
{
    packet = ConfigPacket{};
    std::memcpy(packet.magic, kMagic, 2);
    std::memcpy(packet.trailer, kTrailer, 2);
}

bool IsValidPacket(std::span<const uint8_t> datagram)
{
    // The size test comes first, as it keeps both comparisons inside the data. Bytes beyond the
    // packet's size are ignored.
    return datagram.size() >= sizeof(ConfigPacket) && std::memcmp(datagram.data(), kMagic, 2) == 0 &&
           std::memcmp(datagram.data() + offsetof(ConfigPacket, trailer), kTrailer, 2) == 0;
}

bool IsValidPacket(const ConfigPacket &packet)
{
    return IsValidPacket(std::span(reinterpret_cast<const uint8_t *>(&packet), sizeof packet));
}

bool IsSameMac(const ConfigPacket &packet, const CEthernetCfg &record)
{
    return std::memcmp(packet.mac, record.mac, sizeof packet.mac) == 0;
}

uint16_t PacketFirmwareVersion(const ConfigPacket &packet)
{
    // Low byte first: 34 12 reads as 0x1234.
    return uint16_t(packet.firmwareVersion[0] | packet.firmwareVersion[1] << 8);
}

uint32_t PacketSerial(const ConfigPacket &packet)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return uint32_t(packet.serial[0]) | uint32_t(packet.serial[1]) << 8 | uint32_t(packet.serial[2]) << 16 |
           uint32_t(packet.serial[3]) << 24;
}

ConfigPacket RequestPacket(Command command, const CEthernetCfg &record, PacketContent content)
{
    ConfigPacket packet;
    InitPacket(packet);
    packet.command = command;
    std::memcpy(packet.mac, record.mac, sizeof packet.mac);
    // Fields not copied stay zero from InitPacket, here and when the comment is left out below.
    if (content == PacketContent::kMacOnly)
        return packet;
    PutAddress(packet.ipAddress, record.ipAddress);
    PutAddress(packet.subnetMask, record.subnetMask);
    PutAddress(packet.dnsServer, record.dnsServer);
    PutAddress(packet.gateway, record.gateway);
    PutAddress(packet.historyServer, record.historyServer);
    PutAddress(packet.timeServer, record.timeServer);
    if (content == PacketContent::kAddressesAndComment)
        std::memcpy(packet.comment, record.comment, sizeof packet.comment);
    return packet;
}

void RecordFromPacket(const ConfigPacket &packet, CEthernetCfg &record)
{
    record.locked = (packet.flags & kFlagLocked) ? TRUE : FALSE;
    record.configured = (packet.flags & kFlagConfigured) ? TRUE : FALSE;
    std::memcpy(record.comment, packet.comment, sizeof record.comment);
    record.firmwareVersion = PacketFirmwareVersion(packet);
    record.serial = PacketSerial(packet);
    std::memcpy(record.mac, packet.mac, sizeof record.mac);
    record.ipAddress = GetAddress(packet.ipAddress);
    record.subnetMask = GetAddress(packet.subnetMask);
    record.gateway = GetAddress(packet.gateway);
    record.dnsServer = GetAddress(packet.dnsServer);
    record.historyServer = GetAddress(packet.historyServer);
    record.timeServer = GetAddress(packet.timeServer);
}

std::string_view BoundedText(const char (&field)[32])
{
    // The length stops at the field's size, so a text that fills it without a zero is read in full
    // and no further. The view points into the field and must not outlive it.
    return std::string_view(field, ::strnlen(field, sizeof field));
}

void SetComment(CEthernetCfg &record, std::string_view text)
{
    // Cleared first so that nothing of a longer old comment remains. A text as long as the field
    // or longer is cut and leaves no terminating zero.
    std::memset(record.comment, 0, sizeof record.comment);
    std::memcpy(record.comment, text.data(), std::min(text.size(), sizeof record.comment));
}

std::string FirmwareVersionText(uint16_t version)
{
    char text[8];
    // 0x0123 becomes "1.23" and 0x0A05 becomes "a.05".
    std::snprintf(text, sizeof text, "%x.%02x", unsigned(version >> 8), unsigned(version & 0xFF));
    return text;
}

std::string SerialNumberText(uint32_t serial)
{
    char text[8];
    // Only the low 24 bits are the number; RevisionLetter takes the top byte. For 0x41001234 the
    // text is "001234" and the letter 'A'.
    std::snprintf(text, sizeof text, "%06X", unsigned(serial & 0xFFFFFF));
    return text;
}

char RevisionLetter(uint32_t serial) { return char(serial >> 24); }

std::string MacText(const uint8_t (&mac)[6])
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

bool ParseMac(std::string_view text, uint8_t (&mac)[6])
{
    // Six digit pairs and five separators make 17 characters, which keeps every index below in
    // range.
    if (text.size() != 17)
        return false;
    uint8_t parsed[6];
    for (size_t i = 0; i < 6; ++i) {
        const int hi = HexDigitValue(text[3 * i]), lo = HexDigitValue(text[3 * i + 1]);
        // The last pair has no separator: for i = 5 the index would be 17, one past the end.
        // Colons and dashes may be mixed.
        if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != ':' && text[3 * i + 2] != '-'))
            return false;
        parsed[i] = uint8_t(hi << 4 | lo);
    }
    // Copied only after all six pairs have parsed, so a failure leaves the caller's array
    // unchanged.
    std::memcpy(mac, parsed, sizeof parsed);
    return true;
}

} // namespace vxecfg
