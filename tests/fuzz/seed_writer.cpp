// Writes the binary seeds of the fuzz targets with the project's own
// encoders, so that they follow the formats as the code changes:
//   fuzz_seed_writer FOLDER  ->  FOLDER/<target>/<seed>
// record_stream: the "att" stream of each record kind; compound_file: a
// serial and an Ethernet configuration file; sirel_wire: the body and the
// whole frame of every message kind; ethernet_cell: the bodies in a row.
#include "records/record_builders.h"

#include "server/store/memory_stream.h"

#include <common/datastore.h>
#include <common/record_ptr.h>
#include <common/record_stream.h>
#include <sirel/sirelwire.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set by a failed check and never cleared; it becomes the exit status.
bool g_failed = false;

// Reports and goes on, so one run names each failing step and still writes the seeds it can.
void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_seed_writer: %s failed\n", what);
        g_failed = true;
    }
}

// The folder must exist already: a stream that could not open stays in a failed state, and the
// check reports it.
void Put(const fs::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    Check(bool(out), file.c_str());
}

// The sample records are built once and used both as separate streams and inside the configuration
// files.
struct Records {
    RecordPtr serial, ethernet, device, item;
    Records()
    {
        Check(BuildSerialCommRecord(serial.put(), 1, 1000, "RS232/485", 0, "COM1", "9600") == 0, "serial record");
        Check(BuildEthernetCommRecord(ethernet.put(), 1, 2000, "Ethernet", "127.0.0.1", 100) == 0, "Ethernet record");
        Check(BuildDeviceRecord(device.put(), 1, 0x5300, TRUE, 100.0, 100, 3, 2, 5000, 1, 250, "1", "VX-5300", "COM1",
                                "", "", "?", "", "") == 0,
              "device record");
        Check(BuildIOPointRecord(item.put(), 1, 2, TRUE, VT_R4, VT_R4, 250.0, 4, 10.0, -10.0, 32, 2, "000F", "Tank",
                                 "V") == 0,
              "item record");
    }
};

// Serialises a record into memory. After a failure the bytes written so far are still returned,
// and the run ends with status 1.
std::string Att(SAFEARRAY *record)
{
    MemoryStream stream;
    Check(WriteRecordStream(&stream, record) == 0, "record stream");
    return stream.Bytes();
}

void RecordStreams(const fs::path &dir, const Records &r)
{
    Put(dir / "serial_resource.att", Att(r.serial.get()));
    Put(dir / "ethernet_resource.att", Att(r.ethernet.get()));
    Put(dir / "device.att", Att(r.device.get()));
    Put(dir / "item.att", Att(r.item.get()));
}

// records_in: a device and an item stream behind their lengths, then the
// reply data of a read.
void RecordsIn(const fs::path &dir, const std::vector<std::pair<SAFEARRAY *, const char *>> &items)
{
    // The 8 analog inputs of the fixture vx3108.mis (type id 0x181) at 2.
    RecordPtr record;
    Check(BuildDeviceRecord(record.put(), 1, 0x181, TRUE, 100.0, 100, 3, 0, 5000, 1, 0, "2", "VX-3108", "COM1", "",
                            "", "?", "", "") == 0,
          "analog device record");
    const std::string device = Att(record.get());
    // Seeds are numbered by their place in the list, so inserting an item in the middle renames
    // those after it.
    int n = 0;
    for (const auto &[item, reply] : items) {
        const std::string att = Att(item);
        std::string seed;
        // Both lengths come before both streams, each as two bytes, low byte first: 300 = 0x012C
        // becomes 2C 01. A stream must stay below 65536 bytes, as higher bits are dropped.
        for (size_t length : {device.size(), att.size()}) {
            seed += char(length & 0xFF);
            seed += char(length >> 8);
        }
        // The reply has no length of its own and runs to the end of the seed. It is a C string, so
        // it cannot contain a zero byte.
        Put(dir / ("device_item_" + std::to_string(n++)), seed + device + att + reply);
    }
}

// Writes a nested tree: "HSQ", "Varnex", the port or network, one device and its two items. Each
// level is created inside the storage that the previous call returned.
void Configuration(const fs::path &file, const Records &r, bool ethernet)
{
    // Starts from no file, so that nothing of an earlier run is carried over.
    fs::remove(file);
    CDataStore store;
    Check(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew) == S_OK, "create");
    {
        // The inner block ends the storage references before the store is closed and saved.
        StgRef<IStorage> heading, server, resource, device, item;
        Check(store.WriteRecord(nullptr, "HSQ", nullptr, &heading) == S_OK, "HSQ");
        Check(store.WriteRecord(heading.get(), "Varnex", nullptr, &server) == S_OK, "Varnex");
        Check(store.WriteRecord(server.get(), ethernet ? "Plant" : "COM1",
                                ethernet ? r.ethernet.get() : r.serial.get(), &resource) == S_OK,
              "resource");
        // The name holds a byte above 0x7F, so the seeds also cover names that are not plain
        // ASCII.
        Check(store.WriteRecord(resource.get(), "Tank \xe9", r.device.get(), &device) == S_OK, "device");
        Check(store.WriteRecord(device.get(), "Level", r.item.get(), &item) == S_OK, "item");
        StgRef<IStorage> second;
        // The same record under another name gives the device two children, so a reader has to
        // step from one to the next.
        Check(store.WriteRecord(device.get(), "Flow", r.item.get(), &second) == S_OK, "second item");
    }
    Check(store.Close() == S_OK, "save");
}

void WireMessages(const fs::path &dir)
{
    using namespace sirel::wire;
    // The names become part of the file names and must be unique. Several entries of one kind
    // differ in the type of value they carry: integer, text, or none.
    const std::vector<std::pair<const char *, Message>> messages = {
        {"hello", Hello{}},
        {"welcome", Welcome{}},
        {"subscribe", Subscribe{7, u"VX\\1MX\\00"}},
        {"unsubscribe", Unsubscribe{7}},
        {"write", Write{9, {{7, OsdValue(true)}, {8, OsdValue(-1.5)}, {9, OsdValue::Ansi("00FF")},
                            {10, OsdValue::Wide(u"\u20AC")}, {11, OsdValue(int64_t{-5})}}}},
        {"ping", Ping{3}},
        {"confirm", Confirm{7}},
        {"data_integer", Data{7, 7, OsdValue(int64_t{-5}), 0x0C000020u, 0x01D2000011112222ull}},
        {"data_text", Data{7, 1, OsdValue::Ansi("abc"), 0, 0}},
        {"data_empty", Data{7, 2, OsdValue(), 0x20u, 0}},
        {"write_ack", WriteAck{9, static_cast<int32_t>(0x8ABC0006u)}},
        {"pong", Pong{3}},
        {"status", Status{7, 20, static_cast<int32_t>(0x8ABC0004u)}},
    };
    std::string all, cell;
    for (const auto &[name, message] : messages) {
        const auto frame = Encode(message);
        // A message that cannot be encoded is reported by its name and left out; the others are
        // still written.
        Check(frame.has_value(), name);
        if (!frame)
            continue;
        // The first four bytes of a frame precede its body and are cut off for the body seed.
        Put(dir / (std::string("body_") + name), frame->substr(4));
        Put(dir / (std::string("frame_") + name), *frame);
        all += *frame;
        // The length has to fit in one byte: a body of 255 bytes still goes in, one of 256 is left
        // out. The length character is put in front of the body before both are appended.
        if (frame->size() - 4 < 256)
            cell += char(frame->size() - 4) + frame->substr(4);
    }
    Put(dir / "frames_all", all);
    // The cell's input: every body behind a byte of its length.
    Put(dir.parent_path() / "ethernet_cell" / "notifications", cell);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer FOLDER\n");
        // Wrong usage gives 2, which keeps it apart from the 1 of a failed seed.
        return 2;
    }
    const fs::path root = argv[1];
    // All folders are made first, because the writers below do not create them, and WireMessages
    // also writes into the neighbouring ethernet_cell.
    for (const char *target : {"record_stream", "compound_file", "sirel_wire", "ethernet_cell", "records_in"})
        fs::create_directories(root / target);
    const Records records;
    RecordStreams(root / "record_stream", records);
    Configuration(root / "compound_file" / "serial.hsq", records, false);
    Configuration(root / "compound_file" / "ethernet.hsq", records, true);
    WireMessages(root / "sirel_wire");
    // These two serve only the read seeds; the record streams and configuration files use the
    // analog item alone.
    RecordPtr discrete, counter;
    Check(BuildIOPointRecord(discrete.put(), 1, 2, FALSE, VT_BOOL, VT_BOOL, 100.0, 4, 1.0, 0.0, 0, 0, "000F", "Tank",
                             "") == 0,
          "discrete item record");
    Check(BuildIOPointRecord(counter.put(), 1, 2, FALSE, VT_I4, VT_I4, 100.0, 1, 65535.0, 0.0, 0, 4, "0001", "Tank",
                             "") == 0,
          "counter item record");
    // Each item is paired with reply text in the form for its type: four signed decimals of seven
    // characters for VT_R4, and four digits for VT_BOOL and VT_I4.
    RecordsIn(root / "records_in",
              {{records.item.get(), "+05.000+10.000-01.500+00.000"}, {discrete.get(), "000A"}, {counter.get(), "1234"}});
    return g_failed ? 1 : 0;
}
