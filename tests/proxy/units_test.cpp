// The proxy's conversions: status translation, time, value decoding and
// encoding, the write throttle and the value queue's growth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "error_tables.h"
#include "proxy_point.h"
#include "time_base.h"
#include "value_queue.h"
#include "write_throttle.h"

namespace {

TEST(ProxyTranslate, StatusesBecomeHostCodes)
{
    // A translated status stays in the low word and gets a prefix in the high one: 32827 is 0x803B
    // and becomes 0xFF9A803B. 32840 and 32807 come back unchanged. The result cannot be told from
    // the prefix: 32768 and 33445 both get 0x00C9, but give 1 and 2.
    struct Case {
        uint32_t status;
        uint32_t code;
        int result;
    } cases[] = {
        {0, 0, 0},
        {32827, 0xFF9A803Bu, 2},
        {32768, 0x00C98000u, 1},
        {32769, 0x00C98001u, 1},
        {32840, 32840, 1},
        {33491, 0xFFFD82D3u, 2},
        {32809, 0xFFFD8029u, 2},
        {32832, 0xFF378040u, 2},
        {32807, 32807, 2},
        {33445, 0x00C982A5u, 2},
        {32801, 0xFF918021u, 2},
    };
    for (const Case &c : cases) {
        int32_t code = int32_t(c.status);
        EXPECT_EQ(TranslateStatus(&code), c.result) << c.status;
        EXPECT_EQ(uint32_t(code), c.code) << c.status;
    }
}

TEST(ProxyTime, OleDatesBecomeSecondsSince1904)
{
    // OLE dates count days from 30 December 1899, so day 1462 is 1 January 1904, where the host's
    // seconds start; half a day more is 43200 seconds.
    EXPECT_EQ(OleDateToHostSeconds(1462.0), 0.0);
    EXPECT_EQ(OleDateToHostSeconds(1462.5), 43200.0);
    const double now = GetNowOleDate() * 86400.0;
    EXPECT_NEAR(now, std::round(now), 1e-3); // whole seconds
}

TEST(ProxyValues, DecodingFollowsTheNativeType)
{
    // With all bits set the signedness shows: two bytes are 65535 as VT_UI2 and -1 as VT_I2. As a
    // double, the largest VT_UI8 rounds to 2^64, and so does the literal in the table.
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        VARTYPE vt;
        uint32_t size;
        double value;
    } cases[] = {
        {VT_UI4, 4, 4294967295.0},
        {VT_I2, 2, -1.0},
        {VT_BOOL, 2, -1.0},
        {VT_UI2, 2, 65535.0},
        {VT_I1, 1, -1.0},
        {VT_UI1, 1, 255.0},
        {VT_I4, 4, -1.0},
        {VT_I8, 8, -1.0},
        {VT_UI8, 8, 18446744073709551615.0},
        {VT_UI4, 3, 0.0}, // a failed delivery shorter than one value
        {VT_BSTR, 8, 45000.5}, // no numeric value: the time stamp
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeValue(c.vt, ones, c.size, 45000.5), c.value) << c.vt << "/" << c.size;
}

TEST(ProxyValues, EncodingTruncatesAndSaturates)
{
    struct Case {
        VARTYPE vt;
        double value;
        int64_t expect;
    } cases[] = {
        {VT_I2, -2.9, -2},        {VT_I2, 1e9, 32767},     {VT_UI2, -5.0, 0},      {VT_UI2, 70000.0, 65535},
        {VT_I1, -300.0, -128},    {VT_UI1, 255.9, 255},    {VT_I4, 3e10, 2147483647}, {VT_UI4, 4294967295.0, 4294967295},
        {VT_I8, -1e30, std::numeric_limits<int64_t>::min()}, {VT_BOOL, -1.0, -1},
    };
    for (const Case &c : cases) {
        // Eight bytes hold the widest type in the table, so one size serves every row; decoding
        // then uses only the bytes of the type. Fractions are cut towards zero (-2.9 gives -2),
        // and values out of range stop at the nearest limit (-5 gives 0 in VT_UI2).
        std::vector<uint8_t> out(8, 0);
        ASSERT_TRUE(EncodeValue(c.vt, c.value, out)) << c.vt;
        EXPECT_EQ(DecodeValue(c.vt, out.data(), 8, 0), double(c.expect)) << c.vt << " " << c.value;
    }
    std::vector<uint8_t> r4(4);
    ASSERT_TRUE(EncodeValue(VT_R4, 1.5, r4));
    EXPECT_EQ(DecodeValue(VT_R4, r4.data(), 4, 0), 1.5);
    std::vector<uint8_t> small(1);
    EXPECT_FALSE(EncodeValue(VT_I4, 1.0, small)); // never past the buffer
    EXPECT_FALSE(EncodeValue(VT_BSTR, 1.0, r4));
}

TEST(ProxyThrottle, DropsFromFiveHundredOutstandingUntilOneHundred)
{
    CWriteThrottle t;
    int sent = 0, episodes = 0;
    // Sent is called only for a write that Admit let through. The 100 refused ones of the first
    // 600 do not count as outstanding, which is why 399 calls of Done leave 101.
    auto offer = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto d = t.Admit();
            episodes += d.episodeBegins;
            if (d.write) {
                t.Sent();
                ++sent;
            }
        }
    };
    offer(600);
    EXPECT_EQ(sent, 500);
    EXPECT_EQ(episodes, 1);
    for (int i = 0; i < 399; ++i)
        t.Done(); // 101 outstanding: still throttled
    offer(1);
    EXPECT_EQ(sent, 500);
    t.Done(); // 100
    offer(1);
    EXPECT_EQ(sent, 501);
    EXPECT_EQ(episodes, 1);
}

TEST(ProxyQueue, GrowsByTenEntries)
{
    CValueQueue q;
    EXPECT_EQ(q.Capacity(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(q.Push(i, 1.0, 2.0, 0), 1);
    EXPECT_EQ(q.Capacity(), 10u);
    // The tenth push only fills the queue; the eleventh finds it full and makes it grow from 10 to
    // 20.
    EXPECT_EQ(q.Push(10, 1.0, 2.0, 0), 1);
    EXPECT_EQ(q.Capacity(), 20u);
}

} // namespace
