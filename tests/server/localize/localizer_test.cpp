// Binding the localisation library named in the registry.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <platform/registry.h>

#include "../../support/loaded_library.h"
#include "../../support/scratch_dir.h"
#include "localize/localizer.h"

namespace {

// Checks that binding loads the library named by the registry's Localization value, passes string
// lookups to it, and leaves nothing loaded after a failure or an unbind. The fixture points the
// registry and the call log at its scratch folder; a test then stores a value, binds, and compares
// the log with the init and uninit calls it expects. The binding is shared by the whole process,
// so TearDown drops it before the next test.
const std::string kBin = VX_BIN_DIR;

class Localizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VARNEX_REGISTRY_DIR", dir.Path("registry").c_str(), 1);
        setenv("VX_LOC_TEST_LOG", dir.Path("calls.log").c_str(), 1);
    }
    void TearDown() override { LocalizerUnbind(); }

    // A failed ASSERT here leaves only this helper, not the test that called it.
    static void SetValue(DWORD type, const void *data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Localization", 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The size counts the terminating zero, so an empty text is stored as one byte.
    static void SetText(const std::string &text) { SetValue(REG_SZ, text.c_str(), DWORD(text.size() + 1)); }

    std::string Calls() const { return FileBytes(dir.Path("calls.log")); }

    ScratchDir dir;
};

} // namespace

TEST_F(Localizer, NothingToBind)
{
    char text[16] = "unchanged";
    EXPECT_FALSE(LocalizerBind()); // no key
    EXPECT_FALSE(LocalizerGetString(1, 0, text, sizeof text));
    EXPECT_STREQ(text, "unchanged");

    // A value of the wrong type must be refused, even though it exists.
    const DWORD number = 1;
    SetValue(REG_DWORD, &number, sizeof number);
    EXPECT_FALSE(LocalizerBind());
    for (const std::string &value : {std::string(), dir.Path("missing.so"), dir.Dir().string(),
                                     std::string("libc.so.6") /* on the search path, not beside us */}) {
        SCOPED_TRACE(value);
        SetText(value);
        EXPECT_FALSE(LocalizerBind());
    }
    EXPECT_EQ(Calls(), "");
}

TEST_F(Localizer, BindsOnceAndUnbindsOnce)
{
    const std::string path = kBin + "/libvxloc-good.so";
    SetText(path);
    ASSERT_TRUE(LocalizerBind());
    // Binding again succeeds without a second init, as the log at the end shows.
    EXPECT_TRUE(LocalizerBind());
    EXPECT_TRUE(IsLoaded(path));
    char text[16] = {};
    // 0x107 is 263 in decimal, so the text shows that both arguments reached the library.
    EXPECT_EQ(LocalizerGetString(0x107, 9, text, sizeof text), 7);
    EXPECT_STREQ(text, "263:9");
    // Three bytes hold two characters and the zero, so "3:1" is cut to "3:".
    EXPECT_EQ(LocalizerGetString(3, 1, text, 3), 3); // the library bounds its copy
    EXPECT_STREQ(text, "3:");

    LocalizerUnbind();
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_FALSE(LocalizerGetString(3, 1, text, sizeof text));
    // Must be harmless with nothing bound: the log still has a single uninit.
    LocalizerUnbind();
    EXPECT_EQ(Calls(), "init\nuninit\n");
}

TEST_F(Localizer, BareNameIsFoundBesideTheBindingCode)
{
    char self[PATH_MAX] = {};
    // readlink adds no zero; the cleared buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string folder(self);
    // Keeps the slash: "/a/b/test" becomes "/a/b/".
    folder.resize(folder.find_last_of('/') + 1);
    EXPECT_EQ(LocalizerLibraryPath("libvxloc-good.so"), folder + "libvxloc-good.so");
    EXPECT_EQ(LocalizerLibraryPath("/opt/x.so"), "/opt/x.so");

    SetText("libvxloc-good.so");
    EXPECT_TRUE(LocalizerBind());
}

TEST_F(Localizer, FailedBindUnloadsAndForgets)
{
    struct Case {
        const char *file;
        const char *calls;
    };
    // The first library is asked to init and must get no uninit after the failure; the second
    // fails before init is called.
    for (const Case &c : {Case{"libvxloc-refuse.so", "init\n"}, Case{"libvxloc-partial.so", ""}}) {
        SCOPED_TRACE(c.file);
        // Both cases share one log, so the calls of the first must not show up in the second.
        std::remove(dir.Path("calls.log").c_str());
        const std::string path = kBin + "/" + c.file;
        SetText(path);
        EXPECT_FALSE(LocalizerBind());
        EXPECT_FALSE(IsLoaded(path));
        char text[16] = "unchanged";
        EXPECT_FALSE(LocalizerGetString(1, 0, text, sizeof text));
        EXPECT_STREQ(text, "unchanged");
        LocalizerUnbind(); // nothing bound: no call
        EXPECT_EQ(Calls(), c.calls);
    }
}
