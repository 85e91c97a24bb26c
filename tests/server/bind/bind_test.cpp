// The export binder: what it reports for files it cannot use, and that it
// binds every export of the server library and lets it go again.

#include <gtest/gtest.h>

#include <string>

#include <hsqbind.h>

#include "../../support/loaded_library.h"

namespace {

const std::string kLib = VX_LIB_DIR;

} // namespace

TEST(HsqLibrary, ReportsWhyAFileCannotBeUsed)
{
    struct Case {
        std::string path;
        std::string error;   // contained in Error()
        std::string missing; // Missing()
    };
    const Case cases[] = {
        {kLib + "/no-such-library.so", "no-such-library.so: cannot open shared object file", ""},
        {"libvarnex.so", "not an absolute path", ""},
        {kLib + "/libvxbind-partial.so", "does not export Advise", "Advise"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        HsqLibrary lib;
        EXPECT_FALSE(lib.Load(c.path));
        EXPECT_NE(lib.Error().find(c.error), std::string::npos) << lib.Error();
        EXPECT_EQ(lib.Missing(), c.missing);
        EXPECT_FALSE(lib.Loaded());
        EXPECT_EQ(lib.AddCommResource, nullptr);
    }
    EXPECT_FALSE(IsLoaded(kLib + "/libvxbind-partial.so"));
}

TEST(HsqLibrary, BindsEveryExportOfTheServer)
{
    HsqLibrary lib;
    ASSERT_TRUE(lib.Load(kLib + "/libvarnex.so")) << lib.Error();
    EXPECT_EQ(lib.Error(), "");
    EXPECT_EQ(lib.Missing(), "");
    int bound = 0;
#define VX_COUNT(name, args) bound += lib.name != nullptr;
    VX_HSQ_EXPORTS(VX_COUNT)
#undef VX_COUNT
    EXPECT_EQ(bound, VX_HSQ_EXPORT_COUNT);
    char text[256] = {};
    EXPECT_EQ(lib.ErrorMsg(HS_GENERAL_ERROR, text), 0u);
    EXPECT_STREQ(text, "General server error.");
}

TEST(HsqLibrary, UnloadsInItsDestructorAndOnReload)
{
    const std::string stub = kLib + "/libvxbind-stub.so";
    {
        HsqLibrary lib;
        ASSERT_TRUE(lib.Load(stub)) << lib.Error();
        EXPECT_TRUE(IsLoaded(stub));
        EXPECT_EQ(lib.Wait(1, 0), 0u);
        // A failed load of another file lets the first one go as well.
        EXPECT_FALSE(lib.Load(kLib + "/libvxbind-partial.so"));
        EXPECT_FALSE(IsLoaded(stub));
        EXPECT_EQ(lib.Wait, nullptr);
        ASSERT_TRUE(lib.Load(stub));
    }
    EXPECT_FALSE(IsLoaded(stub));
}
