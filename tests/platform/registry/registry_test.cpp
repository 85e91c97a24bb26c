/*
 * Drives a registry API that keeps its hives in text files and checks both the returned codes and
 * the text on disk. Tests get a key through Create or RegOpenKeyExA, change it, then look again
 * through GetSz, the two enumeration helpers or the file. They share the fixture's m_store folder
 * and the VARNEX_REGISTRY_DIR variable that selects it. Some steps replace a file under an open
 * handle, so their order is part of what is tested.
 */
#include "registry_fixture.h"

#include <cstring>
#include <vector>

namespace {

using namespace regtest;

const char kVarnex[] = "SOFTWARE\\Korvalen\\Varnex\\2.0";

// Closes its handle at the end of the scope and skips null, so it can be declared before the open
// call that fills key. Do not copy one: both copies would close the same handle.
struct Closer {
    HKEY key;
    ~Closer()
    {
        if (key)
            RegCloseKey(key);
    }
};

// Asks for index 0, 1, 2 and so on until there are no more items, so the result keeps the API's
// own order. The default value appears as an empty string.
std::vector<std::string> ValueNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set anew in each round, because the call replaces the capacity with the length of the
        // name. Left at 4 after "zeta", it would be too small for the next name of four letters or
        // more.
        DWORD cch = sizeof name;
        const LONG rc = RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS)
            break;
        names.emplace_back(name, cch);
    }
    return names;
}

std::vector<std::string> SubKeyNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        const LONG rc = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS)
            break;
        names.emplace_back(name, cch);
    }
    return names;
}

// Checks the two directions apart: first the exact text that the writes leave, then what a read
// makes of that text. A mistake made alike in both would pass a plain set and get.
TEST_F(RegistryStoreTest, ValuesRoundTripThroughTheFile)
{
    struct Case {
        const char *name;  // nullptr: the default value
        DWORD type;
        std::string text;
        DWORD number;
        const char *line;  // as written to the file
    };
    const std::vector<Case> cases = {
        {"Launch", REG_SZ, "C:\\Program Files\\Varnex\\vx.exe", 0, "\"Launch\"=\"C:\\\\Program Files\\\\Varnex\\\\vx.exe\""},
        {"Quote", REG_SZ, "say \"hi\"\\", 0, "\"Quote\"=\"say \\\"hi\\\"\\\\\""},
        {"Empty", REG_SZ, "", 0, "\"Empty\"=\"\""},
        {"Latin1", REG_SZ, "caf\xE9\tbar", 0, "\"Latin1\"=\"caf\xE9\tbar\""},
        {"na\"me\\", REG_SZ, "x", 0, "\"na\\\"me\\\\\"=\"x\""},
        {"Ten", REG_DWORD, "", 10, "\"Ten\"=dword:0000000a"},
        {"Max", REG_DWORD, "", 0xFFFFFFFFu, "\"Max\"=dword:ffffffff"},
        {nullptr, REG_SZ, "default text", 0, "@=\"default text\""},
    };
    {
        Closer key{Create(HKEY_LOCAL_MACHINE, kVarnex)};
        for (const Case &c : cases) {
            const LONG rc = c.type == REG_SZ ? SetSz(key.key, c.name, c.text) : SetDword(key.key, c.name, c.number);
            EXPECT_EQ(rc, ERROR_SUCCESS) << (c.name ? c.name : "@");
        }
    }

    const std::string file = ReadFile(m_store / "system.reg");
    // Sections are written parent first, even for keys without values, each followed by an empty
    // line. Values keep the order in which they were set, so the default value comes last here
    // because it is the last case.
    std::string expected = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvalen]\n\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvalen\\Varnex]\n\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvalen\\Varnex\\2.0]\n";
    for (const Case &c : cases)
        expected += std::string(c.line) + "\n";
    expected += "\n";
    EXPECT_EQ(file, expected);

    // Read back from a copy in another folder, so nothing cached is used.
    const fs::path copy = m_dir / "copy";
    fs::create_directories(copy);
    fs::copy_file(m_store / "system.reg", copy / "system.reg");
    ::setenv("VARNEX_REGISTRY_DIR", copy.c_str(), 1);
    Closer key{nullptr};
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVarnex, 0, KEY_READ, &key.key), ERROR_SUCCESS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "@");
        if (c.type == REG_SZ) {
            EXPECT_EQ(GetSz(key.key, c.name), c.text);
        } else {
            DWORD v = 0, type = 0, size = sizeof v;
            ASSERT_EQ(RegQueryValueExA(key.key, c.name, nullptr, &type, reinterpret_cast<BYTE *>(&v), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(type, REG_DWORD);
            EXPECT_EQ(size, 4u);
            EXPECT_EQ(v, c.number);
        }
    }
    EXPECT_EQ(GetSz(key.key, ""), "default text") << "\"\" names the default value too";
}

TEST_F(RegistryStoreTest, EachHiveHasItsOwnFile)
{
    struct Case {
        HKEY root;
        const char *file;
        const char *section;
    };
    for (const Case &c : {Case{HKEY_LOCAL_MACHINE, "system.reg", "[HKEY_LOCAL_MACHINE\\A]"},
                          Case{HKEY_CURRENT_USER, "user.reg", "[HKEY_CURRENT_USER\\A]"},
                          Case{HKEY_CLASSES_ROOT, "classes.reg", "[HKEY_CLASSES_ROOT\\A]"}}) {
        Closer key{Create(c.root, "A")};
        EXPECT_EQ(SetDword(key.key, "v", 1), ERROR_SUCCESS);
        // The key is still open here: the text has to be in the file when the set call returns,
        // without a close.
        EXPECT_NE(ReadFile(m_store / c.file).find(c.section), std::string::npos) << c.file;
    }
    // Values of the root itself get the root's own section.
    EXPECT_EQ(SetSz(HKEY_CURRENT_USER, "top", "t"), ERROR_SUCCESS);
    // Matching header and value as one string shows that the value stands right under the root's
    // section and not under the one for A.
    EXPECT_NE(ReadFile(m_store / "user.reg").find("[HKEY_CURRENT_USER]\n\"top\"=\"t\""), std::string::npos);
}

// The folder comes from VARNEX_REGISTRY_DIR if set, else from XDG_CONFIG_HOME if that is an
// absolute path, else from .config in HOME. All three variables are changed here and have to be
// put back for later tests in this process.
TEST_F(RegistryStoreTest, StoreFolderFollowsTheEnvironment)
{
    // Each hive call looks the folder up again; HOME points into the test's
    // folder, never the real one.
    const fs::path xdg = m_dir / "xdg";
    const fs::path home = m_dir / "home";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Kept apart from the text, because an unset variable and an empty one must be restored
    // differently.
    const bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    const std::string oldXdg = hadXdg ? std::getenv("XDG_CONFIG_HOME") : "";
    ::unsetenv("VARNEX_REGISTRY_DIR");

    struct Case {
        const char *xdg;  // nullptr: unset
        fs::path expected;
    };
    const std::string xdgStr = xdg.string();
    for (const Case &c : {Case{xdgStr.c_str(), xdg / "varnex" / "user.reg"},
                          Case{"relative/ignored", home / ".config" / "varnex" / "user.reg"},
                          Case{nullptr, home / ".config" / "varnex" / "user.reg"}}) {
        ::setenv("HOME", home.c_str(), 1);
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // EXPECT and not ASSERT: a failure must not leave the function before the variables are
        // restored.
        EXPECT_EQ(SetSz(HKEY_CURRENT_USER, "where", c.expected.string()), ERROR_SUCCESS);
        EXPECT_TRUE(fs::exists(c.expected)) << c.expected;
        // The second and third case expect the same path. A file left by the second would make the
        // third pass even if it wrote elsewhere.
        fs::remove(c.expected);
    }

    ::setenv("HOME", oldHome.c_str(), 1);
    if (hadXdg)
        ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("VARNEX_REGISTRY_DIR", m_store.c_str(), 1);
}

// A store folder that does not exist counts as an empty hive: the root can be queried and reports
// zero entries, while named keys and values are not found.
TEST_F(RegistryStoreTest, MissingStoreIsAnEmptyHiveAndReadsCreateNothing)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVarnex, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // GetSz returns a failure as text with the code in it; 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetSz(HKEY_LOCAL_MACHINE, "x"), "<error 2>");
    EXPECT_FALSE(fs::exists(m_store));
}

TEST_F(RegistryStoreTest, CreateReportsDispositionAndMakesIntermediateKeys)
{
    DWORD disp = 0;
    Closer a{Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\", &disp)};  // trailing \ allowed
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    // The same path without the trailing backslash finds the first key, so that backslash did not
    // add a nameless level.
    Closer b{Create(HKEY_LOCAL_MACHINE, kVarnex, &disp)};
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);

    Closer mid{nullptr};
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen", 0, KEY_READ, &mid.key), ERROR_SUCCESS);
    // Relative to an open key; NULL or "" opens the key itself again.
    Closer rel{Create(b.key, "MIS Files", &disp)};
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    Closer self{Create(b.key, nullptr, &disp)};
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(SubKeyNames(self.key), std::vector<std::string>{"MIS Files"});

    // Creating below a read-only handle is refused; opening through it is not.
    HKEY k = nullptr;
    // Asking for KEY_ALL_ACCESS does not help, since the rights of the parent handle decide
    // whether a key may be made below it.
    EXPECT_EQ(RegCreateKeyExA(mid.key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(mid.key, "Varnex", 0, nullptr, 0, KEY_READ, nullptr, &k, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);

    // In turn a leading backslash, an empty level in the middle, a control character in a name,
    // and a path that is only a backslash.
    for (const char *bad : {"\\Lead", "A\\\\B", "A\\\x01", "\\"}) {
        // A non-null start value shows that a failed call clears the handle it was given.
        k = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp),
                  ERROR_INVALID_PARAMETER)
            << bad;
        EXPECT_EQ(k, nullptr);
    }
    const std::string tooLong(256, 'k');
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, &disp),
              ERROR_INVALID_PARAMETER);
}

// Lookups ignore ASCII case, while the spelling stored is the one used when the key or value was
// first made.
TEST_F(RegistryStoreTest, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    Closer key{Create(HKEY_LOCAL_MACHINE, "Software\\Korvalen")};
    ASSERT_EQ(SetSz(key.key, "Launch", "one"), ERROR_SUCCESS);

    Closer upper{nullptr};
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KORVALEN", 0, KEY_ALL_ACCESS, &upper.key), ERROR_SUCCESS);
    EXPECT_EQ(GetSz(upper.key, "LAUNCH"), "one");
    ASSERT_EQ(SetSz(upper.key, "lAuNcH", "two"), ERROR_SUCCESS);
    EXPECT_EQ(GetSz(key.key, "launch"), "two");
    EXPECT_EQ(ValueNames(key.key), std::vector<std::string>{"Launch"});
    EXPECT_EQ(SubKeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{"Software"});

    DWORD disp = 0;
    // Only Sub is new. Its two parents are matched without regard to case, and the section is
    // written with their stored spelling, not the one in this path.
    Closer again{Create(HKEY_LOCAL_MACHINE, "software\\korvalen\\Sub", &disp)};
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    EXPECT_NE(ReadFile(m_store / "system.reg").find("[HKEY_LOCAL_MACHINE\\Software\\Korvalen\\Sub]"),
              std::string::npos);
    // Only ASCII letters fold; other ISO-8859-1 bytes are distinct names.
    ASSERT_EQ(SetSz(key.key, "\xE9", "e-acute"), ERROR_SUCCESS);
    EXPECT_EQ(GetSz(key.key, "\xC9"), "<error 2>");
}

// Values come out in the order in which they were first set or stand in the file; sub-keys come
// out sorted, whatever their order in the file.
TEST_F(RegistryStoreTest, EnumerationKeepsValueOrderAndSortsSubKeys)
{
    Closer key{Create(HKEY_CURRENT_USER, "Order")};
    for (const char *n : {"zeta", "Alpha", "mid"})
        ASSERT_EQ(SetSz(key.key, n, n), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.key, nullptr, 7), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(key.key, "ALPHA", "replaced"), ERROR_SUCCESS);  // keeps its place
    EXPECT_EQ(ValueNames(key.key), (std::vector<std::string>{"zeta", "Alpha", "mid", ""}));
    ASSERT_EQ(RegDeleteValueA(key.key, "zeta"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.key), (std::vector<std::string>{"Alpha", "mid", ""}));

    // A file written by hand keeps its order too.
    WriteFile(m_store / "user.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Order]\n\"b\"=\"1\"\n\"c\"=\"2\"\n\"a\"=\"3\"\n\n"
                                    "[HKEY_CURRENT_USER\\Order\\beta]\n[HKEY_CURRENT_USER\\Order\\Alpha]\n"
                                    "[HKEY_CURRENT_USER\\Order\\gamma]\n");
    // The handle was opened before the file was replaced and still works: the call reads the new
    // text and finds the key in it.
    EXPECT_EQ(ValueNames(key.key), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(SubKeyNames(key.key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    // Data comes with the name.
    char name[16];
    // cch and cb go in as capacities. The name length comes back without the zero, so "a" gives 1,
    // but the data size includes it, so "3" gives 2.
    DWORD cch = sizeof name, type = 0;
    char data[16];
    DWORD cb = sizeof data;
    ASSERT_EQ(RegEnumValueA(key.key, 2, name, &cch, nullptr, &type, reinterpret_cast<BYTE *>(data), &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "a");
    EXPECT_EQ(cch, 1u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(cb, 2u);
    EXPECT_STREQ(data, "3");
    cch = sizeof name;
    EXPECT_EQ(RegEnumValueA(key.key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    cch = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key.key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // The two maxima of 11 come from different rules: the name length leaves out the zero, the
    // data size counts it.
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(SetSz(key.key, "longer name", "0123456789"), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyA(key.key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSub, 5u);    // "Alpha", "gamma"
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(maxName, 11u);  // "longer name"
    EXPECT_EQ(maxData, 11u);  // ten characters and the zero
}

// A buffer that is too small gives ERROR_MORE_DATA together with the size needed, so a caller can
// try again with the right one. "hello" needs 6 bytes with its zero, a DWORD 4.
TEST_F(RegistryStoreTest, SmallBuffersGetMoreData)
{
    Closer key{Create(HKEY_CURRENT_USER, "Sizes")};
    ASSERT_EQ(SetSz(key.key, "text", "hello"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.key, "num", 5), ERROR_SUCCESS);

    struct Case {
        const char *name;
        DWORD given;
        LONG rc;
        DWORD sizeOut;
    };
    for (const Case &c : {Case{"text", 5, ERROR_MORE_DATA, 6}, Case{"text", 6, ERROR_SUCCESS, 6},
                          Case{"text", 100, ERROR_SUCCESS, 6}, Case{"num", 3, ERROR_MORE_DATA, 4},
                          Case{"num", 4, ERROR_SUCCESS, 4}, Case{"text", 0, ERROR_MORE_DATA, 6}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.given));
        BYTE buf[128];
        // A pattern that differs from the first byte of both values, so even a partial copy would
        // show.
        std::memset(buf, 0x55, sizeof buf);
        DWORD size = c.given;
        EXPECT_EQ(RegQueryValueExA(key.key, c.name, nullptr, nullptr, buf, &size), c.rc);
        EXPECT_EQ(size, c.sizeOut);
        if (c.rc == ERROR_MORE_DATA) {
            EXPECT_EQ(buf[0], 0x55) << "nothing is copied into a short buffer";
        }
    }
    DWORD size = 0, type = 0;
    // Without a data pointer the call only asks for the size, so a capacity of 0 succeeds here,
    // unlike size 0 with a buffer in the table above.
    EXPECT_EQ(RegQueryValueExA(key.key, "text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    BYTE buf[8];
    EXPECT_EQ(RegQueryValueExA(key.key, "text", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);

    // Enumeration: a short name buffer, then a short data buffer.
    char name[4];
    DWORD cch = 4;  // "text" needs 5 with its zero
    EXPECT_EQ(RegEnumValueA(key.key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    char big[8];
    cch = sizeof big;
    DWORD cb = 2;
    EXPECT_EQ(RegEnumValueA(key.key, 0, big, &cch, nullptr, &type, buf, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 6u);
    EXPECT_STREQ(big, "text");
    Closer child{Create(key.key, "child")};
    cch = 5;  // "child" needs 6
    EXPECT_EQ(RegEnumKeyExA(key.key, 0, big, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 6;
    EXPECT_EQ(RegEnumKeyExA(key.key, 0, big, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(cch, 5u);
    EXPECT_STREQ(big, "child");
}

TEST_F(RegistryStoreTest, ErrorsOfValueCalls)
{
    Closer key{Create(HKEY_CURRENT_USER, "Errors")};
    const BYTE three[3] = {1, 2, 3};
    // A line feed inside a value would break the one-line-per-value format of the file. A tab is
    // accepted, as the round-trip test shows.
    const char ctl[] = "line\nbreak";
    struct Case {
        const char *what;
        LONG rc;
        LONG expected;
    };
    // The calls run here, in the order listed, while the table is built; the loop below only
    // compares. The first two pass neither data nor size pointer, which is a valid way to ask
    // whether a value exists.
    const std::vector<Case> cases = {
        {"missing value", RegQueryValueExA(key.key, "nope", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND},
        {"missing default", RegQueryValueExA(key.key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND},
        {"delete missing value", RegDeleteValueA(key.key, "nope"), ERROR_FILE_NOT_FOUND},
        {"binary type", RegSetValueExA(key.key, "b", 0, 3, three, 3), ERROR_INVALID_PARAMETER},
        {"short dword", RegSetValueExA(key.key, "d", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER},
        {"control character", SetSz(key.key, "c", ctl), ERROR_INVALID_PARAMETER},
        {"control in name", SetSz(key.key, "a\rb", "x"), ERROR_INVALID_PARAMETER},
        {"foreign handle", SetSz(reinterpret_cast<HKEY>(0x12345678), "x", "y"), ERROR_INVALID_HANDLE},
        {"null handle", SetSz(nullptr, "x", "y"), ERROR_INVALID_HANDLE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rc, c.expected) << c.what;
    EXPECT_EQ(ValueNames(key.key), std::vector<std::string>{}) << "nothing refused was stored";

    // A REG_SZ ends at its first zero, even when the size says more.
    const char embedded[] = "ab\0cd";
    // sizeof is 6 here: a, b, zero, c, d, zero. Only the two characters before the first zero are
    // kept.
    ASSERT_EQ(RegSetValueExA(key.key, "z", 0, REG_SZ, reinterpret_cast<const BYTE *>(embedded), sizeof embedded),
              ERROR_SUCCESS);
    EXPECT_EQ(GetSz(key.key, "z"), "ab");
    // Without a terminating zero in the size.
    ASSERT_EQ(RegSetValueExA(key.key, "n", 0, REG_SZ, reinterpret_cast<const BYTE *>("abc"), 3), ERROR_SUCCESS);
    EXPECT_EQ(GetSz(key.key, "n"), "abc");

    // A read-only handle cannot write; a closed one is invalid.
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Errors", 0, KEY_READ, &ro), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(ro, "w", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(ro, "z"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetSz(ro, "z"), "ab");
    EXPECT_EQ(RegCloseKey(ro), ERROR_SUCCESS);
    // The first close ended this handle, so its old value must be recognised as no longer open,
    // also in the read that follows, where 6 is ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(ro), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetSz(ro, "z"), "<error 6>");
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// A key can be deleted only when it has no sub-keys, and a handle stays tied to the key it was
// opened on, not to the path.
TEST_F(RegistryStoreTest, DeletingKeys)
{
    Closer parent{Create(HKEY_CURRENT_USER, "P")};
    Closer child{Create(parent.key, "Child")};
    ASSERT_EQ(SetSz(child.key, "v", "1"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P"), ERROR_ACCESS_DENIED) << "has a sub-key";
    EXPECT_EQ(RegDeleteKeyA(parent.key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(parent.key, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a hive root";
    ASSERT_EQ(RegDeleteKeyA(parent.key, "CHILD"), ERROR_SUCCESS);

    // The open handle of the deleted key fails cleanly, also after the key
    // is made again.
    EXPECT_EQ(GetSz(child.key, "v"), "<error 1018>");
    EXPECT_EQ(SetSz(child.key, "v", "2"), ERROR_KEY_DELETED);
    Closer again{Create(parent.key, "Child")};
    EXPECT_EQ(SetSz(child.key, "v", "2"), ERROR_KEY_DELETED);
    EXPECT_EQ(GetSz(again.key, "v"), "<error 2>") << "the values went with the key";
    EXPECT_EQ(RegCloseKey(child.key), ERROR_SUCCESS);
    // Already closed by hand; without this, Closer would close it a second time.
    child.key = nullptr;

    // "" deletes the handle's own key.
    ASSERT_EQ(RegDeleteKeyA(again.key, ""), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(HKEY_CURRENT_USER), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(m_store / "user.reg"), "REGEDIT4\n\n");
}

// Each call has to work from the file as it is now, not from a picture read earlier, because a
// second process may have changed it in between.
TEST_F(RegistryStoreTest, AnotherProcessSeesEveryWriteAtOnce)
{
    Closer key{Create(HKEY_CURRENT_USER, "Shared")};
    ASSERT_EQ(SetSz(key.key, "fromParent", "p1"), ERROR_SUCCESS);

    std::string out;
    ASSERT_EQ(RunHelper("get Shared fromParent", &out), 0);
    EXPECT_EQ(out, "p1");

    // The child writes; the parent's open handle sees it on its next call.
    ASSERT_EQ(RunHelper("set Shared fromChild c1"), 0);
    EXPECT_EQ(GetSz(key.key, "fromChild"), "c1");
    // Going from c1 to c2 leaves the file length as it was, so a check for changes by size alone
    // would miss it.
    ASSERT_EQ(RunHelper("set Shared fromChild c2"), 0);  // same size, new content
    EXPECT_EQ(GetSz(key.key, "fromChild"), "c2");
    ASSERT_EQ(RunHelper("set 'Shared\\Deeper' x y"), 0);
    EXPECT_EQ(SubKeyNames(key.key), std::vector<std::string>{"Deeper"});

    // And the parent's own later write keeps what the child wrote.
    ASSERT_EQ(SetSz(key.key, "fromParent", "p2"), ERROR_SUCCESS);
    ASSERT_EQ(RunHelper("get Shared fromChild", &out), 0);
    EXPECT_EQ(out, "c2");
    ASSERT_EQ(RunHelper("get Shared fromParent", &out), 0);
    EXPECT_EQ(out, "p2");
}

// Reading is lenient and takes each good line on its own; writing is strict and refuses the whole
// file while it holds lines that would be lost.
TEST_F(RegistryStoreTest, DamagedFileIsReadAsFarAsItMakesSense)
{
    fs::create_directories(m_store);
    // Good should end with a, b and c only. The unfinished, badly escaped, hex, nine-digit,
    // non-hex and trailing-text values are dropped one by one. Values after the foreign,
    // empty-level and minus headers are dropped too instead of landing in Good, and the minus
    // header deletes nothing.
    std::string damaged = "REGEDIT4\r\n\r\n"
                          "\"orphan\"=\"before any section\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Good]\r\n"
                          "\"a\"=\"1\"\r\n"
                          "\"unterminated=\"2\r\n"
                          "\"badescape\"=\"\\n\"\r\n"
                          "\"hex\"=hex:01,02\r\n"
                          "\"dword9\"=dword:123456789\r\n"
                          "\"dwordx\"=dword:zz\r\n"
                          "\"trailing\"=\"x\" junk\r\n"
                          "garbage line without quotes\r\n"
                          "\"b\"=dword:0000002A\r\n"
                          "; a comment\r\n"
                          "  \"c\"=\"indented\"\r\n"
                          "[HKEY_CURRENT_USER\\Foreign]\r\n"
                          "\"f\"=\"not this hive\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Bad\\\\Empty]\r\n"
                          "\"e\"=\"lost\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Unclosed\r\n"
                          "[-HKEY_LOCAL_MACHINE\\Good]\r\n"
                          "\"after\"=\"lost\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Good]\r\n"
                          "\"a\"=\"again\"\r\n";
    damaged += std::string("\"bin\"=\"") + '\0' + "\x01\xff\"\r\n";
    damaged += "[HKEY_LOCAL_MACHINE";
    // Makes one header 600 levels deep, which is refused as a whole: none of its levels shows up
    // among the sub-keys below.
    for (int i = 0; i < 600; ++i)
        damaged += "\\d";
    damaged += "]\r\n\"deep\"=\"too deep\"\r\n";
    damaged += std::string(3000, '\xff') + "\n";
    WriteFile(m_store / "system.reg", damaged);

    Closer key{nullptr};
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Good", 0, KEY_ALL_ACCESS, &key.key), ERROR_SUCCESS);
    // a is listed once and first: its later line replaced the data but not the place.
    EXPECT_EQ(ValueNames(key.key), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(GetSz(key.key, "a"), "again");
    DWORD b = 0, size = sizeof b;
    EXPECT_EQ(RegQueryValueExA(key.key, "b", nullptr, nullptr, reinterpret_cast<BYTE *>(&b), &size), ERROR_SUCCESS);
    EXPECT_EQ(b, 42u);
    EXPECT_EQ(SubKeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{"Good"});

    // A rewrite would lose the lines it could not read: the file is never
    // rewritten, changes fail and reads go on.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetSz(key.key, "d", "new"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegDeleteValueA(key.key, "a"), ERROR_REGISTRY_CORRUPT);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find((m_store / "system.reg").string()), std::string::npos) << said;
    EXPECT_EQ(ReadFile(m_store / "system.reg"), damaged);
    // The refused changes must not live on in memory either: a keeps its data and d does not
    // exist.
    EXPECT_EQ(GetSz(key.key, "a"), "again");
    EXPECT_EQ(GetSz(key.key, "d"), "<error 2>");
    // Once repaired by hand, the file is written again.
    WriteFile(m_store / "system.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Good]\n\"a\"=\"1\"\n");
    EXPECT_EQ(SetSz(key.key, "d", "new"), ERROR_SUCCESS);
    // The rewrite uses the writer's own layout: the empty lines after the header and after the
    // section were not in the repaired text.
    EXPECT_EQ(ReadFile(m_store / "system.reg"), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Good]\n\"a\"=\"1\"\n\"d\"=\"new\"\n\n");
}

// Adds one line at a time to a file that is otherwise readable, so each kind has to block the
// rewrite alone.
TEST_F(RegistryStoreTest, EachKindOfUnreadableLineKeepsTheFileFromBeingRewritten)
{
    fs::create_directories(m_store);
    const std::string good = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"\n";
    // The second entry is readable by itself, but a rewrite would keep only one of the two lines
    // for a.
    const std::vector<std::string> lost = {
        "; a comment\n",
        "\"a\"=\"replaced by a later line\"\n",
        "\"q\"=\"unterminated\n",
        std::string("\"nul\"=\"a") + '\0' + "b\"\n",
        "\xff\xfe binary\n",
        "[HKEY_CURRENT_USER\\Other]\n",
        "[HKEY_LOCAL_MACHINE\\K\n",
    };
    for (const std::string &line : lost) {
        const std::string text = good + line;
        WriteFile(m_store / "system.reg", text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SetSz(HKEY_LOCAL_MACHINE, "v", "w"), ERROR_REGISTRY_CORRUPT) << line;
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadFile(m_store / "system.reg"), text) << line;
    }
    // Blank lines, CR LF endings and indentation are not content.
    WriteFile(m_store / "system.reg", "REGEDIT4\r\n\r\n  [HKEY_LOCAL_MACHINE\\K]\r\n\t\"a\"=\"1\"\r\n   \r\n");
    EXPECT_EQ(SetSz(HKEY_LOCAL_MACHINE, "v", "w"), ERROR_SUCCESS);
}

// A write clears leftovers whose name is a dot, its own hive file, a dot and six characters. The
// other three names each break one part: another hive, four characters, no dot in front.
TEST_F(RegistryStoreTest, WriteRemovesTemporariesOfKilledWrites)
{
    fs::create_directories(m_store);
    // What a writer killed between creating its temporary and the rename
    // leaves behind; files of other names are not ours.
    for (const char *name : {".system.reg.Ab12Cd", ".system.reg.zzzzzz", ".user.reg.Ab12Cd", ".system.reg.keep", "system.reg.Ab12Cd"})
        WriteFile(m_store / name, "REGEDIT4\n");
    ASSERT_EQ(SetSz(HKEY_LOCAL_MACHINE, "v", "w"), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(m_store / ".system.reg.Ab12Cd"));
    EXPECT_FALSE(fs::exists(m_store / ".system.reg.zzzzzz"));
    EXPECT_TRUE(fs::exists(m_store / ".user.reg.Ab12Cd"));
    EXPECT_TRUE(fs::exists(m_store / ".system.reg.keep"));
    EXPECT_TRUE(fs::exists(m_store / "system.reg.Ab12Cd"));
    EXPECT_EQ(GetSz(HKEY_LOCAL_MACHINE, "v"), "w");
}

// An unreadable file must not be taken for a missing one, which would count as an empty hive and
// be written anew.
TEST_F(RegistryStoreTest, UnreadableStoreIsRefusedNotOverwritten)
{
    // A folder in place of the hive file cannot be read: every call fails
    // and nothing is written over it.
    fs::create_directories(m_store / "system.reg");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetSz(HKEY_LOCAL_MACHINE, "x", "y"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(m_store / "system.reg"));
    // Other hives are not affected.
    EXPECT_EQ(SetSz(HKEY_CURRENT_USER, "x", "y"), ERROR_SUCCESS);
}

} // namespace
