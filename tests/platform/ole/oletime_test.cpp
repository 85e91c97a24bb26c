/*
 * Checks the conversions between SYSTEMTIME and two other time formats: the OLE DATE, a count of
 * days with the time as a fraction, and FILETIME, a count of 100-nanosecond ticks since 1601. Each
 * table row is converted in both directions, and further cases cover rounding and refused input.
 * DATE conversion works to the second, while FILETIME keeps milliseconds.
 */
#include <platform/oleauto.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Leaves wDayOfWeek at 0. The conversions to SYSTEMTIME derive it, so the tables carry the
// expected weekday in a field of its own.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// Skips wDayOfWeek, which Time does not fill in and the callers check themselves.
void ExpectSameTime(const SYSTEMTIME &got, const SYSTEMTIME &want)
{
    EXPECT_EQ(got.wYear, want.wYear);
    EXPECT_EQ(got.wMonth, want.wMonth);
    EXPECT_EQ(got.wDay, want.wDay);
    EXPECT_EQ(got.wHour, want.wHour);
    EXPECT_EQ(got.wMinute, want.wMinute);
    EXPECT_EQ(got.wSecond, want.wSecond);
    EXPECT_EQ(got.wMilliseconds, want.wMilliseconds);
}

TEST(OleDate, ConvertsBothWays)
{
    struct Row {
        SYSTEMTIME st;
        DATE date;
        WORD dayOfWeek;
    };
    // Day 0 is 30 December 1899, and weekdays count from Sunday as 0. The time is a fraction of 24
    // hours: 18:00 adds 18 / 24 = 0.75. In -1.25 the whole part goes one day back and 0.25 then
    // adds six hours.
    const Row rows[] = {
        {Time(1899, 12, 30), 0.0, 6},
        {Time(1900, 1, 1), 2.0, 1},
        {Time(2000, 1, 1), 36526.0, 6},
        {Time(2000, 1, 1, 18), 36526.75, 6},
        {Time(2000, 2, 29, 12), 36585.5, 2},
        {Time(1899, 12, 29, 6), -1.25, 5}, // before day 0 the fraction counts forward
        {Time(100, 1, 1), -657434.0, 5},
        {Time(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.date);
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&r.st, &d));
        EXPECT_DOUBLE_EQ(d, r.date);
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(r.date, &st));
        ExpectSameTime(st, r.st);
        EXPECT_EQ(st.wDayOfWeek, r.dayOfWeek);
    }
}

TEST(OleDate, RoundsToTheSecondAndRefusesWhatIsOutOfRange)
{
    SYSTEMTIME st{};
    // Noon plus 0.6 seconds rounds up to 12:00:01.
    ASSERT_TRUE(VariantTimeToSystemTime(36526.5 + 0.6 / 86400, &st));
    ExpectSameTime(st, Time(2000, 1, 1, 12, 0, 1));
    ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + 86399.6 / 86400, &st)); // rounds into the next day
    ExpectSameTime(st, Time(2000, 1, 2));
    DATE d = 0;
    const SYSTEMTIME withMs = Time(2000, 1, 1, 0, 0, 0, 999);
    ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &d));
    EXPECT_EQ(d, 36526.0); // milliseconds are left out

    // The first two lie one day outside the limits of the first test's table, -657434 and 2958465.
    // The last is far too large for an integer day count.
    for (DATE bad : {-657435.0, 2958466.0, 1e300})
        EXPECT_FALSE(VariantTimeToSystemTime(bad, &st)) << bad;
    // Each entry breaks one rule: 29 February outside a leap year, month 13, day 0, hour 24,
    // minute 60, and years on either side of 100 to 9999.
    for (const SYSTEMTIME &bad : {Time(2001, 2, 29), Time(2000, 13, 1), Time(2000, 1, 0), Time(2000, 1, 1, 24),
                                  Time(2000, 1, 1, 0, 60), Time(99, 1, 1), Time(10000, 1, 1)})
        EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
}

// Splits the 64-bit tick count into the low and high halves of a FILETIME.
FILETIME Ticks(uint64_t t) { return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

TEST(FileTime, ConvertsBothWaysWithMilliseconds)
{
    struct Row {
        SYSTEMTIME st;
        uint64_t ticks;
        WORD dayOfWeek;
    };
    const Row rows[] = {
        {Time(1601, 1, 1), 0, 1},
        {Time(1970, 1, 1), 116444736000000000ull, 4},
        {Time(2000, 1, 1, 0, 0, 0, 250), 125911584002500000ull, 6},
        {Time(2024, 2, 29, 23, 59, 59, 999), 133537247999990000ull, 4},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ticks);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&r.st, &ft));
        EXPECT_EQ((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, r.ticks);
        SYSTEMTIME st{};
        // A millisecond is 10000 ticks, so 9999 more is the largest addition that must not change
        // the result.
        const FILETIME in = Ticks(r.ticks + 9999); // below a millisecond: truncated
        ASSERT_TRUE(FileTimeToSystemTime(&in, &st));
        ExpectSameTime(st, r.st);
        EXPECT_EQ(st.wDayOfWeek, r.dayOfWeek);
    }
    SYSTEMTIME st{};
    // With the top bit set the count is negative when read as signed, and such times are refused.
    const FILETIME negative = Ticks(uint64_t{1} << 63);
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
    FILETIME ft{};
    // The day before the 1601 epoch, a millisecond value of 1000 and 31 April are all refused.
    for (const SYSTEMTIME &bad : {Time(1600, 12, 31), Time(2000, 1, 1, 0, 0, 0, 1000), Time(2000, 4, 31)})
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

} // namespace
