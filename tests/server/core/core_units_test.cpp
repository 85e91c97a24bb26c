// Units of the server core that need no running server: the range set of the
// handle pools, time stamps, the VARTYPE tables and the empty hook slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <common/vartypes.h>

#include "core/cset.h"
#include "core/product_hooks.h"
#include "core/timestamp.h"

// TakeLowest removes what it returns, and 0 means that the set is empty. Removing both ends of the
// merged range [5, 7] has to leave 6, which shows that ranges are trimmed and not dropped.
TEST(CSet, TakesLowestAndMergesNeighbours)
{
    CSet s;
    EXPECT_EQ(s.TakeLowest(), 0u);
    s.Add(5);
    s.Add(7);
    EXPECT_TRUE(s.Contains(5));
    EXPECT_FALSE(s.Contains(6));
    s.Add(6); // bridges [5] and [7] into [5, 7]
    s.Remove(5);
    s.Remove(7);
    EXPECT_TRUE(s.Contains(6));
    EXPECT_EQ(s.TakeLowest(), 6u);
    EXPECT_TRUE(s.Empty());
}

TEST(CSet, RemoveSplitsARange)
{
    CSet s(1, 10);
    s.Remove(4);
    EXPECT_FALSE(s.Contains(4));
    EXPECT_TRUE(s.Contains(3));
    EXPECT_TRUE(s.Contains(5));
    std::vector<uint32_t> taken;
    // The 0 from the empty set ends the loop, so 0 cannot serve as a member here.
    while (uint32_t v = s.TakeLowest())
        taken.push_back(v);
    EXPECT_EQ(taken, (std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10}));
}

// At the largest 32-bit value, "one past the end" wraps to 0. Removing and adding 4294967295
// checks that finding a neighbour works without that sum.
TEST(CSet, FullRangeEnds)
{
    CSet s(1, 4294967295u);
    s.Remove(4294967295u);
    EXPECT_FALSE(s.Contains(4294967295u));
    s.Add(4294967295u);
    EXPECT_TRUE(s.Contains(4294967295u));
    EXPECT_EQ(s.TakeLowest(), 1u);
}

namespace {
// The three functions below read these variables at the time of the call, so a test can move the
// clock without installing a new source.
int64_t g_freq = 2000000;
int64_t g_now = 1000;
int64_t g_wall = 0;
int64_t Freq() { return g_freq; }
int64_t Now() { return g_now; }
int64_t Wall() { return g_wall; }

// 100 ns units since 1601 of a UTC calendar time.
int64_t FileTimeOf(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // The third field is the day of the week, left at 0. The time fields are 0 as well, so the
    // date comes out as whole days and the time is added below in integers.
    SYSTEMTIME st{WORD(y), WORD(mo), 0, WORD(d), 0, 0, 0, 0};
    // Whole days from the calendar; 1601-01-01 to 1899-12-30 is 109205 days.
    const int64_t days = int64_t(SystemTimeToOleDate(st)) + 109205;
    return days * 864000000000LL + ((h * 60LL + mi) * 60 + s) * 10000000LL + ms * 10000LL;
}
} // namespace

TEST(TimeStamps, CounterConversionRoundsHalvesAwayFromZero)
{
    // The counter value 1000 is tied to the wall time. 1005 is 5 ticks or 2.5 microseconds later
    // and rounds to 3; 995 is 2.5 earlier and rounds to -3.
    g_freq = 2000000; // half a microsecond per tick
    g_now = 1000;
    g_wall = 131000000000000000LL;
    SetTimeSource({Freq, Now, Wall});
    InitTimeStamps();
    const int64_t base = g_wall / 10;
    EXPECT_EQ(CounterToMicroseconds(1000), base);
    EXPECT_EQ(CounterToMicroseconds(1005), base + 3);
    EXPECT_EQ(CounterToMicroseconds(995), base - 3);
    EXPECT_EQ(TicksPerMillisecond(), 2000);

    g_freq = 3579545;
    // InitTimeStamps has to run again after the frequency changes. 3579545 / 1000 is 3579.545,
    // which rounds up to 3580.
    InitTimeStamps();
    EXPECT_EQ(TicksPerMillisecond(), 3580);
    // The source is shared by the whole process, so the real clock is put back for later tests.
    SetTimeSource(DefaultTimeSource());
}

TEST(TimeStamps, AbsoluteTimeBecomesAUtcOleDate)
{
    setenv("TZ", "Asia/Kolkata", 1); // nothing may convert to local time
    TimeStamp ts;
    FILETIME ft = IntToFileTime(FileTimeOf(2000, 1, 1, 0, 0, 0, 250));
    SetTimeStampAbsolute(ts, ft);
    // 36526 is 2000-01-01 in days since 1899-12-30, and the factor is one millisecond as a part of
    // a day. A local conversion would add 5.5 hours.
    EXPECT_DOUBLE_EQ(TimeStampToDate(ts), 36526.0 + 250 * 1.1574074074074074e-8);
    unsetenv("TZ");
}

TEST(TimeStamps, CounterStampsConvertThroughTheTimeBase)
{
    g_freq = 1000; // one tick per millisecond
    g_now = 0;
    g_wall = FileTimeOf(2024, 2, 29, 23, 59, 59, 0);
    SetTimeSource({Freq, Now, Wall});
    InitTimeStamps();
    TimeStamp ts;
    // The half second past midnight crosses the leap day, so the day part has to change as well as
    // the time.
    ts.counter = 1500; // 1.5 s later: 2024-03-01 00:00:00.500
    const double expected = 45352.0 + 500 * 1.1574074074074074e-8;
    // Several threads convert at once, each into its own result.
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so no element moves while they write.
    // Joining them comes before the results are read.
    std::vector<double> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = TimeStampToDate(ts); });
    for (auto &t : threads)
        t.join();
    for (double r : results)
        EXPECT_DOUBLE_EQ(r, expected);
    SetTimeSource(DefaultTimeSource());
}

TEST(VarTypes, SizesAndNames)
{
    // A size of 0 means that the table gives none. This covers arrays and BSTR, but also VT_DATE
    // and VT_CY.
    const std::pair<VARTYPE, int> sizes[] = {
        {VT_BOOL, 2},        {VT_UINT, 4}, {VT_BSTR, 0}, {VT_DATE, 0}, {VARTYPE(VT_I2 | VT_ARRAY), 0},
        {VT_I1, 1},          {VT_UI1, 1},  {VT_R4, 4},   {VT_R8, 8},   {VT_UI8, 8},
        {VT_EMPTY, 0},       {VT_CY, 0},
    };
    for (auto [vt, size] : sizes)
        EXPECT_EQ(VarTypeSize(vt), size) << vt;
    EXPECT_EQ(LookupVarType("VT_UI4"), VT_UI4);
    EXPECT_EQ(LookupVarType("VT_CLSID"), VT_CLSID);
    // Names are matched with their case, and VT_ERROR stands for a name that is not in the table.
    EXPECT_EQ(LookupVarType("vt_ui4"), VT_ERROR);
    EXPECT_EQ(LookupVarType("VT_DECIMAL"), VT_ERROR);
}

TEST(ProductHooks, ConfiguratorIsNotAvailableWhileItsSlotIsEmpty)
{
    // Works on a copy of the default hooks with one slot emptied. The installed set is global, so
    // the defaults go back in at the end.
    CProductHooks hooks = DefaultProductHooks();
    hooks.CreateConfigurator = nullptr;
    InstallProductHooks(hooks);
    std::shared_ptr<CVXConfigurator> configurator;
    EXPECT_EQ(CreateConfigurator("port", &configurator), DWORD(HS_NOT_IMPLEMENTED));
    EXPECT_EQ(configurator, nullptr);
    InstallProductHooks(DefaultProductHooks());
}
