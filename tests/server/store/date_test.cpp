// OLE DATE to FILETIME with milliseconds.
#include <gtest/gtest.h>

#include <cmath>

#include <common/ole_date.h>

namespace {

// Turns the result back into calendar fields with the system's own conversion, so that the tests
// can compare year to millisecond.
SYSTEMTIME Converted(double date)
{
    FILETIME ft{};
    EXPECT_EQ(DateToFileTime(date, &ft), S_OK) << date;
    SYSTEMTIME st{};
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
    return st;
}

// A date counts days, so dividing milliseconds by this gives the fraction to add.
constexpr double kMsPerDay = 86400000.0;

} // namespace

TEST(DateToFileTime, KeepsMillisecondsAndRoundsToTheNearest)
{
    struct Case {
        double date;
        WORD year, month, day, hour, minute, second, ms;
    };
    // Day 36526 is 1 January 2000. Day -1 is 29 December 1899, and the .25 of -1.25 is added to
    // it, which gives 06:00 and not 18:00 of the day before.
    const Case cases[] = {
        {36526.5 + 0.123 / 86400.0, 2000, 1, 1, 12, 0, 0, 123},
        {36526.75, 2000, 1, 1, 18, 0, 0, 0},
        {36526.0 + 59999.6 / kMsPerDay, 2000, 1, 1, 0, 1, 0, 0},     // up to the next minute
        {36526.0 + 86399999.7 / kMsPerDay, 2000, 1, 2, 0, 0, 0, 0},  // and the next day
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},                            // before 1899 the fraction counts forward
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        const SYSTEMTIME st = Converted(c.date);
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wMilliseconds, c.ms);
    }
    // Every millisecond of a second comes back exactly.
    for (int ms = 0; ms < 1000; ++ms) {
        // 3723000 ms is 01:02:03.000. Such fractions are not exact in a double, so cutting instead
        // of rounding would lose a millisecond for some of them.
        const SYSTEMTIME st = Converted(44000.0 + (3723000.0 + ms) / kMsPerDay);
        ASSERT_EQ(st.wHour * 3600000 + st.wMinute * 60000 + st.wSecond * 1000 + st.wMilliseconds, 3723000 + ms);
    }
}

TEST(DateToFileTime, DatesOutOfRangeFail)
{
    FILETIME ft{};
    // NaN compares false with every limit, so a plain range test would not necessarily catch it.
    EXPECT_EQ(DateToFileTime(std::nan(""), &ft), E_FAIL);
    EXPECT_EQ(DateToFileTime(-200000.0, &ft), E_FAIL); // before 1601
    EXPECT_EQ(DateToFileTime(3.0e6, &ft), E_FAIL);     // after 9999
    EXPECT_EQ(DateToFileTime(36526.0, nullptr), E_FAIL);
}
