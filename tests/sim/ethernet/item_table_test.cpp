// The simulated module's data items: names, defaults and write checks.
#include "item_table.h"

#include <gtest/gtest.h>

namespace vxethsim {
namespace {

// Two discrete inputs, two discrete outputs, two analog inputs with an
// attribute and a command register, two count outputs.
ModuleDesc MixedModule()
{
    ModuleDesc m;
    m.typeId = 0x01C8;
    m.name = "VX-MX-8";
    // A discrete entry makes two points from a width of 2 with a count of 1; the analog and count
    // entries below make two from a count of 2, whatever their width. That gives points 0 and 1, 2
    // and 3, 4 and 5, 6 and 7 in the order added.
    m.AddChannel({0x21, 0, 1, 2, 0, {{0, "Input filter", 1}}, {}});
    m.AddChannel({0x31, 1, 1, 2, 0, {}, {}});
    m.AddChannel({0x11, 2, 2, 16, 3, {{0, "Filter", 0}, {1, "Averaging", 4}}, {{0, "Zero Cal", 0}}});
    m.AddChannel({0x61, 5, 2, 32, 1, {}, {}});
    return m;
}

class ItemTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The gap at position 2 shows up as FFFF in AllMIDs, and the changed type id tells the two
        // otherwise equal modules apart there.
        std::map<unsigned, ModuleDesc> modules{{1, MixedModule()}, {3, MixedModule()}};
        modules[3].typeId = 0x0192;
        table.Build(NetworkModuleDesc(), modules, "2.05", 42);
    }
    ItemTable table;
};

TEST(ModuleDesc, KindAndPoints)
{
    // The kind is the letters right after the hyphen: "VX-AI8" stops at the digit, "VX-3108" has
    // digits at once and "VX" has no hyphen, so both of these give an empty text.
    struct Case {
        const char *name;
        const char *kind;
    } cases[] = {{"VX-MX-8", "MX"}, {"VX-AI8", "AI"}, {"VX-3108", ""}, {"VX-QB-30", "QB"}, {"VX", ""}};
    for (const auto &c : cases) {
        ModuleDesc m;
        m.name = c.name;
        EXPECT_EQ(m.Kind(), c.kind) << c.name;
    }
    const ModuleDesc m = MixedModule();
    EXPECT_EQ(m.points, (std::vector<WORD>{0x21, 0x21, 0x31, 0x31, 0x11, 0x11, 0x61, 0x61}));

    ModuleDesc big; // points beyond 16 are dropped
    // This channel alone fills the 16 points, so the four of the next one find no room.
    big.AddChannel({0x32, 1, 1, 16, 0, {}, {}});
    big.AddChannel({0x21, 0, 1, 4, 0, {}, {}});
    EXPECT_EQ(big.points.size(), kMaxPoints);
}

TEST_F(ItemTableTest, NamesFindTheirCanonicalItems)
{
    struct Case {
        const char *name;
        const char *canonical; // nullptr: no item by that name
    } cases[] = {
        {"VX\\1MX\\00", "VX\\1MX\\00"},
        {"VX\\01MX\\07", "VX\\1MX\\07"},
        {"VX\\3MX\\04\\Attributes\\Averaging", "VX\\3MX\\04\\Attributes\\Averaging"},
        {"VX\\1MX\\04\\Commands\\ZeroCal", "VX\\1MX\\04\\Commands\\ZeroCal"},
        {"VX\\1MX\\ConfigurationTable", "VX\\1MX\\ConfigurationTable"},
        {"VX\\Control\\AllMIDs", "VX\\Control\\AllMIDs"},
        {"VX\\Control\\ResetMod3", "VX\\Control\\ResetMod3"},
        {"VX\\1MX\\08", nullptr},                // no point 8
        {"VX\\2MX\\00", nullptr},                // nothing at position 2
        {"VX\\1\\00", nullptr},                  // kind missing
        {"VX\\1mx\\00", nullptr},                // kind in the wrong case
        {"VX\\1MX\\04\\Commands\\Zero Cal", nullptr}, // names lose their spaces
        {"VX\\Control\\MIS1", nullptr},          // the description has no text
        {"XX\\1MX\\00", nullptr},
        {"VX", nullptr},
    };
    for (const auto &c : cases) {
        // A name can fail in two places, and both count as not found: "VX\2MX\00" gets no
        // canonical name as nothing is placed at 2, while "VX\1MX\08" gets one that Find does not
        // know.
        auto name = table.Canonical(std::string_view(c.name));
        const DataItem *item = name ? table.Find(*name) : nullptr;
        if (c.canonical) {
            ASSERT_TRUE(item) << c.name;
            EXPECT_EQ(*name, c.canonical);
        } else {
            EXPECT_FALSE(item) << c.name;
        }
    }
}

TEST_F(ItemTableTest, ItemsStartWithTheirDefaults)
{
    auto text = [&](const char *name) {
        std::string s;
        // A missing item fails here by name and yields an empty text, so the remaining checks
        // still run.
        EXPECT_TRUE(table.Find(name) && table.Find(name)->value.GetAnsi(s)) << name;
        return s;
    };
    // Position 0 is the network module; position 2 is empty.
    EXPECT_EQ(text("VX\\Control\\AllMIDs"), "04014001C8FFFF0192");
    EXPECT_EQ(text("VX\\Control\\Version"), "2.05");
    // Discrete groups at points 0 (width 2: range 00, filter 01) and 2
    // (width 2: range 00); the analog points 4 and 5 one each (range 03,
    // attributes 00 and 04); the discrete pair at 6 (range 01, filter 01).
    EXPECT_EQ(text("VX\\1MX\\ConfigurationTable"), "0001" "00" "030004" "030004" "0101");
    // Four digits of mask and four for each of the 8 points make 36; the power-up settings have no
    // mask and take 32.
    EXPECT_EQ(text("VX\\1MX\\WatchdogSettings"), std::string(4 + 8 * 4, '0'));
    EXPECT_EQ(text("VX\\1MX\\PowerupSettings"), std::string(8 * 4, '0'));

    struct Point {
        const char *name;
        WORD type;
        bool writable;
    } points[] = {{"VX\\1MX\\00", OSD_BOOL, false},   {"VX\\1MX\\02", OSD_BOOL, true},
                  {"VX\\1MX\\04", OSD_DOUBLE, false}, {"VX\\1MX\\06", OSD_INTEGER, true},
                  {"VX\\Control\\AllMIDs", OSD_ANSI, false}, {"VX\\Control\\Reset", OSD_INTEGER, true}};
    for (const auto &p : points) {
        const DataItem *item = table.Find(p.name);
        ASSERT_TRUE(item) << p.name;
        EXPECT_EQ(item->value.Type(), p.type) << p.name;
        EXPECT_EQ(item->writable, p.writable) << p.name;
        EXPECT_EQ(item->time, 42u);
    }
    int64_t averaging = 0;
    // Point 5 is the second point of its channel type and has its own copy of the attribute; the
    // assertion guards the dereference below.
    ASSERT_TRUE(table.Find("VX\\1MX\\05\\Attributes\\Averaging"));
    EXPECT_TRUE(table.Find("VX\\1MX\\05\\Attributes\\Averaging")->value.GetInteger(averaging));
    EXPECT_EQ(averaging, 4);
}

TEST_F(ItemTableTest, WrittenValuesAreCheckedAgainstTheItem)
{
    // Conversions follow the item's form: 1.0 becomes true and 7.9 loses its fraction. The
    // power-up text needs 8 times 4 = 32 digits, but the watchdog text may shrink from 36 digits
    // to 8. The configuration text fails on its G, and its 12 characters would not match the 22 of
    // the default either.
    struct Case {
        const char *item;
        OsdValue in;
        bool fits;
        OsdValue stored;
    } cases[] = {
        {"VX\\1MX\\02", OsdValue(1.0), true, OsdValue(true)},
        {"VX\\1MX\\06", OsdValue(7.9), true, OsdValue(7)},
        {"VX\\1MX\\06", OsdValue::Ansi("x"), false, {}},
        {"VX\\1MX\\PowerupSettings", OsdValue::Ansi("0001000200030004000500060007000F"), true,
         OsdValue::Ansi("0001000200030004000500060007000F")},
        {"VX\\1MX\\PowerupSettings", OsdValue::Ansi("0001"), false, {}},  // one field per point
        {"VX\\1MX\\ConfigurationTable", OsdValue::Ansi("00010003000G"), false, {}},
        {"VX\\1MX\\WatchdogSettings", OsdValue::Ansi("00010005"), true, OsdValue::Ansi("00010005")},
        {"VX\\1MX\\WatchdogSettings", OsdValue(5.0), false, {}},
    };
    for (const auto &c : cases) {
        const DataItem *item = table.Find(c.item);
        ASSERT_TRUE(item) << c.item;
        OsdValue out;
        EXPECT_EQ(item->Coerce(c.in, out), c.fits) << c.item;
        if (c.fits) {
            EXPECT_EQ(out, c.stored) << c.item;
            // The type is compared as well, so that a number equal to the stored value but of
            // another type does not pass.
            EXPECT_EQ(out.Type(), c.stored.Type()) << c.item;
        }
    }
}

TEST_F(ItemTableTest, DataPointsOutliveRebuilds)
{
    table.DataPoint("GL\\Flow").value = OsdValue(3.5);
    // With no modules left only position 0 is counted, which gives "01" and the network module's
    // 0140; the GL item is carried over with its value.
    table.Build(NetworkModuleDesc(), {}, "1.00", 1);
    ASSERT_TRUE(table.Find("GL\\Flow"));
    EXPECT_EQ(table.Find("GL\\Flow")->value, OsdValue(3.5));
    EXPECT_FALSE(table.Find("VX\\1MX\\00"));
    std::string mids;
    EXPECT_TRUE(table.Find("VX\\Control\\AllMIDs")->value.GetAnsi(mids));
    EXPECT_EQ(mids, "010140");
}

} // namespace
} // namespace vxethsim
