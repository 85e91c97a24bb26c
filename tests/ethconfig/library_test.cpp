// libvxeconfig.so as its hosts see it: loaded by absolute path, bound by
// name, exporting nothing else; its dialogs refuse at once where no window
// can be shown.
#include <ethconfig/vxeconfig.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

const std::string kLibrary = std::string(VX_LIB_DIR) + "/libvxeconfig.so";

// RTLD_NOW resolves the library's functions while loading, so an unresolved one fails in dlopen
// and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope, which
// leaves Bind as the way to reach them. Bound pointers are valid only while this object lives.
struct Library {
    void *handle = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle)
            ::dlclose(handle);
    }
    // A name that is not exported gives a null pointer, so tests assert on the result before
    // calling it.
    template <class F> F Bind(const char *name) const { return reinterpret_cast<F>(::dlsym(handle, name)); }
};

TEST(ConfiguratorLibrary, ExportsItsEntryPointsAndTheStringLookUpOnly)
{
    const std::string command = "nm -D --defined-only " + kLibrary;
    // pclose runs on every way out of the test. popen succeeds even if the shell cannot find nm;
    // the set then stays empty and the comparison below fails.
    const std::unique_ptr<FILE, int (*)(FILE *)> nm(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(nm);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm.get())) {
        char type = 0;
        char name[400] = {};
        // A line reads "address type name": the address is skipped and two conversions are left to
        // count. The width 399 leaves room for the terminator in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2)
            names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"DoConfigDialog", "DoSelectDialog", "InitDLL", "ShutdownDLL",
                                            "VxeLoadString"}));
}

// Each refusal is a plain 0, the same value as for a cancelled dialog. The first half removes
// every display setting; the second provides a platform that needs no display, so that there the
// calling thread is the remaining reason to refuse.
TEST(ConfiguratorLibrary, RefusesDialogsWhereNoWindowCanBeShown)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    Library lib;
    ASSERT_TRUE(lib.handle) << ::dlerror();
    const auto shutdown = lib.Bind<PFN_ShutdownDLL>("ShutdownDLL");
    const auto select = lib.Bind<PFN_DoSelectDialog>("DoSelectDialog");
    const auto config = lib.Bind<PFN_DoConfigDialog>("DoConfigDialog");
    const auto init = lib.Bind<PFN_InitDLL>("InitDLL");
    ASSERT_TRUE(shutdown && select && config && init);

    EXPECT_EQ(shutdown(), 1) << "also without InitDLL";
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(init(), 1) << "a second call replaces the socket";
    CEthernetCfg record{};
    EXPECT_EQ(select(&record), 0) << "no display";
    EXPECT_EQ(config(nullptr), 0);

    // Another thread never shows windows, whatever the display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Starting from -1 shows that the 0 checked below came from the calls.
    int selected = -1;
    int configured = -1;
    std::thread other([&] {
        selected = select(nullptr);
        configured = config(&record);
    });
    other.join();
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(configured, 0);
    EXPECT_EQ(shutdown(), 1);
}

// The result counts characters without the terminator. An 8-byte buffer takes 7 of the 15
// characters of "Varnex Ethernet" and stays terminated; a null buffer of size 0 asks for the full
// length; an unknown id gives 0.
TEST(ConfiguratorLibrary, LooksUpItsTexts)
{
    Library lib;
    ASSERT_TRUE(lib.handle) << ::dlerror();
    const auto load = lib.Bind<PFN_VxeLoadString>("VxeLoadString");
    ASSERT_TRUE(load);
    char text[8];
    EXPECT_EQ(load(3276, text, sizeof text), 4);
    EXPECT_STREQ(text, "Quit");
    EXPECT_EQ(load(57344, text, sizeof text), 7) << "cut to the buffer";
    EXPECT_STREQ(text, "Varnex ");
    EXPECT_EQ(load(57344, nullptr, 0), 15);
    EXPECT_EQ(load(1, text, sizeof text), 0);
}

} // namespace
