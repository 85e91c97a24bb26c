// The configuration file store: files written the way the program writes
// them, checked with an independent reader, and the store's failure paths.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <common/datastore.h>
#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_stream.h>
#include <common/text_convert.h>

#include <platform/storage_test.h>

#include "memory_stream.h"
#include "olefile_lister.h"
#include "records/record_builders.h"
#include "../../support/scratch_dir.h"

namespace {

std::string Encode(SAFEARRAY *record)
{
    // Lets the tests compare two records by their stored bytes instead of element by element.
    MemoryStream stream;
    EXPECT_EQ(WriteRecordStream(&stream, record), 0u);
    return stream.Bytes();
}

std::vector<std::string> Names(SAFEARRAY *list)
{
    std::vector<std::string> names;
    // Reads the array's data directly, so the list must be a one-dimensional array of BSTR. The
    // order of the names is kept.
    const auto *cells = static_cast<const BSTR *>(list->pvData);
    for (ULONG i = 0; i < list->rgsabound[0].cElements; ++i) {
        std::string name;
        EXPECT_EQ(ToNarrow(WideBstrText(cells[i]), &name), S_OK);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> ListOf(CDataStore &store, IStorage *parent, DWORD type)
{
    // A null parent means the root of the file. The type chooses between child storages and
    // streams.
    RecordPtr list;
    EXPECT_EQ(store.ListNames(parent, list.put(), type), S_OK);
    return list ? Names(list.get()) : std::vector<std::string>{};
}

// One sample record for each level of the tree. The constructor uses EXPECT because ASSERT returns
// from its function and cannot be used in a constructor.
struct Records {
    RecordPtr resource, device, item;
    Records()
    {
        EXPECT_EQ(BuildSerialCommRecord(resource.put(), 1, 1000, "RS232/485", 0, "COM1", "9600"), 0u);
        EXPECT_EQ(BuildDeviceRecord(device.put(), 1, 0x5300, TRUE, 100.0, 100, 1, 0, 5000, 1, 0, "1", "VX-5300",
                                    "COM1", "", "", "?", "", ""),
                  0u);
        EXPECT_EQ(BuildIOPointRecord(item.put(), 1, 2, FALSE, VT_R4, VT_R4, 1000.0, 1, 10.0, 0.0, 32, 2, "0001",
                                     "Tank \xe9", "V"),
                  0u);
    }
};

// The program's save: "HSQ" replaced whole, records below "Varnex" only.
void WriteConfiguration(const std::string &path, const Records &r)
{
    CDataStore store;
    // A fatal failure leaves only this helper; the calling test goes on. The result of the next
    // call is ignored because a new file has no "HSQ" yet.
    ASSERT_EQ(store.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), S_OK);
    (void)store.DestroyElement("HSQ");
    {
        // Each storage is the parent of the next one. The inner block releases them all before the
        // store is closed.
        StgRef<IStorage> heading, server, resource, device, item;
        // A null record creates the storage without an "att" stream, which is why the first two
        // levels have none in the listing.
        ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, &heading), S_OK);
        ASSERT_EQ(store.WriteRecord(heading.get(), "Varnex", nullptr, &server), S_OK);
        ASSERT_EQ(store.WriteRecord(server.get(), "COM1", r.resource.get(), &resource), S_OK);
        ASSERT_EQ(store.WriteRecord(resource.get(), "Tank \xe9", r.device.get(), &device), S_OK);
        ASSERT_EQ(store.WriteRecord(device.get(), "Level", r.item.get(), &item), S_OK);
    }
    ASSERT_EQ(store.Close(), S_OK);
}

// The 69 bytes of the serial record {1, 1000, "RS232/485", 0, 8, 0, 0, "COM1", "9600"}.
const char *const kSerialHex = "02000100"
                               "0300e8030000"
                               "080009000000" "52533233322f343835"
                               "030000000000" "030008000000" "030000000000" "030000000000"
                               "080004000000" "434f4d31"
                               "080004000000" "39363030";

// Each test gets its own folder, so files of the same name cannot meet and nothing is left behind.
class Store : public ::testing::Test {
protected:
    ScratchDir dir;
};

} // namespace

TEST_F(Store, ConfigurationIsReadTheSameByAnIndependentReaderAndByUs)
{
    const std::string file = dir.Path("plant.hsq");
    Records r;
    WriteConfiguration(file, r);
    // Saving again replaces the tree rather than adding to it.
    WriteConfiguration(file, r);

    std::string listing;
    const int status = ListWithOlefile(dir.Dir(), file, &listing);
    // These two results mean that the reader could not run. Skipping leaves the test at once, so
    // the read-back below is not done either.
    if (status == -1 || status == 77)
        GTEST_SKIP() << "/usr/bin/python3 with olefile is missing: the independent check did not run";
    ASSERT_EQ(status, 0) << listing;
    EXPECT_EQ(listing, "HSQ storage\n"
                       "HSQ/Varnex storage\n"
                       "HSQ/Varnex/COM1 storage\n"
                       "HSQ/Varnex/COM1/Tank \\u00e9 storage\n"
                       "HSQ/Varnex/COM1/Tank \\u00e9/Level storage\n"
                       "HSQ/Varnex/COM1/Tank \\u00e9/Level/att stream " +
                           Hex(Encode(r.item.get())) +
                           "\n"
                           "HSQ/Varnex/COM1/Tank \\u00e9/att stream " +
                           Hex(Encode(r.device.get())) +
                           "\n"
                           "HSQ/Varnex/COM1/att stream " +
                           kSerialHex + "\n");

    CServerDataStore reader;
    ASSERT_EQ(reader.Open(file.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting), S_OK);
    StgRef<IStorage> heading, server, resource, device;
    // With no record asked for, the call just opens the storage.
    ASSERT_EQ(reader.ReadRecord(nullptr, "HSQ", nullptr, &heading), S_OK);
    ASSERT_EQ(reader.ReadRecord(heading.get(), "Varnex", nullptr, &server), S_OK);
    // Child storages and the streams beside them are listed separately; "Varnex" has one child and
    // no stream.
    EXPECT_EQ(ListOf(reader, server.get(), STGTY_STORAGE), std::vector<std::string>{"COM1"});
    EXPECT_EQ(ListOf(reader, server.get(), STGTY_STREAM), std::vector<std::string>{});
    RecordPtr record;
    ASSERT_EQ(reader.ReadRecord(server.get(), "COM1", record.put(), &resource), S_OK);
    EXPECT_EQ(Encode(record.get()), Encode(r.resource.get()));
    EXPECT_EQ(ListOf(reader, resource.get(), STGTY_STORAGE), std::vector<std::string>{"Tank \xe9"});
    // The same holder is used again for each level, and each read replaces the record in it.
    ASSERT_EQ(reader.ReadRecord(resource.get(), "Tank \xe9", record.put(), &device), S_OK);
    // As many elements as values were given to BuildDeviceRecord.
    EXPECT_EQ(CRecordReader(record.get()).Count(), 18);
    ASSERT_EQ(reader.ReadRecord(device.get(), "Level", record.put(), nullptr), S_OK);
    // Index 7 is the place in the stored record, not in the argument list of the builder, where
    // "0001" is the twelfth value.
    EXPECT_EQ(CRecordReader(record.get()).Text(7), "0001");
    // A reader cannot write.
    EXPECT_NE(reader.WriteRecord(device.get(), "More", nullptr, nullptr), S_OK);
}

TEST_F(Store, NamesTooLongAreRefusedNotCut)
{
    const std::string file = dir.Path("names.hsq");
    CDataStore store;
    ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    // 31 characters is the limit: a compound file name has room for 32, terminator included.
    const std::string longest(31, 'n');
    const std::string tooLong(32, 'n');
    StgRef<IStorage> child;
    EXPECT_NE(store.WriteRecord(nullptr, tooLong.c_str(), nullptr, &child), S_OK);
    EXPECT_FALSE(child);
    // The empty list shows that no storage was created under a shortened name.
    EXPECT_EQ(ListOf(store, nullptr, STGTY_STORAGE), std::vector<std::string>{});
    EXPECT_EQ(store.WriteRecord(nullptr, longest.c_str(), nullptr, &child), S_OK);
    EXPECT_NE(store.WriteRecord(nullptr, "a/b", nullptr, nullptr), S_OK);
    // The child is released before the store is closed, as in the other tests.
    child.reset();
    // One name only, so the refused "a/b" left nothing behind either.
    EXPECT_EQ(ListOf(store, nullptr, STGTY_STORAGE), std::vector<std::string>{longest});
    EXPECT_EQ(store.Close(), S_OK);
}

TEST_F(Store, ListingComesInBatchesInTheFileOrder)
{
    const std::string file = dir.Path("list.hsq");
    CDataStore store;
    ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    std::vector<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        char name[16];
        // Zero-padded names of equal length sort in the order of their numbers, so the expected
        // list can be built while writing.
        std::snprintf(name, sizeof name, "s%03d", i);
        ASSERT_EQ(store.WriteRecord(nullptr, name, nullptr, nullptr), S_OK);
        expected.push_back(name);
    }
    StgRef<IStorage> mixed;
    ASSERT_EQ(store.WriteRecord(nullptr, "mixed", nullptr, &mixed), S_OK);
    RecordPtr record;
    ASSERT_EQ(BuildSerialCommRecord(record.put(), 1, 1000, "RS232/485", 0, "COM1", "9600"), 0u);
    for (const char *name : {"a10", "B2", "C"})
        ASSERT_EQ(store.WriteRecord(mixed.get(), name, nullptr, nullptr), S_OK);
    // "B2" exists already and is opened again, not replaced. The last argument names the stream in
    // place of the usual "att".
    ASSERT_EQ(store.WriteRecord(mixed.get(), "B2", record.get(), nullptr, "data"), S_OK);
    ASSERT_EQ(store.WriteRecord(mixed.get(), "x", record.get(), nullptr), S_OK);

    expected.push_back("mixed"); // longer names come after shorter ones
    EXPECT_EQ(ListOf(store, nullptr, STGTY_STORAGE), expected);
    // Shorter names come first, and names of equal length are ordered without regard to case. So
    // "C", "x", "B2" and "a10" differ from the order of creation, a10, B2, C, x.
    EXPECT_EQ(ListOf(store, mixed.get(), STGTY_STORAGE), (std::vector<std::string>{"C", "x", "B2", "a10"}));
    StgRef<IStorage> b2;
    ASSERT_EQ(store.ReadRecord(mixed.get(), "B2", nullptr, &b2), S_OK);
    EXPECT_EQ(ListOf(store, b2.get(), STGTY_STREAM), std::vector<std::string>{"data"});
    EXPECT_EQ(ListOf(store, b2.get(), STGTY_STORAGE), std::vector<std::string>{});
}

TEST_F(Store, ReadRecordFailures)
{
    const std::string file = dir.Path("read.hsq");
    CDataStore store;
    RecordPtr record;
    StgRef<IStorage> out;
    // Result 1 is the store's own failure, here because no file is open; bad arguments give a
    // storage code instead.
    EXPECT_EQ(store.ReadRecord(nullptr, "HSQ", record.put(), &out), 1); // nothing open
    ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), S_OK);
    // A storage without a record stream, for the half-successful read below.
    ASSERT_EQ(store.WriteRecord(nullptr, "bare", nullptr, nullptr), S_OK);
    StgRef<IStorage> damaged;
    ASSERT_EQ(store.WriteRecord(nullptr, "damaged", nullptr, &damaged), S_OK);
    {
        StgRef<IStream> att;
        ASSERT_EQ(CreateChildStream(damaged.get(), "att", CDataStore::kReadWriteMode, &att), S_OK);
        // A VT_DATE entry of two type bytes and eight value bytes. The record writer would leave
        // it out, so it is written by hand to get a stream that does not decode.
        const char dateEntry[] = {0x07, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(att->Write(dateEntry, sizeof dateEntry, nullptr), S_OK);
    }

    EXPECT_EQ(store.ReadRecord(nullptr, nullptr, record.put(), &out), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(store.ReadRecord(nullptr, "bare", record.put(), &out, nullptr), STG_E_INVALIDPARAMETER);
    // A missing storage leaves the output empty, unlike the storage without a record further down.
    EXPECT_EQ(store.ReadRecord(nullptr, "missing", record.put(), &out), 1);
    EXPECT_FALSE(out);
    // The storage opens but has no record stream: *out stays set.
    EXPECT_EQ(store.ReadRecord(nullptr, "bare", record.put(), &out), 1);
    EXPECT_TRUE(out);
    EXPECT_FALSE(record);
    // The same storage reads without error once no record is asked for, because the stream is then
    // not needed.
    EXPECT_EQ(store.ReadRecord(nullptr, "bare", nullptr, &out), S_OK);
    EXPECT_EQ(store.ReadRecord(nullptr, "damaged", record.put(), &out), 1);
    // A record that fails to decode is not handed out in part.
    EXPECT_FALSE(record);
}

TEST_F(Store, OpenKindsAndStates)
{
    const std::string file = dir.Path("kinds.hsq");
    CDataStore store;
    EXPECT_EQ(store.Close(), 1);
    EXPECT_EQ(store.Open(nullptr, 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), STG_E_INVALIDPARAMETER);
    // Opening an existing file never creates one, and the failure leaves the store closed, so the
    // same object can be used for the next open.
    EXPECT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenExisting), STG_E_FILENOTFOUND);
    EXPECT_FALSE(store.IsOpen());
    ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    // An open store refuses a second open with 1 and keeps the file it has, as the write after it
    // shows.
    EXPECT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), 1);
    ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, nullptr), S_OK);
    ASSERT_EQ(store.Close(), S_OK);
    // Taken after Close, when the file on disk is complete.
    const std::string saved = FileBytes(file);

    // Creating never replaces a file.
    EXPECT_NE(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    EXPECT_EQ(FileBytes(file), saved);
    ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), S_OK);
    EXPECT_EQ(ListOf(store, nullptr, STGTY_STORAGE), std::vector<std::string>{"HSQ"});
    EXPECT_EQ(store.DestroyElement("HSQ"), S_OK);
    // The second attempt finds nothing to remove, which differs from the 1 returned below when the
    // store is closed.
    EXPECT_EQ(store.DestroyElement("HSQ"), STG_E_FILENOTFOUND);
    EXPECT_EQ(store.Close(), S_OK);
    EXPECT_EQ(store.DestroyElement("HSQ"), 1);
}

TEST_F(Store, SecondOpenOfTheSameFileConflicts)
{
    const std::string file = dir.Path("shared.hsq");
    CDataStore program;
    ASSERT_EQ(program.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), S_OK);
    CServerDataStore server;
    // The writing store holds the file until it is closed, and a reader is refused just as a
    // second writer would be kept out of a half-made change.
    EXPECT_EQ(server.Open(file.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting), STG_E_SHAREVIOLATION);
    EXPECT_FALSE(server.IsOpen());
    ASSERT_EQ(program.Close(), S_OK);
    // The same reader object succeeds once the other store has closed the file.
    EXPECT_EQ(server.Open(file.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting), S_OK);
}

TEST_F(Store, FailedSaveKeepsTheOldFile)
{
    const std::string file = dir.Path("keep.hsq");
    Records r;
    WriteConfiguration(file, r);
    const std::string before = FileBytes(file);
    {
        CDataStore store;
        ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), S_OK);
        // Removing and rewriting "HSQ" both succeed, yet the file must not change before Close:
        // the changes are pending and the save happens there.
        ASSERT_EQ(store.DestroyElement("HSQ"), S_OK);
        ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, nullptr), S_OK);
        // Makes the save inside Close fail as on a full disk, which Close must report as
        // STG_E_MEDIUMFULL.
        VxStorageTestFailNextSave(ENOSPC);
        EXPECT_EQ(store.Close(), STG_E_MEDIUMFULL);
    }
    // Compared after the store has gone out of scope, so its destructor must not have touched the
    // file either.
    EXPECT_EQ(FileBytes(file), before);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir.Dir()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.hsq"}); // no temporary file stays
}

TEST_F(Store, ReadOnlyFileOpensForReading)
{
    const std::string file = dir.Path("locked.hsq");
    Records r;
    WriteConfiguration(file, r);
    // Write permission is taken away only after the file has been written.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    CDataStore writer;
    EXPECT_EQ(writer.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenExisting), STG_E_ACCESSDENIED);
    CServerDataStore reader;
    ASSERT_EQ(reader.Open(file.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting), S_OK);
    // Children have to be opened in the mode of the file; asking for write access below a
    // read-only root would fail.
    EXPECT_EQ(reader.ChildMode(), CDataStore::kReadMode);
    StgRef<IStorage> heading;
    EXPECT_EQ(reader.ReadRecord(nullptr, "HSQ", nullptr, &heading), S_OK);
    heading.reset();
    EXPECT_EQ(reader.Close(), S_OK);
}

TEST(StoreHelpers, DestroyRecordHandlesEveryShape)
{
    EXPECT_EQ(DestroyRecord(nullptr), S_OK);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    SAFEARRAY *square = SafeArrayCreate(VT_VARIANT, 2, bounds);
    // A record has one dimension. An array with two is refused with 1 and stays with the caller,
    // who must still free it.
    EXPECT_EQ(DestroyRecord(square), 1);
    EXPECT_EQ(SafeArrayDestroy(square), S_OK); // it was left alone

    SAFEARRAY *names = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG i = 0;
    BSTR text = SysAllocString(u"name");
    ASSERT_EQ(SafeArrayPutElement(names, &i, text), S_OK);
    // The array holds its own copy of the string, so this one is freed here and the other by
    // DestroyRecord.
    SysFreeString(text);
    EXPECT_EQ(DestroyRecord(names), S_OK);

    RecordPtr record;
    ASSERT_EQ(BuildSerialCommRecord(record.put(), 1, 1000, "RS232/485", 0, "COM1", "9600"), 0u);
    // release gives up ownership first; otherwise the holder would free the array a second time at
    // the end of the scope.
    EXPECT_EQ(DestroyRecord(record.release()), S_OK);
}

TEST(StoreHelpers, TextConversionIsLatin1)
{
    const std::string latin("Tank \xe9\xff", 7);
    // In Latin-1 each byte has the same number as its character, so 0xE9 becomes U+00E9 and 0xFF
    // becomes U+00FF, and the way back loses nothing.
    const std::u16string wide = ToWide(latin);
    EXPECT_EQ(wide, u"Tank \u00e9\u00ff");
    std::string back;
    EXPECT_EQ(ToNarrow(wide, &back), S_OK);
    EXPECT_EQ(back, latin);
    // The euro sign has no Latin-1 byte. The whole conversion fails and the output is emptied,
    // leaving neither "Euro " nor the text from the call before.
    EXPECT_EQ(ToNarrow(u"Euro \u20ac", &back), kNoUnicodeTranslation);
    EXPECT_EQ(back, "");
}

TEST_F(Store, OpenOrCreateMakesAnEmptyFileAnew)
{
    // What a save killed right after creating its file leaves behind.
    const std::string file = dir.Path("killed.hsq");
    // Creates a file of zero bytes, which is not yet a valid storage file.
    std::ofstream(file).close();
    CDataStore store;
    ASSERT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate), S_OK);
    ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, nullptr), S_OK);
    ASSERT_EQ(store.Close(), S_OK);
    // Opening as an existing file succeeds now, which shows that the save left a complete storage
    // file in place of the empty one.
    EXPECT_EQ(store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenExisting), S_OK);
    EXPECT_EQ(store.Close(), S_OK);
}
