// Compound-file storage: files we write are checked with an independent
// reader (python3-olefile), the rest through the interfaces.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/oleauto.h"
#include "platform/storage.h"
#include "platform/storage_test.h"
#include "olefile_lister.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // the store's 0x12
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;     // the plug-in's 0x10

// Googletest builds a new fixture object for each test, so every test starts with its own scratch_
// member.
class StorageTest : public ::testing::Test {
protected:
    std::string Path(const std::string &name) const { return scratch_.Path(name); }

    // Lists the scratch folder so that a test can notice a stray temporary file. The names are
    // sorted because directory_iterator gives no fixed order.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(scratch_.Dir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDir scratch_{"storage"};
};

void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // when the helper returns. An existing file is truncated first.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Uses EXPECT rather than ASSERT because a function that returns a value cannot use ASSERT. After
// a failure the caller goes on with whatever root holds, possibly nothing.
StgRef<IStorage> CreateFile(const std::string &path, DWORD mode = kRW)
{
    StgRef<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(path, mode, 0, root.put()), S_OK);
    return root;
}

StgRef<IStorage> OpenFile(const std::string &path, DWORD mode = kRW)
{
    StgRef<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, nullptr, mode, nullptr, 0, root.put()), S_OK);
    return root;
}

// Passes no STGM_CREATE, so a name that is already taken shows up as a failure instead of
// replacing the element. Callers may drop the result: the element stays in its parent after the
// reference is gone.
StgRef<IStorage> NewStorage(IStorage *parent, const OLECHAR *name)
{
    StgRef<IStorage> child;
    EXPECT_EQ(parent->CreateStorage(name, kRW, 0, 0, child.put()), S_OK);
    return child;
}

StgRef<IStorage> OpenChild(IStorage *parent, const OLECHAR *name, DWORD mode = kRW)
{
    StgRef<IStorage> child;
    EXPECT_EQ(parent->OpenStorage(name, nullptr, mode, nullptr, 0, child.put()), S_OK);
    return child;
}

// STGM_CREATE lets a test call this again on the same name to replace the content. A failing
// ASSERT leaves this helper only; the calling test carries on.
void PutStream(IStorage *parent, const OLECHAR *name, const std::string &bytes)
{
    StgRef<IStream> stream;
    ASSERT_EQ(parent->CreateStream(name, kRW | STGM_CREATE, 0, 0, stream.put()), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
}

// Reads with a single call, so content above 65536 bytes would come back cut; the longest record
// here has 5000. Opening failures yield "<missing>", which no test expects as content. A short
// read still returns S_OK, and the count in got gives the real length.
std::string StreamBytes(IStorage *parent, const OLECHAR *name, DWORD mode = kRead)
{
    StgRef<IStream> stream;
    EXPECT_EQ(parent->OpenStream(name, nullptr, mode, 0, stream.put()), S_OK);
    if (!stream)
        return "<missing>";
    std::string out(1 << 16, '\0');
    ULONG got = 0;
    EXPECT_EQ(stream->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
    out.resize(got);
    return out;
}

// Holds its own copy of the name, so the string that STATSTG carries can be freed right after the
// element is stored. The defaulted comparison lets whole vectors be checked for content and order
// at once.
struct Element {
    std::u16string name;
    DWORD type;
    ULONGLONG size;
    bool operator==(const Element &) const = default;
};

void PrintTo(const Element &e, std::ostream *os)
{
    *os << '"';
    for (char16_t c : e.name) {
        if (c >= 0x20 && c < 0x7F)
            *os << static_cast<char>(c);
        else
            *os << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
    *os << "\" " << (e.type == STGTY_STORAGE ? "storage" : "stream") << ' ' << e.size;
}

std::vector<Element> Elements(IStorage *storage)
{
    StgRef<IEnumSTATSTG> en;
    EXPECT_EQ(storage->EnumElements(0, nullptr, 0, en.put()), S_OK);
    std::vector<Element> out;
    if (!en)
        return out;
    STATSTG batch[100];
    ULONG got = 0;
    HRESULT hr;
    // S_OK means a full batch of 100, and S_FALSE the last, shorter one, whose elements are still
    // collected before the loop ends. With exactly 100 elements a second call would return S_FALSE
    // and none. An error code ends the loop too, and the check after it tells the two apart.
    do {
        hr = en->Next(100, batch, &got);
        for (ULONG i = 0; i < got; ++i) {
            out.push_back({batch[i].pwcsName, batch[i].type, batch[i].cbSize});
            // The caller owns each returned name and has to free it with the COM allocator. This
            // must come after push_back, which copies the characters.
            CoTaskMemFree(batch[i].pwcsName);
        }
    } while (hr == S_OK);
    EXPECT_EQ(hr, S_FALSE);
    return out;
}

// The configuration file's shape: root, "HSQ", "Varnex", a communication
// resource, a device and an item, with "att" streams below "Varnex" only.
// The item's record is long enough to leave the small-stream area.
const std::string kResourceRecord("\x02\x00\x01\x00\x08\x00\x04\x00\x00\x00" "COM1", 14);
// Both records contain zero bytes, so their lengths are given: 10 + 4 = 14 above and 8 here. The
// literal above is split before "COM1" because C is a hex digit and would otherwise be read as
// part of the last \x escape.
const std::string kDeviceRecord("\x03\x00\x05\x00\x00\x00\x01\xff", 8);
// 5000 bytes is above the 4096-byte limit under which compound files keep streams in the
// small-stream area. The pattern changes from byte to byte and wraps at 256: index 36 gives 255,
// index 37 gives 262, stored as 6.
std::string ItemRecord()
{
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST_F(StorageTest, TreeWrittenByUsIsReadTheSameByOlefileAndByUs)
{
    const std::string file = Path("config.hsq");
    {
        StgRef<IStorage> root = CreateFile(file);
        StgRef<IStorage> hsq = NewStorage(root.get(), u"HSQ");
        StgRef<IStorage> server = NewStorage(hsq.get(), u"Varnex");
        StgRef<IStorage> resource = NewStorage(server.get(), u"COM1");
        PutStream(resource.get(), u"att", kResourceRecord);
        StgRef<IStorage> device = NewStorage(resource.get(), u"Tank \u00e9");
        PutStream(device.get(), u"att", kDeviceRecord);
        StgRef<IStorage> item = NewStorage(device.get(), u"Level");
        PutStream(item.get(), u"att", ItemRecord());
        // Children first, then the root: its final Release saves the tree.
    }

    // The listing is in plain character order, where upper case precedes lower case, so "Level"
    // and "Tank" come before "att". The storage's own enumeration would put the shorter "att"
    // first.
    const std::string expected =
        "HSQ storage\n"
        "HSQ/Varnex storage\n"
        "HSQ/Varnex/COM1 storage\n"
        "HSQ/Varnex/COM1/Tank \\u00e9 storage\n"
        "HSQ/Varnex/COM1/Tank \\u00e9/Level storage\n"
        "HSQ/Varnex/COM1/Tank \\u00e9/Level/att stream " + Hex(ItemRecord()) + "\n"
        "HSQ/Varnex/COM1/Tank \\u00e9/att stream " + Hex(kDeviceRecord) + "\n"
        "HSQ/Varnex/COM1/att stream " + Hex(kResourceRecord) + "\n";

    StgRef<IStorage> root = OpenFile(file, kRead);
    StgRef<IStorage> hsq = OpenChild(root.get(), u"HSQ", kRead);
    StgRef<IStorage> server = OpenChild(hsq.get(), u"Varnex", kRead);
    StgRef<IStorage> resource = OpenChild(server.get(), u"COM1", kRead);
    StgRef<IStorage> device = OpenChild(resource.get(), u"Tank \u00e9", kRead);
    StgRef<IStorage> item = OpenChild(device.get(), u"Level", kRead);
    EXPECT_EQ(Elements(root.get()), (std::vector<Element>{{u"HSQ", STGTY_STORAGE, 0}}));
    EXPECT_EQ(Elements(hsq.get()), (std::vector<Element>{{u"Varnex", STGTY_STORAGE, 0}}));
    EXPECT_EQ(Elements(server.get()), (std::vector<Element>{{u"COM1", STGTY_STORAGE, 0}}));
    EXPECT_EQ(StreamBytes(resource.get(), u"att"), kResourceRecord);
    EXPECT_EQ(StreamBytes(device.get(), u"att"), kDeviceRecord);
    EXPECT_EQ(StreamBytes(item.get(), u"att"), ItemRecord());
    EXPECT_EQ(Elements(item.get()), (std::vector<Element>{{u"att", STGTY_STREAM, 5000}}));
    // Lets go of the file, children before parents, before another process is asked to read it.
    item.reset();
    device.reset();
    resource.reset();
    server.reset();
    hsq.reset();
    root.reset();

    // The checks through our own interfaces have already run by now, so a machine without Python
    // loses just the comparison with olefile. A failure recorded earlier still fails the test.
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "/usr/bin/python3 is missing: the independent check with olefile did not run";
    std::string listing;
    int status = ListWithOlefile(scratch_.Dir(), file, &listing);
    // 77 is how the lister reports the missing module. Any other non-zero status is a real
    // failure, and the listing is then printed as the explanation.
    if (status == 77)
        GTEST_SKIP() << "python3-olefile is not installed: the independent check did not run";
    ASSERT_EQ(status, 0) << listing;
    EXPECT_EQ(listing, expected);
}

TEST_F(StorageTest, EnumerationComesInCompoundFileOrderAndEndsWithSFalse)
{
    const std::string file = Path("order.hsq");
    // Runs twice, on the tree in memory and on the one read back from disk, so both must give the
    // same order. It returns void, which ASSERT needs, and a failed ASSERT leaves only this
    // lambda.
    auto check = [](IStorage *storage) {
        StgRef<IEnumSTATSTG> en;
        ASSERT_EQ(storage->EnumElements(0, nullptr, 0, en.put()), S_OK);
        STATSTG batch[2];
        ULONG got = 99;
        std::vector<Element> seen;
        std::vector<HRESULT> results;
        // Five elements in batches of two arrive as 2, 2, 1 and 0. The third call already returns
        // S_FALSE although it delivers one element, and a further call at the end repeats S_FALSE.
        for (int i = 0; i < 4; ++i) {
            results.push_back(en->Next(2, batch, &got));
            for (ULONG k = 0; k < got; ++k) {
                seen.push_back({batch[k].pwcsName, batch[k].type, batch[k].cbSize});
                CoTaskMemFree(batch[k].pwcsName);
            }
            if (i >= 2) {
                EXPECT_EQ(got, i == 2 ? 1u : 0u);
            }
        }
        EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_FALSE, S_FALSE}));
        // By length first, then by upper case: "aa" before "Bb".
        EXPECT_EQ(seen, (std::vector<Element>{{u"A", STGTY_STORAGE, 0},
                                              {u"b", STGTY_STREAM, 3},
                                              {u"aa", STGTY_STREAM, 1},
                                              {u"Bb", STGTY_STORAGE, 0},
                                              {u"ccc", STGTY_STREAM, 0}}));

        ASSERT_EQ(en->Reset(), S_OK);
        // Skipping four of the five elements leaves "ccc" next. Once that is read nothing remains,
        // so skipping one more reports S_FALSE.
        EXPECT_EQ(en->Skip(4), S_OK);
        STATSTG one{};
        ASSERT_EQ(en->Next(1, &one, nullptr), S_OK);  // fetched may be NULL for one
        EXPECT_EQ(std::u16string(one.pwcsName), u"ccc");
        CoTaskMemFree(one.pwcsName);
        EXPECT_EQ(en->Skip(1), S_FALSE);
        // Without a count the caller could not tell how many entries were filled, so a null
        // pointer is refused for a request above one.
        EXPECT_EQ(en->Next(2, batch, nullptr), STG_E_INVALIDPOINTER);
    };
    {
        StgRef<IStorage> root = CreateFile(file);
        // The elements are created in an order that differs from the sorted one, so an enumeration
        // in order of creation would fail. "aa" and "Bb" also tell folded from raw comparison: by
        // raw code units "Bb" would come first.
        PutStream(root.get(), u"ccc", "");
        NewStorage(root.get(), u"Bb");
        PutStream(root.get(), u"b", "xyz");
        PutStream(root.get(), u"aa", "1");
        NewStorage(root.get(), u"A");
        check(root.get());
        // Close saves and releases the file, which is opened exclusively and has to be free for
        // the second open. It also returns the result of the save, which a plain Release could not
        // be checked for here.
        ASSERT_EQ(root->Close(), S_OK);
    }
    StgRef<IStorage> root = OpenFile(file, kRead);
    check(root.get());  // the order read back from the file
}

TEST_F(StorageTest, InvalidNamesAreRefusedNeverCut)
{
    StgRef<IStorage> root = CreateFile(Path("names.hsq"));
    // A directory entry has room for 32 UTF-16 units including the terminator, so 31 is the
    // longest name and 32 the first one refused.
    const std::u16string max31(31, u'n');
    const std::u16string long32(32, u'n');
    const struct {
        std::u16string name;
        HRESULT expected;
    } cases[] = {
        {max31, S_OK},
        {long32, STG_E_INVALIDNAME},
        {u"COM1:", STG_E_INVALIDNAME},
        {u"a!b", STG_E_INVALIDNAME},
        {u"a/b", STG_E_INVALIDNAME},
        {u"a\\b", STG_E_INVALIDNAME},
        {u"", STG_E_INVALIDNAME},
        {std::u16string(1, char16_t(0xD800)), STG_E_INVALIDNAME},  // unpaired surrogate
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        StgRef<IStream> stream;
        EXPECT_EQ(root->CreateStream(c.name.c_str(), kRW, 0, 0, stream.put()), c.expected);
        StgRef<IStorage> storage;
        // For the valid name the stream made just above is in the way, and STGM_CREATE replaces it
        // with a storage. That is why a single storage, and no stream, is left after the loop.
        EXPECT_EQ(root->CreateStorage(c.name.c_str(), kRW | STGM_CREATE, 0, 0, storage.put()), c.expected);
        // The out pointer must be set exactly when the call succeeds.
        EXPECT_EQ(!storage, FAILED(c.expected));
    }
    // Only the 31-unit storage exists; the 32-unit name reached nothing.
    EXPECT_EQ(Elements(root.get()), (std::vector<Element>{{max31, STGTY_STORAGE, 0}}));
    StgRef<IStorage> storage;
    // Lookups refuse the long name as well. If it were cut to 31 units it would match the existing
    // storage, and DestroyElement would remove the wrong element.
    EXPECT_EQ(root->OpenStorage(long32.c_str(), nullptr, kRW, nullptr, 0, storage.put()), STG_E_INVALIDNAME);
    EXPECT_EQ(root->DestroyElement(long32.c_str()), STG_E_INVALIDNAME);
    EXPECT_EQ(root->DestroyElement(max31.c_str()), S_OK);
}

TEST_F(StorageTest, NamesAreLookedUpCaseInsensitively)
{
    const std::string file = Path("case.hsq");
    {
        StgRef<IStorage> root = CreateFile(file);
        StgRef<IStorage> server = NewStorage(root.get(), u"Varnex");
        PutStream(server.get(), u"att", "rec");
        PutStream(root.get(), u"Tank \u00e9", "latin");

        StgRef<IStorage> again = OpenChild(root.get(), u"VARNEX");
        EXPECT_EQ(StreamBytes(again.get(), u"ATT"), "rec");
        // U+00C9 is the upper case of U+00E9, so folding has to reach beyond ASCII.
        EXPECT_EQ(StreamBytes(root.get(), u"TANK \u00c9"), "latin");

        StgRef<IStorage> dup;
        // A different spelling counts as the same name. Streams and storages share one set of
        // names, so the stream below collides with the storage too.
        EXPECT_EQ(root->CreateStorage(u"varnex", kRW, 0, 0, dup.put()), STG_E_FILEALREADYEXISTS);
        StgRef<IStream> dupStream;
        EXPECT_EQ(root->CreateStream(u"VarNex", kRW, 0, 0, dupStream.put()), STG_E_FILEALREADYEXISTS);

        StgRef<IStream> missing;
        EXPECT_EQ(root->OpenStream(u"Varnex", nullptr, kRW, 0, missing.put()), STG_E_FILENOTFOUND)
            << "a storage is not a stream";
        EXPECT_EQ(root->OpenStream(u"nothing", nullptr, kRW, 0, missing.put()), STG_E_FILENOTFOUND);
        EXPECT_EQ(root->DestroyElement(u"nothing"), STG_E_FILENOTFOUND);
        ASSERT_EQ(root->Close(), S_OK);
    }
    StgRef<IStorage> root = OpenFile(file);
    StgRef<IStorage> server = OpenChild(root.get(), u"vARNEX");
    StgRef<IStream> att;
    // Kept open on purpose, as is server: the replacement below has to end a stream two levels
    // under the root.
    ASSERT_EQ(server->OpenStream(u"Att", nullptr, kRW, 0, att.put()), S_OK);

    // STGM_CREATE replaces the element, taking the new spelling; what was
    // open on the old one is reverted.
    StgRef<IStorage> replaced;
    ASSERT_EQ(root->CreateStorage(u"VARNEX", kRW | STGM_CREATE, 0, 0, replaced.put()), S_OK);
    EXPECT_EQ(Elements(replaced.get()), std::vector<Element>{});
    char byte;
    EXPECT_EQ(att->Read(&byte, 1, nullptr), STG_E_REVERTED);
    // Both names have six units, so the order is decided by T before V. The element now carries
    // the spelling given at the replacement, not the "Varnex" it was created with.
    EXPECT_EQ(Elements(root.get()), (std::vector<Element>{{u"Tank \u00e9", STGTY_STREAM, 5},
                                                          {u"VARNEX", STGTY_STORAGE, 0}}));
}

TEST_F(StorageTest, SecondOpenIsASharingViolationAlsoAfterASaveAndInAnotherProcess)
{
    const std::string file = Path("shared.hsq");
    StgRef<IStorage> root = CreateFile(file);

    // Tries to open and to replace the held file from this process, then to open it from a forked
    // child. The label names the stage in failure messages.
    auto expectHeld = [&](const char *when) {
        SCOPED_TRACE(when);
        StgRef<IStorage> second;
        EXPECT_EQ(StgOpenStorage(file, nullptr, kRead, nullptr, 0, second.put()), STG_E_SHAREVIOLATION);
        EXPECT_FALSE(second);
        EXPECT_EQ(StgCreateDocfile(file, kRW | STGM_CREATE, 0, second.put()), STG_E_SHAREVIOLATION);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child reports through its exit code, 0 for the sharing violation and 1 for
            // anything else. It leaves with _exit so that no destructors or exit handlers run on
            // its copies of the parent's objects, root among them.
            IStorage *other = nullptr;
            HRESULT hr = StgOpenStorage(file, nullptr, kRead, nullptr, 0, &other);
            _exit(hr == STG_E_SHAREVIOLATION ? 0 : 1);
        }
        int status = 0;
        // Waiting reaps the child and ensures its attempt is over before the test changes the file
        // again.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the file";
    };
    expectHeld("after create");
    // A save puts a new file in place; the lock must hold on that one.
    PutStream(root.get(), u"att", "data");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    expectHeld("after a save");

    // Close gives up the lock although the root reference still exists, so the open below must
    // succeed.
    ASSERT_EQ(root->Close(), S_OK);
    StgRef<IStorage> reopened = OpenFile(file, kRead);
    EXPECT_EQ(StreamBytes(reopened.get(), u"att"), "data");
}

TEST_F(StorageTest, FailedSaveLeavesTheOldFileAndIsReported)
{
    const std::string file = Path("keep.hsq");
    {
        StgRef<IStorage> root = CreateFile(file);
        PutStream(root.get(), u"one", "1");
        ASSERT_EQ(root->Close(), S_OK);
    }
    // Compared byte for byte after the failed save, which therefore has to leave the old file
    // fully intact.
    const std::string first = FileBytes(file);

    StgRef<IStorage> root = OpenFile(file);
    PutStream(root.get(), u"two", "2");
    // Arms a failure with this errno for one save only: the Commit right after it fails, and the
    // next one succeeds without any reset.
    VxStorageTestFailNextSave(EIO);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
    EXPECT_EQ(FileBytes(file), first);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.hsq"}) << "temporary file left behind";

    // The tree is still there and the next save goes through.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    const std::string second = FileBytes(file);
    EXPECT_NE(second, first);

    PutStream(root.get(), u"three", "3");
    VxStorageTestFailNextSave(ENOSPC);
    // A full disk has its own result code, unlike the general write fault for EIO. Close reports
    // the failure but still lets go of the file, so the change is lost.
    EXPECT_EQ(root->Close(), STG_E_MEDIUMFULL);
    EXPECT_EQ(FileBytes(file), second);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.hsq"});
    // Dropping the reference after the failed Close must not save again. The reread below shows
    // this, since "three" is absent.
    root.reset();

    StgRef<IStorage> reread = OpenFile(file, kRead);  // Close released the file
    EXPECT_EQ(Elements(reread.get()), (std::vector<Element>{{u"one", STGTY_STREAM, 1},
                                                            {u"two", STGTY_STREAM, 1}}));

    // A new file whose first write fails is not left behind half made.
    VxStorageTestFailNextSave(EIO);
    StgRef<IStorage> fresh;
    // Creating a file already performs a first save, so the armed failure comes back from this
    // call and not from a later Commit.
    EXPECT_EQ(StgCreateDocfile(Path("new.hsq"), kRW, 0, fresh.put()), STG_E_WRITEFAULT);
    EXPECT_FALSE(fresh);
    EXPECT_FALSE(fs::exists(Path("new.hsq")));
}

TEST_F(StorageTest, ReadModeOpensWorkAndRefuseEveryWrite)
{
    const std::string file = Path("ro.hsq");
    {
        StgRef<IStorage> root = CreateFile(file);
        PutStream(root.get(), u"att", "abc");
        NewStorage(root.get(), u"HSQ");
        ASSERT_EQ(root->Close(), S_OK);
    }
    const std::string before = FileBytes(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    {
        StgRef<IStorage> root;
        EXPECT_EQ(StgOpenStorage(file, nullptr, kRW, nullptr, 0, root.put()), STG_E_ACCESSDENIED);
        // Replacing a file by rename needs write permission on the folder, not on the file. This
        // check pins that a write-protected file is refused even so.
        EXPECT_EQ(StgCreateDocfile(file, kRW | STGM_CREATE, 0, root.put()), STG_E_ACCESSDENIED);
    }

    // With 0444 the file itself forbids writing. With 0644 it does not, so the refusals must then
    // come from the read mode of the open. The trace prints the mode in decimal: 292 and 420.
    for (mode_t fileMode : {0444, 0644}) {
        SCOPED_TRACE(fileMode);
        ASSERT_EQ(chmod(file.c_str(), fileMode), 0);
        StgRef<IStorage> root = OpenFile(file, kRead);
        ASSERT_TRUE(root);
        EXPECT_EQ(StreamBytes(root.get(), u"att"), "abc");

        StgRef<IStream> att;
        ASSERT_EQ(root->OpenStream(u"att", nullptr, kRead, 0, att.put()), S_OK);
        // Starts at 7 so that a refused write which leaves the count untouched is noticed; it has
        // to be set to 0.
        ULONG written = 7;
        EXPECT_EQ(att->Write("x", 1, &written), STG_E_ACCESSDENIED);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(att->SetSize(0), STG_E_ACCESSDENIED);

        StgRef<IStream> stream;
        // A child cannot be opened with more access than its parent has, even when the request
        // itself is valid.
        EXPECT_EQ(root->OpenStream(u"att", nullptr, kRW, 0, stream.put()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->CreateStream(u"new", kRW, 0, 0, stream.put()), STG_E_ACCESSDENIED);
        StgRef<IStorage> storage;
        EXPECT_EQ(root->CreateStorage(u"new", kRW, 0, 0, storage.put()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->OpenStorage(u"HSQ", nullptr, kRW, nullptr, 0, storage.put()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(u"att"), STG_E_ACCESSDENIED);
        StgRef<IStorage> hsq = OpenChild(root.get(), u"HSQ", kRead);
        // The restriction carries on downwards: a storage opened for reading refuses new elements
        // as the root does.
        EXPECT_EQ(hsq->CreateStream(u"new", kRW, 0, 0, stream.put()), STG_E_ACCESSDENIED);
        // With nothing to save, Commit and Close on a read-only root succeed instead of reporting
        // denied access. The final comparison shows that neither touched the file.
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        hsq.reset();
        att.reset();
        EXPECT_EQ(root->Close(), S_OK);
    }
    EXPECT_EQ(FileBytes(file), before);
}

TEST_F(StorageTest, FileErrorsAndForeignFilesAreNeverOverwritten)
{
    StgRef<IStorage> root;
    EXPECT_EQ(StgOpenStorage(Path("absent.hsq"), nullptr, kRW, nullptr, 0, root.put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgOpenStorage(Path("no/such/dir.hsq"), nullptr, kRW, nullptr, 0, root.put()),
              STG_E_PATHNOTFOUND);
    // The same absent path gave STG_E_FILENOTFOUND above, so the flags are checked before the file
    // is looked for. STGM_CREATE belongs to the create calls only.
    EXPECT_EQ(StgOpenStorage(Path("absent.hsq"), nullptr, kRW | STGM_CREATE, nullptr, 0, root.put()),
              STG_E_INVALIDFLAG);

    const std::string text = Path("notes.txt");
    const std::string words = "not a compound file\n";
    WriteFileBytes(text, words);
    // STGM_CREATE replaces compound files only. A file of another kind is refused with or without
    // it, and its content is compared afterwards.
    EXPECT_EQ(StgCreateDocfile(text, kRW | STGM_CREATE, 0, root.put()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgCreateDocfile(text, kRW, 0, root.put()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgOpenStorage(text, nullptr, kRW, nullptr, 0, root.put()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(FileBytes(text), words);

    const std::string broken = Path("broken.hsq");
    // Starts with the compound-file signature and is 8 + 504 = 512 bytes long, the size of a
    // header, but the rest is not valid. The file therefore counts as a damaged compound file, not
    // a foreign one, and gets a different error.
    WriteFileBytes(broken, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\xFF'));
    EXPECT_EQ(StgOpenStorage(broken, nullptr, kRead, nullptr, 0, root.put()), STG_E_INVALIDHEADER);

    // A compound file is replaced with STGM_CREATE; an existing one without
    // it is refused. The UTF-16 path overload names the same file.
    const std::string file = Path("old.hsq");
    {
        StgRef<IStorage> old = CreateFile(file);
        PutStream(old.get(), u"att", "old");
    }
    EXPECT_EQ(StgCreateDocfile(file, kRW, 0, root.put()), STG_E_FILEALREADYEXISTS);
    // Widening char by char is correct for ASCII paths only.
    std::u16string widePath(file.begin(), file.end());
    ASSERT_EQ(StgCreateDocfile(widePath.c_str(), kRW | STGM_CREATE, 0, root.put()), S_OK);
    EXPECT_EQ(Elements(root.get()), std::vector<Element>{});
    ASSERT_EQ(root->Close(), S_OK);
    root.reset();
    root = OpenFile(file);
    EXPECT_EQ(Elements(root.get()), std::vector<Element>{});
}

TEST_F(StorageTest, StreamSeekAndSetSize)
{
    const std::string file = Path("stream.hsq");
    {
        StgRef<IStorage> root = CreateFile(file);
        StgRef<IStream> s;
        ASSERT_EQ(root->CreateStream(u"att", kRW, 0, 0, s.put()), S_OK);
        ASSERT_EQ(s->Write("0123456789", 10, nullptr), S_OK);

        // Cuts the content to "0123" while the position stays at 10, now beyond the end.
        ASSERT_EQ(s->SetSize(4), S_OK);
        STATSTG st{};
        // STATFLAG_NONAME leaves the name out, so there is nothing for the caller to free.
        ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(st.cbSize, 4u);
        EXPECT_EQ(st.pwcsName, nullptr);
        EXPECT_EQ(st.type, DWORD{STGTY_STREAM});

        ULONGLONG pos = 0;
        ASSERT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
        EXPECT_EQ(pos, 10u) << "SetSize moves no position";
        char buf[16] = {};
        ULONG got = 99;
        // Reading beyond the end is not an error: the call returns S_OK and sets the count to 0.
        EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
        EXPECT_EQ(got, 0u);

        ASSERT_EQ(s->Seek(2, STREAM_SEEK_SET, &pos), S_OK);
        ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
        EXPECT_EQ(std::string(buf, got), "23");
        // The end is 4, so an offset of -1 gives 3. Moving by -10 from there would land at -7 and
        // is refused, as is the unknown origin 7.
        ASSERT_EQ(s->Seek(-1, STREAM_SEEK_END, &pos), S_OK);
        EXPECT_EQ(pos, 3u);
        EXPECT_EQ(s->Seek(-10, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
        EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
        ASSERT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
        EXPECT_EQ(pos, 3u) << "a refused seek leaves the position";

        // Writing past the end fills the gap with zeros; SetSize extends too.
        ASSERT_EQ(s->Seek(6, STREAM_SEEK_SET, nullptr), S_OK);
        // The size was 4, so bytes 4 and 5 become zero and Z lands at 6, which makes 7 bytes.
        // SetSize(9) then adds two more zeros.
        ASSERT_EQ(s->Write("Z", 1, nullptr), S_OK);
        ASSERT_EQ(s->SetSize(9), S_OK);
        ASSERT_EQ(root->Close(), S_OK);
        EXPECT_EQ(s->Read(buf, 1, &got), STG_E_REVERTED) << "closing the root ends its elements";
    }
    StgRef<IStorage> root = OpenFile(file, kRead);
    // The length 9 is given because the expected text contains zero bytes: 4 digits, 2 zeros, Z
    // and 2 zeros.
    EXPECT_EQ(StreamBytes(root.get(), u"att"), std::string("0123\0\0Z\0\0", 9));
}

TEST_F(StorageTest, TransactedRootWritesOnlyOnCommit)
{
    const std::string file = Path("tx.hsq");
    {
        StgRef<IStorage> root = CreateFile(file);
        PutStream(root.get(), u"att", "old");
    }
    const DWORD transacted = kRW | STGM_TRANSACTED;
    {
        // A transacted root keeps its changes in memory until Commit. Releasing it here drops
        // them, whereas the ordinary root above saved on release.
        StgRef<IStorage> root = OpenFile(file, transacted);
        PutStream(root.get(), u"att", "dropped");
    }  // released without Commit
    {
        StgRef<IStorage> root = OpenFile(file, transacted);
        EXPECT_EQ(StreamBytes(root.get(), u"att"), "old");
        StgRef<IStream> att;
        ASSERT_EQ(root->OpenStream(u"att", nullptr, kRW, 0, att.put()), S_OK);
        ASSERT_EQ(att->Write("NEW", 3, nullptr), S_OK);
        // Revert discards the uncommitted "NEW" and also ends streams that were open, so att is
        // dead while the root stays usable.
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(att->Write("x", 1, nullptr), STG_E_REVERTED);
        EXPECT_EQ(StreamBytes(root.get(), u"att"), "old");
        PutStream(root.get(), u"att", "new");
        // Only what was written after the Revert reaches the file, as the read below confirms.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    StgRef<IStorage> root = OpenFile(file, kRead);
    EXPECT_EQ(StreamBytes(root.get(), u"att"), "new");
}

}  // namespace
