// Starting the server from a configuration file, through the exports of the
// test library and its fake product (resource records of type "Fake").
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include <common/datastore.h>

#include "../api/server_lib.h"
#include "../../support/scratch_dir.h"

namespace {

// A stream "att" holding a VT_DATE entry: no record can be read from it.
void PutUnreadableRecord(IStorage *storage)
{
    StgRef<IStream> att;
    ASSERT_EQ(CreateChildStream(storage, "att", CDataStore::kReadWriteMode, &att), S_OK);
    const char dateEntry[] = {0x02, 0x00, 0x01, 0x00, 0x07, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(att->Write(dateEntry, sizeof dateEntry, nullptr), S_OK);
}

class ConfigFile {
public:
    explicit ConfigFile(const std::string &path)
    {
        EXPECT_EQ(m_store.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    }
    ~ConfigFile() { EXPECT_EQ(m_store.Close(), S_OK); }

    // Opens or creates the storage below parent (NULL: the root), writing the
    // record into its "att" when one is given.
    StgRef<IStorage> Add(IStorage *parent, const char *name, Record *record = nullptr)
    {
        StgRef<IStorage> storage;
        EXPECT_EQ(m_store.WriteRecord(parent, name, record ? record->Get() : nullptr, &storage), S_OK) << name;
        return storage;
    }
    // "HSQ" and "Varnex".
    StgRef<IStorage> Server()
    {
        StgRef<IStorage> heading = Add(nullptr, "HSQ");
        return Add(heading.get(), "Varnex");
    }

private:
    CDataStore m_store;
};

// resources B2 and A10 start; "broken" (unreadable record) and "Nope"
// (a record no factory knows) do not, nor anything below them; below B2 the
// device "bad" (unreadable record) and "noatt" (no record) are missing.
void WritePlant(const std::string &path)
{
    ConfigFile file(path);
    StgRef<IStorage> server = file.Server();
    Record fake = FakeCommRecord();
    Record device = FakeDeviceRecord();
    Record item1 = FakeItemRecord("b2.i1");
    Record item2 = FakeItemRecord("b2.i2");
    Record item = FakeItemRecord("a10.i");
    Record other;
    other.I2(1).I4(1000).Text("Other");
    {
        StgRef<IStorage> b2 = file.Add(server.get(), "B2", &fake);
        StgRef<IStorage> d1 = file.Add(b2.get(), "d1", &device);
        file.Add(d1.get(), "i1", &item1);
        file.Add(d1.get(), "i2", &item2);
        StgRef<IStorage> bad = file.Add(b2.get(), "bad");
        PutUnreadableRecord(bad.get());
        file.Add(bad.get(), "x", &item1);
        StgRef<IStorage> noatt = file.Add(b2.get(), "noatt");
        file.Add(noatt.get(), "y", &item1);
    }
    {
        StgRef<IStorage> broken = file.Add(server.get(), "broken");
        PutUnreadableRecord(broken.get());
        StgRef<IStorage> d = file.Add(broken.get(), "d", &device);
        file.Add(d.get(), "i", &item1);
    }
    {
        StgRef<IStorage> nope = file.Add(server.get(), "Nope", &other);
        StgRef<IStorage> d = file.Add(nope.get(), "d", &device);
        file.Add(d.get(), "i", &item1);
    }
    {
        StgRef<IStorage> a10 = file.Add(server.get(), "A10", &fake);
        StgRef<IStorage> d = file.Add(a10.get(), "d", &device);
        file.Add(d.get(), "i", &item);
    }
}

HSHandle HandleOf(ServerLib &s, const char *comm, const char *device = nullptr, const char *item = nullptr)
{
    HSHandle h = 0;
    return s.GetHandle(comm, device, item, &h) == 0 ? h : 0;
}

void ExpectPlantRunning(ServerLib &s)
{
    const HSHandle b2 = HandleOf(s, "B2"), d1 = HandleOf(s, "B2", "d1");
    const HSHandle i1 = HandleOf(s, "B2", "d1", "i1"), i2 = HandleOf(s, "B2", "d1", "i2");
    const HSHandle a10 = HandleOf(s, "A10"), d = HandleOf(s, "A10", "d"), i = HandleOf(s, "A10", "d", "i");
    for (HSHandle h : {b2, d1, i1, i2, a10, d, i})
        EXPECT_NE(h, 0u);
    // Made depth first in the store's order: shorter names first.
    EXPECT_LT(b2, d1);
    EXPECT_LT(d1, i1);
    EXPECT_LT(i1, i2);
    EXPECT_LT(i2, a10);
    EXPECT_LT(a10, d);
    EXPECT_LT(d, i);

    EXPECT_EQ(HandleOf(s, "broken"), 0u);
    EXPECT_EQ(HandleOf(s, "Nope"), 0u);
    EXPECT_EQ(HandleOf(s, "B2", "bad"), 0u);
    EXPECT_EQ(HandleOf(s, "B2", "noatt"), 0u);

    // The items read through their resource's worker.
    const WORD value = 0x1234;
    s.FakeSetValue("a10.i", &value, sizeof value);
    WORD got = 0;
    EXPECT_EQ(s.Read(i, &got, sizeof got, nullptr), 0u);
    EXPECT_EQ(got, value);
}

class InitFromFile : public ::testing::Test {
protected:
    ServerLib &s = FakeServer();
    ScratchDir dir;
};

} // namespace

TEST_F(InitFromFile, ReadableObjectsStartAndTheRestIsSkipped)
{
    const std::string path = dir.Path("plant.hsq");
    WritePlant(path);
    ASSERT_EQ(s.InitializeHSIOServer(path.c_str()), 0u);
    ExpectPlantRunning(s);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);

    // The server let go of the file, and starts again from it.
    CServerDataStore other;
    EXPECT_EQ(other.Open(path.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting), S_OK);
    EXPECT_EQ(other.Close(), S_OK);
    ASSERT_EQ(s.InitializeHSIOServer(path.c_str()), 0u);
    ExpectPlantRunning(s);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

// The storage layer refuses to open a file without write permission for
// writing, whoever asks (root included), so this also shows that the server
// opens the file for reading only.
TEST_F(InitFromFile, ReadOnlyFileStarts)
{
    const std::string path = dir.Path("locked.hsq");
    WritePlant(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    CDataStore writer;
    ASSERT_EQ(writer.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenExisting),
              STG_E_ACCESSDENIED);
    const std::string before = FileBytes(path);

    ASSERT_EQ(s.InitializeHSIOServer(path.c_str()), 0u);
    ExpectPlantRunning(s);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(InitFromFile, FilesThatCannotServeLeaveTheServerStopped)
{
    const std::string noHeading = dir.Path("no-heading.hsq");
    {
        ConfigFile file(noHeading);
        file.Add(nullptr, "Other");
    }
    const std::string noServer = dir.Path("no-server.hsq");
    {
        ConfigFile file(noServer);
        StgRef<IStorage> heading = file.Add(nullptr, "HSQ");
        file.Add(heading.get(), "Another");
    }
    const std::string notCompound = dir.Path("text.hsq");
    std::ofstream(notCompound) << "not a compound file";
    const std::string held = dir.Path("held.hsq");
    WritePlant(held);
    CDataStore holder;
    ASSERT_EQ(holder.Open(held.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenExisting), S_OK);

    for (const std::string &path : {dir.Path("missing.hsq"), noHeading, noServer, notCompound, held}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(s.InitializeHSIOServer(path.c_str()), 32800u);
        EXPECT_EQ(s.TerminateHSIOServer(), 32808u); // still not initialised
    }
    EXPECT_EQ(HandleOf(s, "B2"), 0u);
    ASSERT_EQ(holder.Close(), S_OK);
    ASSERT_EQ(s.InitializeHSIOServer(held.c_str()), 0u);
    EXPECT_NE(HandleOf(s, "B2"), 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}
