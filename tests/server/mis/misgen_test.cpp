/*
 * Guards the link between the .desc sources and the checked-in fixtures by encoding the sources
 * again and comparing the results, and checks how the description parser reports mistakes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "misdesc.h"
#include "mis_test_support.h"

namespace {

// The checked-in fixtures are exactly what misgen makes of their descriptions.
TEST(Misgen, ReproducesEveryCheckedInFixture)
{
    size_t checked = 0;
    for (const auto &entry : std::filesystem::directory_iterator(FixturePath("src"))) {
        if (entry.path().extension() != ".desc")
            continue;
        misgen::Description d = misgen::ParseDescriptionFile(entry.path().string());
        std::string file = entry.path().stem().string() + (d.isModule ? ".mis" : ".cis");
        EXPECT_EQ(misgen::Encode(d), ReadFile(FixturePath(file))) << file;
        ++checked;
    }
    // Guards against passing on an empty or misplaced folder, where the loop would compare
    // nothing.
    EXPECT_GE(checked, 15u);
}

TEST(Misgen, ReportsTheLineOfAFault)
{
    try {
        misgen::ParseDescription("[module]\ntype_id = 0x0181\ncolour = red\n", "", "x.desc");
        FAIL();
    } catch (const misgen::DescriptionError &e) {
        // The third argument names the source in messages, and line numbers count from 1.
        EXPECT_STREQ(e.what(), "x.desc:3: unknown key colour");
    }
    EXPECT_THROW(misgen::ParseDescription("[error]\ncode = 1\n", "", "y.desc"), misgen::DescriptionError);
}

} // namespace
