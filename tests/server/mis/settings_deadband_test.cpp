/*
 * Checks how CVXDeadband keeps one raw 16-bit deadband per module point and converts it to and
 * from percent and text. Init takes the points from a module description and optionally fills them
 * from a text; until it succeeds the accessors have no points to work on. The tests share one
 * description that mixes input kinds, so that a point without a deadband sits between points that
 * have one.
 */
#include <gtest/gtest.h>

#include "mis/settings_deadband.h"
#include "mis_test_support.h"

namespace {

// Points of kinds 2, 2, 0, 4.
const char kMixedInputs[] = R"(
[module]
type_id = 0x0171
name = VX-3120
[channel]
type = 0x0011
count = 2
kind = 2
width = 16
[channel]
type = 0x0021
count = 1
kind = 0
width = 1
[channel]
type = 0x0061
count = 1
kind = 4
width = 32
)";

TEST(VXDeadband, PercentArithmeticAsPinned)
{
    auto m = ModuleFromDescription(kMixedInputs);
    CVXDeadband d;
    ASSERT_TRUE(d.Init(m.get(), ""));
    struct Case {
        double percent;
        WORD raw;
    } const cases[] = {{50.0, 32767}, {100.0, 65534}, {150.0, 65534}, {-5.0, 0}, {0.0, 0}, {1.0, 655}, {99.999, 65534}};
    // The expected numbers fit a scale of 65535 with the fraction dropped: 50% is 32767.5 and
    // gives 32767, 1% gives 655. The top is 65534, so 100% set here does not read back as exactly
    // 100, whereas a raw 65535 does in the table below.
    for (const Case &c : cases) {
        ASSERT_TRUE(d.SetPercent(0, c.percent));
        WORD raw = 1;
        ASSERT_TRUE(d.GetRaw(0, raw));
        EXPECT_EQ(raw, c.raw) << c.percent;
    }
    struct Back {
        WORD raw;
        float percent;
    } const back[] = {{32767, 49.9992371f}, {65535, 100.0f}, {1, 0.00152590219f}, {0, 0.0f}};
    for (const Back &b : back) {
        ASSERT_TRUE(d.SetRaw(1, b.raw));
        float p = -1;
        ASSERT_TRUE(d.GetPercent(1, p));
        EXPECT_EQ(p, b.percent) << b.raw;
    }
}

TEST(VXDeadband, TextCoversAnalogAndCountInputsOnly)
{
    auto m = ModuleFromDescription(kMixedInputs);
    CVXDeadband d;
    ASSERT_TRUE(d.Init(m.get(), ""));
    d.SetRaw(0, 0x1111);
    d.SetRaw(1, 0x2222);
    d.SetRaw(2, 0x3333); // a discrete input takes no deadband
    d.SetRaw(3, 0x4444);
    // Mask 000B has bits 0, 1 and 3 set, leaving out the discrete point 2. Values follow with the
    // lowest point first.
    EXPECT_EQ(d.BuildText(), "000B" "1111" "2222" "4444");

    CVXDeadband e;
    ASSERT_TRUE(e.Init(m.get(), "0009" "0100" "0300"));
    WORD raw = 0;
    EXPECT_TRUE(e.GetRaw(0, raw));
    EXPECT_EQ(raw, 0x0100);
    EXPECT_TRUE(e.GetRaw(1, raw));
    // Point 1 is missing from mask 0009, so it stays at 0 and the second value goes to point 3.
    EXPECT_EQ(raw, 0);
    EXPECT_TRUE(e.GetRaw(3, raw));
    EXPECT_EQ(raw, 0x0300);

    CVXDeadband bad;
    EXPECT_FALSE(bad.Init(m.get(), "000B" "1111" "22"));
    EXPECT_TRUE(bad.GetRaw(0, raw));
    EXPECT_EQ(raw, 0); // nothing of the refused text was taken
}

TEST(VXDeadband, AccessorsFailForAPointThatIsNotThere)
{
    auto m = ModuleFromDescription(kMixedInputs);
    CVXDeadband d;
    WORD raw = 7;
    float percent = 7;
    EXPECT_FALSE(d.SetRaw(0, 1)); // no points yet
    ASSERT_TRUE(d.Init(m.get(), ""));
    for (int point : {-1, 4, 16}) {
        EXPECT_FALSE(d.IsValidIndex(point));
        EXPECT_FALSE(d.SetRaw(point, 1));
        EXPECT_FALSE(d.GetRaw(point, raw));
        EXPECT_FALSE(d.SetPercent(point, 10));
        EXPECT_FALSE(d.GetPercent(point, percent));
    }
    // Failed reads must leave the caller's variables alone.
    EXPECT_EQ(raw, 7);
    EXPECT_EQ(percent, 7);

    auto network = ModuleFromDescription("[module]\nkind = network\ntype_id = 0x0110\nname = VX-2100\n");
    // The holder had four points from the earlier Init. A failed Init drops them instead of
    // keeping the old module's values.
    EXPECT_FALSE(d.Init(network.get(), "000B"));
    EXPECT_EQ(d.GetPointCount(), 0);
    EXPECT_EQ(d.BuildText(), "");
}

TEST(VXDeadband, SupportedThroughTheEthernetConfiguratorOnInputsOnly)
{
    auto inputs = ModuleFromDescription(kMixedInputs);
    auto outputs = std::make_shared<CModule>();
    ASSERT_EQ(outputs->Open(FixturePath("vx4216.mis"), MIS_SOURCE_FILE), 0u);
    ASSERT_EQ(outputs->Close({}, MIS_SOURCE_FILE), 0u);
    EXPECT_TRUE(IsDeadbandSupported(true, inputs.get()));
    EXPECT_FALSE(IsDeadbandSupported(false, inputs.get()));
    EXPECT_FALSE(IsDeadbandSupported(true, outputs.get()));
    EXPECT_FALSE(IsDeadbandSupported(true, nullptr));
}

} // namespace
