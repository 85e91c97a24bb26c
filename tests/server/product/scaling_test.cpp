// Scaling between raw channel values and engineering units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "product/scaling.h"

TEST(Scaling, RawSpansTheRange)
{
    EXPECT_FLOAT_EQ(float(RawToScaled(-10, 10, 0)), -10.0f);
    EXPECT_FLOAT_EQ(float(RawToScaled(-10, 10, 65535)), 10.0f);
    EXPECT_NEAR(RawToScaled(-10, 10, 32768), 0.00015, 0.00001);
    long raw = 0;
    // The middle of the range is 32767.5 and the fraction is dropped, giving 32767; the upper
    // limit itself is still valid.
    EXPECT_EQ(ScaledToRaw(0, 20, 10.0f, raw), 0u);
    EXPECT_EQ(raw, 32767);
    EXPECT_EQ(ScaledToRaw(0, 20, 20.0f, raw), 0u);
    EXPECT_EQ(raw, 65535);
}

TEST(Scaling, ValuesThatCannotBeScaledAreRefused)
{
    long raw = -1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float low, high, value;
    } cases[] = {{0, 20, 20.5f}, {0, 20, -0.1f}, {5, 5, 5.0f}, {0, 20, nan}, {10, 0, 5.0f}};
    // Above, below, a range of no width, not a number, and a reversed range. NaN makes ordinary
    // comparisons false, so a check that only looks for too low or too high would let it through.
    for (const auto &c : cases)
        EXPECT_EQ(ScaledToRaw(c.low, c.high, c.value, raw), 33153u) << c.low << " " << c.high << " " << c.value;
    EXPECT_EQ(raw, -1);
}
