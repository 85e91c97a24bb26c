// The configuration packet's layout and its mapping to module records, the
// firmware file rules and the file chooser's filter.
#include <ethconfig/config_packet.h>
#include <ethconfig/econfig_strings.h>

#include "firmware_file.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace vxecfg;

// The raw memory of the packet, so that tests can check the layout by byte offset.
std::vector<uint8_t> Bytes(const ConfigPacket &p)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&p);
    return {b, b + sizeof p};
}

// The result is in network byte order, as the record holds it: the bytes in memory follow the
// dotted text. Text that does not parse gives 0.
uint32_t Ip(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

TEST(ConfigPacket, QueryIsMagicCommandZerosAndTrailer)
{
    ConfigPacket p;
    // Filled with a non-zero pattern first, so that a byte InitPacket fails to clear shows up in
    // the comparison.
    std::memset(&p, 0xEE, sizeof p);
    InitPacket(p);
    p.command = kQuery;
    std::vector<uint8_t> expected(80, 0);
    // Bytes 0 and 1 are the magic, 2 the command, 76 and 77 the trailer. All others, including the
    // last two, must be zero.
    expected[0] = 0x43, expected[1] = 0x46, expected[2] = 0x01, expected[76] = 0x4B, expected[77] = 0x56;
    EXPECT_EQ(Bytes(p), expected);
}

// The addresses differ from one another, so two swapped fields cannot go unnoticed. The packet
// carries the DNS server at 60, before the gateway at 64.
TEST(ConfigPacket, RequestCarriesAddressesByNameAndComment)
{
    CEthernetCfg record{};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(record.mac, mac, 6);
    record.ipAddress = Ip("192.168.1.20");
    record.subnetMask = Ip("255.255.255.0");
    record.gateway = Ip("10.0.0.1");
    record.dnsServer = Ip("10.0.0.2");
    record.historyServer = Ip("10.0.0.3");
    record.timeServer = Ip("10.0.0.4");
    std::memcpy(record.comment, "Boiler house", 12);
    // These fields are filled so that the zeros expected in the packet prove they were left out,
    // not merely empty.
    record.locked = record.configured = TRUE;
    record.serial = 0x41000123;
    record.firmwareVersion = 0x0205;

    const auto b = Bytes(RequestPacket(kSetConfig, record, PacketContent::kAddressesAndComment));
    // Copies n bytes from an offset of the packet.
    const auto at = [&](size_t offset, size_t n) {
        return std::vector<uint8_t>(b.begin() + ptrdiff_t(offset), b.begin() + ptrdiff_t(offset + n));
    };
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(b[3], 0) << "flags never go to a module";
    EXPECT_EQ(at(6, 6), std::vector<uint8_t>(6, 0)) << "version and serial never go to a module";
    EXPECT_EQ(at(12, 6), std::vector<uint8_t>(mac, mac + 6));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[20])), "Boiler house");
    EXPECT_EQ(at(52, 4), (std::vector<uint8_t>{192, 168, 1, 20}));
    EXPECT_EQ(at(56, 4), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(at(60, 4), (std::vector<uint8_t>{0x0A, 0x00, 0x00, 0x02})) << "DNS server";
    EXPECT_EQ(at(64, 4), (std::vector<uint8_t>{0x0A, 0x00, 0x00, 0x01})) << "gateway";
    EXPECT_EQ(at(68, 4), (std::vector<uint8_t>{10, 0, 0, 3}));
    EXPECT_EQ(at(72, 4), (std::vector<uint8_t>{10, 0, 0, 4}));

    // Without the comment its 32 bytes, 20 to 51, stay zero while the addresses are still sent.
    // With the MAC alone, the 24 address bytes from 52 to 75 are zero too.
    const auto reset = Bytes(RequestPacket(kFactoryReset, record, PacketContent::kAddresses));
    EXPECT_EQ(std::vector<uint8_t>(reset.begin() + 20, reset.begin() + 52), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(reset[64], 0x0A);
    const auto prepare = Bytes(RequestPacket(kPrepareUpgrade, record, PacketContent::kMacOnly));
    EXPECT_EQ(std::vector<uint8_t>(prepare.begin() + 52, prepare.begin() + 76), std::vector<uint8_t>(24, 0));
}

// The reverse of the request test, with the bytes written by hand so that a mistake shared by both
// directions of the mapping cannot cancel itself out.
TEST(ConfigPacket, ReplyFillsEveryRecordField)
{
    std::vector<uint8_t> b(80, 0);
    // Numbers are little-endian: 05 02 at offset 6 is version 0x0205, shown as 2.05, and 23 01 00
    // 41 at offset 8 is serial 0x41000123, shown as revision A and 000123. The flag byte 0x03 at
    // offset 3 sets both locked and configured.
    const uint8_t head[] = {0x43, 0x46, 0x02, 0x03, 0, 0, 0x05, 0x02, 0x23, 0x01, 0x00, 0x41,
                            0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(b.data(), head, sizeof head);
    // BoundedText must stop after 32 characters here; reading on to a zero byte would run past the
    // field.
    std::memset(&b[20], 'x', 32); // a comment filling its field, no terminator
    const uint8_t addresses[24] = {192, 168, 1, 20, 255, 255, 255, 0, 10, 0, 0, 2,
                                   10,  0,   0, 1,  10,  0,   0,   3, 10, 0, 0, 4};
    std::memcpy(&b[52], addresses, sizeof addresses);
    b[76] = 'K', b[77] = 'V';
    ASSERT_TRUE(IsValidPacket(b));
    ConfigPacket p;
    std::memcpy(&p, b.data(), sizeof p);

    CEthernetCfg r{};
    RecordFromPacket(p, r);
    EXPECT_TRUE(r.locked);
    EXPECT_TRUE(r.configured);
    EXPECT_EQ(r.firmwareVersion, 0x0205);
    EXPECT_EQ(FirmwareVersionText(r.firmwareVersion), "2.05");
    EXPECT_EQ(r.serial, 0x41000123u);
    EXPECT_EQ(SerialNumberText(r.serial), "000123");
    EXPECT_EQ(RevisionLetter(r.serial), 'A');
    EXPECT_EQ(MacText(r.mac), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(BoundedText(r.comment), std::string(32, 'x'));
    EXPECT_EQ(r.ipAddress, Ip("192.168.1.20"));
    EXPECT_EQ(r.subnetMask, Ip("255.255.255.0"));
    EXPECT_EQ(r.dnsServer, Ip("10.0.0.2"));
    EXPECT_EQ(r.gateway, Ip("10.0.0.1"));
    EXPECT_EQ(r.historyServer, Ip("10.0.0.3"));
    EXPECT_EQ(r.timeServer, Ip("10.0.0.4"));
    EXPECT_TRUE(IsSameMac(p, r));
    // One changed bit, 5E to 5F in the last byte, is enough to make it another module.
    r.mac[5] ^= 1;
    EXPECT_FALSE(IsSameMac(p, r));
}

// A packet is valid from 80 bytes on, and extra bytes are ignored, as the 100-byte case shows. One
// wrong byte in the magic or the trailer rejects it.
TEST(ConfigPacket, ValidityNeedsTheWholePacketMagicAndTrailer)
{
    ConfigPacket p;
    InitPacket(p);
    std::vector<uint8_t> good = Bytes(p);
    struct Case {
        const char *name;
        size_t length;
        size_t corrupt; // offset to change, or 80 for none
        bool valid;
    } cases[] = {
        {"whole", 80, 80, true},   {"longer", 100, 80, true},   {"79 bytes", 79, 80, false},
        {"empty", 0, 80, false},   {"magic", 80, 1, false},     {"trailer", 80, 77, false},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> d = good;
        // The buffer holds at least 80 bytes even for the short cases, and the span passes on the
        // shorter length. The short cases thus contain a good packet and fail on their length
        // alone.
        d.resize(std::max<size_t>(c.length, 80), 0);
        if (c.corrupt < 80)
            d[c.corrupt] ^= 0xFF;
        EXPECT_EQ(IsValidPacket(std::span(d.data(), c.length)), c.valid) << c.name;
    }
}

TEST(FirmwareFile, VersionComesFromFourHexDigitsBeforeTheExtension)
{
    // The four characters before the last extension count, in either case of letter; anything else
    // gives 0. In "fw0205.tar.vxf" they are ".tar", in "fw 205.vxf" the blank spoils them, and
    // digits in a folder's name do not help. A name without an extension, such as "0123", works as
    // well.
    const struct {
        const char *path;
        uint16_t version;
    } cases[] = {
        {"fw0205.vxf", 0x0205},         {"/opt/x.y/FWa0Bf.vxf", 0xA0BF}, {"0123", 0x0123},
        {"fw.vxf", 0},                  {"abc.vxf", 0},                  {"fw02g5.vxf", 0},
        {"/data/fw0205/fw.vxf", 0},     {"fw 205.vxf", 0},               {"fw0205.tar.vxf", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirmwareVersionFromName(c.path), c.version) << c.path;
}

TEST(FirmwareFile, LoadsRegularNonEmptyFilesUpTo32BitLengths)
{
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // files.
    const auto folder = std::filesystem::path(std::getenv("VARNEX_TEST_SCRATCH") ? std::getenv("VARNEX_TEST_SCRATCH")
                                                                                 : "/tmp") /
                        ("fwload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary and is closed at the end of its statement, so the content is in
    // the file before the path is returned.
    const auto write = [&](const char *name, const std::string &content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return (folder / name).string();
    };
    std::vector<uint8_t> image;
    EXPECT_EQ(LoadFirmwareImage(write("fw0100.vxf", "abc"), image), ImageLoad::kLoaded);
    EXPECT_EQ(image, (std::vector<uint8_t>{'a', 'b', 'c'}));
    // An empty file, a missing one and a folder all give the same answer, so a caller cannot tell
    // them apart by it.
    EXPECT_EQ(LoadFirmwareImage(write("empty.vxf", ""), image), ImageLoad::kNotAvailable);
    EXPECT_EQ(LoadFirmwareImage((folder / "missing.vxf").string(), image), ImageLoad::kNotAvailable);
    EXPECT_EQ(LoadFirmwareImage(folder.string(), image), ImageLoad::kNotAvailable);

    // Sparse, so nothing of it is written or read: refused on its length.
    const auto huge = write("huge.vxf", "");
    // 0x100000000 is one more than the largest length that 32 bits can hold, 0xFFFFFFFF.
    ASSERT_EQ(::truncate(huge.c_str(), 0x100000000LL), 0);
    EXPECT_EQ(LoadFirmwareImage(huge, image), ImageLoad::kNotAvailable);
    std::filesystem::remove_all(folder);
}

// The table keeps label and pattern pairs separated by bars and ended by two; the chooser wants
// "label (patterns)" entries joined by two semicolons. "Logs" gets its patterns added, with the
// semicolon between them turned into a blank, while "All files (*.*)" already names its pattern
// and does not get it twice.
TEST(StringTable, FirmwareFilterReachesTheChooserInItsForm)
{
    EXPECT_EQ(EConfigText(kIdsFirmwareFilter), "Varnex Firmware (*.vxf)|*.vxf||");
    EXPECT_EQ(FileChooserFilter(EConfigText(kIdsFirmwareFilter)), "Varnex Firmware (*.vxf)");
    EXPECT_EQ(FileChooserFilter("Logs|*.txt;*.log|All files (*.*)|*.*||"), "Logs (*.txt *.log);;All files (*.*)");
    EXPECT_EQ(EConfigText(kIdsRevisionFailed), "Firmware revision failed. ") << "the blank before the reason";
    EXPECT_EQ(EConfigText(kIdsLibraryTitle), "Varnex Ethernet");
}

} // namespace
