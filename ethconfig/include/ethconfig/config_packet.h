// The configuration packet: the one 80-byte datagram of the module
// configuration protocol, and its mapping to and from a module record.
#ifndef VX_ETHCONFIG_CONFIG_PACKET_H
#define VX_ETHCONFIG_CONFIG_PACKET_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <ethconfig/ethernet_cfg.h>

namespace vxecfg {

inline constexpr uint16_t kConfigPort = 44515;
inline constexpr uint32_t kBroadcast = 0xFFFFFFFFu; // 255.255.255.255 in any byte order

enum Command : uint8_t {
    kQuery = 1,
    kQueryReply = 2,
    kSetConfig = 3,
    kCommitConfig = 4,
    kFactoryReset = 7,
    kAck = 8,
    kUpgradeFailed = 9,
    kPrepareUpgrade = 15,
    kBlockReceived = 16,
};

inline constexpr uint8_t kFlagLocked = 0x01;
inline constexpr uint8_t kFlagConfigured = 0x02;

// Multi-byte integers are little-endian byte pairs and quads; the addresses
// are kept in network order, byte for byte as the record holds them.
struct ConfigPacket {
    uint8_t magic[2];
    uint8_t command;
    uint8_t flags;
    uint8_t reserved1[2];
    uint8_t firmwareVersion[2];
    uint8_t serial[4];
    uint8_t mac[6];
    uint8_t reserved2[2];
    char comment[32];
    uint8_t ipAddress[4];
    uint8_t subnetMask[4];
    uint8_t dnsServer[4];
    uint8_t gateway[4];
    uint8_t historyServer[4];
    uint8_t timeServer[4];
    uint8_t trailer[2];
    uint8_t reserved3[2];
};
static_assert(sizeof(ConfigPacket) == 80, "the packet is a wire format");
static_assert(offsetof(ConfigPacket, comment) == 20 && offsetof(ConfigPacket, ipAddress) == 52 &&
                  offsetof(ConfigPacket, trailer) == 76,
              "the packet is a wire format");

// Magic and trailer, zeros everywhere else.
void InitPacket(ConfigPacket &packet);
// At least a whole packet, with magic and trailer.
bool IsValidPacket(std::span<const uint8_t> datagram);
bool IsValidPacket(const ConfigPacket &packet);
bool IsSameMac(const ConfigPacket &packet, const CEthernetCfg &record);

uint16_t PacketFirmwareVersion(const ConfigPacket &packet);
uint32_t PacketSerial(const ConfigPacket &packet);

// Which record fields a request carries besides the MAC.
enum class PacketContent { kMacOnly, kAddresses, kAddressesAndComment };

// A request to the module of record: the command, the MAC and what content
// names (the flags, serial and version never go to a module).
ConfigPacket RequestPacket(Command command, const CEthernetCfg &record, PacketContent content);
// Everything a query reply says about its module.
void RecordFromPacket(const ConfigPacket &packet, CEthernetCfg &record);

// A 32-byte text field up to its first zero; never reads past the field.
std::string_view BoundedText(const char (&field)[32]);
// The record's comment := text, cut to 32 bytes and zero-filled after it
// (no terminator when 32 long).
void SetComment(CEthernetCfg &record, std::string_view text);

// Display forms: firmware "%x.%02x", serial number "%06X", revision letter.
std::string FirmwareVersionText(uint16_t version);
std::string SerialNumberText(uint32_t serial);
char RevisionLetter(uint32_t serial);
std::string MacText(const uint8_t (&mac)[6]);
// "00:1A:2B:3C:4D:5E" (either case, ':' or '-' between the pairs).
bool ParseMac(std::string_view text, uint8_t (&mac)[6]);

} // namespace vxecfg

#endif
