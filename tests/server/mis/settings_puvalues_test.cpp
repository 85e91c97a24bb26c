/*
 * Tests CVXPUValues, which holds one value per module point and writes the output points as an
 * analog part and a discrete part joined by a question mark. The module given to Init or
 * ParseElement decides which part a point belongs to, and inputs appear in neither. Building after
 * a parse shows which values were taken and which stayed zero.
 */
#include <gtest/gtest.h>

#include "mis/settings_puvalues.h"
#include "mis_test_support.h"

namespace {

// Points: 0 and 1 analog outputs, 2 to 4 discrete outputs, 5 a discrete input.
const char kOutputs[] = R"(
[module]
type_id = 0x0172
name = VX-4205
[channel]
type = 0x0041
count = 2
kind = 3
width = 16
[channel]
type = 0x0032
count = 1
kind = 1
width = 3
[channel]
type = 0x0021
count = 1
kind = 0
width = 1
)";

TEST(VXPUValues, BuildsAnalogHighestFirstAndDiscreteMasks)
{
    auto m = ModuleFromDescription(kOutputs);
    CVXPUValues p;
    ASSERT_TRUE(p.Init(m.get()));
    p.SetValue(0, 0x1000);
    p.SetValue(1, 0x2000);
    p.SetValue(3, 1);
    p.SetValue(5, 1); // an input: in no part
    EXPECT_EQ(p.BuildAnalog(), "0003" "2000" "1000");
    // Mask 001C covers the discrete outputs 2 to 4, and 0008 has only the bit of point 3 on.
    EXPECT_EQ(p.BuildDiscrete(), "001C" "0008");
    EXPECT_EQ(p.BuildElement(), "000320001000?001C0008");
    // The arguments are the first and last point, both included: 1 to 3 holds a single analog
    // output, point 1. A reversed range, or one ending at 6 when the last point is 5, gives an
    // empty text.
    EXPECT_EQ(p.BuildAnalog(1, 3), "0002" "2000");
    EXPECT_EQ(p.BuildDiscrete(3, 4), "0018" "0008");
    EXPECT_EQ(p.BuildAnalog(3, 2), "");
    EXPECT_EQ(p.BuildDiscrete(0, 6), "");
}

TEST(VXPUValues, ElementTextRoundTripsAndSplitsAtTheQuestionMark)
{
    auto m = ModuleFromDescription(kOutputs);
    CVXPUValues p;
    ASSERT_TRUE(p.ParseElement(m.get(), "000320001000?001C0008"));
    WORD v = 0;
    EXPECT_TRUE(p.GetValue(1, v));
    EXPECT_EQ(v, 0x2000);
    EXPECT_TRUE(p.GetValue(3, v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(p.GetValue(2, v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(p.BuildElement(), "000320001000?001C0008");

    // Leading "?": discrete outputs only; no "?": the whole text is the discrete part.
    for (const char *text : {"?00140014", "00140014"}) {
        CVXPUValues q;
        ASSERT_TRUE(q.ParseElement(m.get(), text)) << text;
        // Mask 0014 names points 2 and 4 only. Building still lists point 3 in mask 001C with its
        // bit off, and the analog outputs as zeros.
        EXPECT_EQ(q.BuildElement(), "000300000000?001C0014") << text;
    }
    CVXPUValues empty;
    ASSERT_TRUE(empty.ParseElement(m.get(), ""));
    EXPECT_EQ(empty.BuildElement(), "000300000000?001C0000");
}

TEST(VXPUValues, RefusesDamagedPartsAndPointsThatAreNotThere)
{
    auto m = ModuleFromDescription(kOutputs);
    CVXPUValues p;
    WORD v = 9;
    EXPECT_FALSE(p.SetValue(0, 1)); // no points yet
    ASSERT_TRUE(p.Init(m.get()));
    EXPECT_FALSE(p.ParseAnalog("0003" "2000" "10"));
    EXPECT_FALSE(p.ParseAnalog("00G3"));
    EXPECT_FALSE(p.ParseDiscrete("001"));
    // After three refused parts the values are still the zeros from Init.
    EXPECT_EQ(p.BuildElement(), "000300000000?001C0000");
    EXPECT_FALSE(p.SetValue(6, 1));
    EXPECT_FALSE(p.GetValue(-1, v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(p.GetKind(0), 3);
    EXPECT_EQ(p.GetKind(6), 0xFFFF);
}

} // namespace
