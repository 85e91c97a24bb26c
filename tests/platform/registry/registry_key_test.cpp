/*
 * Checks CRegKey, the owner of one registry handle, against a store that the base fixture sets up
 * for each test. Values are written with the plain C calls through one key and, in the reading
 * tests, read back through a second CRegKey, so its query and enumeration code is tested against
 * data it did not write. The last test follows a single handle through open, create, move and
 * close.
 */
#include "registry_fixture.h"

#include "platform/registry_key.h"

#include <utility>
#include <vector>

namespace {

using namespace regtest;

const char kKey[] = "SOFTWARE\\Korvalen\\Varnex\\2.0";

class RegistryKeyTest : public RegistryStoreTest {
protected:
    void SetUp() override
    {
        // Must come first: it sets VARNEX_REGISTRY_DIR, which has to name the test's own store
        // before a key is created.
        RegistryStoreTest::SetUp();
        ASSERT_EQ(writer.Create(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    }
    // Destroyed before the base class members, so the scratch folder object outlives it.
    CRegKey writer;
};

TEST_F(RegistryKeyTest, ReadsTextAndNumbersByType)
{
    const std::string longText(5000, 'x');  // far beyond any first guess of a size
    ASSERT_EQ(SetSz(writer.Get(), "text", "/dev/ttyS4"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(writer.Get(), "long", longText), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(writer.Get(), "empty", ""), ERROR_SUCCESS);
    // A null name stands for the key's default value.
    ASSERT_EQ(SetSz(writer.Get(), nullptr, "default"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(writer.Get(), "port", 5100), ERROR_SUCCESS);

    CRegKey key;
    // Query access alone has to be enough for both kinds of read.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_QUERY_VALUE), ERROR_SUCCESS);
    struct Case {
        const char *name;
        LONG textRc;
        std::string text;
        LONG numberRc;
        DWORD number;
    };
    // Each value is read both ways, and the wrong way must report the type and yield no data.
    // "PORT" finds the value stored as "port", so names ignore case.
    const Case cases[] = {
        {"text", ERROR_SUCCESS, "/dev/ttyS4", ERROR_UNSUPPORTED_TYPE, 0},
        {"long", ERROR_SUCCESS, longText, ERROR_UNSUPPORTED_TYPE, 0},
        {"empty", ERROR_SUCCESS, "", ERROR_UNSUPPORTED_TYPE, 0},
        {nullptr, ERROR_SUCCESS, "default", ERROR_UNSUPPORTED_TYPE, 0},
        {"PORT", ERROR_UNSUPPORTED_TYPE, "", ERROR_SUCCESS, 5100},
        {"missing", ERROR_FILE_NOT_FOUND, "", ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(default)");
        // Fresh for each row, so a result left from the row before cannot pass as this one's.
        std::string text;
        DWORD number = 0;
        EXPECT_EQ(key.QueryText(c.name, text), c.textRc);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(key.QueryNumber(c.name, number), c.numberRc);
        EXPECT_EQ(number, c.number);
    }
}

TEST_F(RegistryKeyTest, WalksEveryValueInFileOrder)
{
    CRegKey key;
    // Opened before the values exist, so the later walk also shows that this handle sees what
    // writer adds.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ), ERROR_SUCCESS);
    int calls = 0;
    EXPECT_EQ(key.ForEachValue([&](const RegistryValue &) { ++calls; }), ERROR_SUCCESS);
    EXPECT_EQ(calls, 0);

    const std::string longName(300, 'n');  // longer than any fixed name buffer
    // "zeta" goes in before "alpha", so a walk in sorted order would fail.
    ASSERT_EQ(SetSz(writer.Get(), "zeta", "last name, first value"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(writer.Get(), "alpha", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(writer.Get(), longName.c_str(), std::string(4000, 't')), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(writer.Get(), nullptr, "default"), ERROR_SUCCESS);

    std::vector<RegistryValue> seen;
    EXPECT_EQ(key.ForEachValue([&](const RegistryValue &v) { seen.push_back(v); }), ERROR_SUCCESS);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].name, "zeta");
    EXPECT_EQ(seen[0].type, REG_SZ);
    EXPECT_EQ(seen[0].text, "last name, first value");
    EXPECT_EQ(seen[1].name, "alpha");
    EXPECT_EQ(seen[1].type, REG_DWORD);
    EXPECT_EQ(seen[1].number, 7u);
    EXPECT_EQ(seen[1].text, "") << "nothing left over from the value before";
    EXPECT_EQ(seen[2].name, longName);
    EXPECT_EQ(seen[2].text, std::string(4000, 't'));
    // The default value is reported with an empty name.
    EXPECT_EQ(seen[3].name, "");
    EXPECT_EQ(seen[3].text, "default");

    // Write access does not include reading values. The callback must not run, which is why calls
    // is still 0 afterwards.
    CRegKey noEnumeration;
    ASSERT_EQ(noEnumeration.Open(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(noEnumeration.ForEachValue([&](const RegistryValue &) { ++calls; }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(calls, 0);
}

TEST_F(RegistryKeyTest, OwnsOneHandleAtATime)
{
    // Starts as true, and the two Create calls then expect true and false, so the second must
    // really write it.
    bool created = true;
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key);
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    // The key already holds a handle here and has to replace it with the new one.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);
    ASSERT_EQ(SetSz(key.Get(), "v", "1"), ERROR_SUCCESS);

    // Kept as a raw number to compare after the move and to test at the end, when no CRegKey holds
    // it any more.
    const HKEY handle = key.Get();
    CRegKey moved(std::move(key));
    EXPECT_FALSE(key);
    EXPECT_EQ(moved.Get(), handle);
    std::string text;
    EXPECT_EQ(moved.QueryText("v", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1");
    EXPECT_EQ(moved.Close(), ERROR_SUCCESS);
    EXPECT_EQ(moved.Close(), ERROR_SUCCESS) << "nothing left to close";
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE) << "closed exactly once";
}

} // namespace
