// Simulator module descriptions read from the module information fixtures.
#include "item_table.h"
#include "mis_desc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vxethsim {
namespace {

// Loads module information files from the test data directory and checks the descriptions, then
// builds an item table from one of them to see that its values and text arrive there. Damaged and
// absent files have to give no description.
std::string Fixture(const char *name) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + name; }

TEST(MisDesc, MixedModuleGivesItsPointsItemsAndText)
{
    auto desc = DescFromMisFile(Fixture("vx5412.mis"));
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->typeId, 0x01A5);
    EXPECT_EQ(desc->name, "VX-5412");
    EXPECT_FALSE(desc->network);
    EXPECT_EQ(desc->points, (std::vector<WORD>{0x21, 0x21, 0x21, 0x21, 0x41, 0x41, 0x61, 0x61}));
    std::ifstream in(Fixture("vx5412.mis"));
    std::stringstream text;
    text << in.rdbuf();
    // The loader cuts line ends and spaces from the end, so this holds only as long as the fixture
    // ends with neither.
    EXPECT_EQ(desc->misText, text.str());

    ItemTable table;
    table.Build(NetworkModuleDesc(), {{2, *desc}}, "1.00", 0);
    // The kind text of "VX-5412" is empty: the device text is the position.
    for (const char *name : {"VX\\2\\00\\Attributes\\Inputfilter", "VX\\2\\06\\Commands\\Counter",
                             "VX\\Control\\MIS2", "VX\\2\\DeadbandConfiguration"})
        EXPECT_TRUE(table.Find(name)) << name;
    // Point 4 has type 0x41, the first after the four discrete inputs; with an empty kind its name
    // has the bare position 2.
    ASSERT_TRUE(table.Find("VX\\2\\04"));
    EXPECT_TRUE(table.Find("VX\\2\\04")->writable); // an analog output
    EXPECT_EQ(table.Find("VX\\2\\04")->value.Type(), OSD_DOUBLE);
    std::string config;
    EXPECT_TRUE(table.Find("VX\\2\\ConfigurationTable")->value.GetAnsi(config));
    // Inputs: range 0, filter 1; each of the four outputs: range 1.
    EXPECT_EQ(config, "0001" "01" "01" "01" "01");
    std::string mis;
    EXPECT_TRUE(table.Find("VX\\Control\\MIS2")->value.GetAnsi(mis));
    EXPECT_EQ(mis, text.str());
}

TEST(MisDesc, NetworkModulesAndDamagedFiles)
{
    auto network = DescFromMisFile(Fixture("vx2400.mis"));
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->network);
    EXPECT_EQ(network->typeId, 0x0140);
    EXPECT_TRUE(network->points.empty());

    for (const char *bad : {"bad_version02.mis", "bad_endmark.mis", "bad_truncated.mis", "bad_empty.mis"})
        EXPECT_FALSE(DescFromMisFile(Fixture(bad))) << bad;
    // A missing file ends at the open check, before any parsing.
    EXPECT_FALSE(DescFromMisFile(Fixture("no-such-file.mis")));
}

} // namespace
} // namespace vxethsim
