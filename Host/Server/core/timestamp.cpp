/*
 * Turns readings of a monotonic counter into calendar time. InitTimeStamps takes a counter reading
 * and the system time as one anchor, and conversions add the counter's distance from it, so a
 * later change of the system clock does not shift them. A counter stamp passes through
 * microseconds since 1601, FILETIME units and SYSTEMTIME to an OLE date; an absolute stamp skips
 * the counter part. SetTimeSource belongs before InitTimeStamps, or readings and anchor come from
 * different clocks.
 */
#include "core/timestamp.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include <platform/calendar.h>

namespace {

// 1 January 1970 in 100 ns units since 1 January 1601.
constexpr int64_t kUnixEpochAs100ns = 116444736000000000LL;

int64_t MonotonicFrequency() { return 1000000000LL; }
int64_t MonotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
int64_t RealtimeFileTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochAs100ns + int64_t(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

const TimeSource kDefault{MonotonicFrequency, MonotonicNow, RealtimeFileTime};

std::atomic<const TimeSource *> g_source{&kDefault};
TimeSource g_custom;

// Written once under the exclusive server-state lock before any worker runs.
struct TimeBase {
    int64_t frequency = 1000000000LL;
    int64_t ticksPerMs = 1000000LL;
    int64_t baseCounter = 0;
    int64_t baseTime = 0; // microseconds since 1601
};
TimeBase g_base;

} // namespace

const TimeSource &DefaultTimeSource() { return kDefault; }

void SetTimeSource(const TimeSource &source)
{
    // The copy is filled before its address is published, so the caller's object may go away after
    // the call.
    g_custom = source;
    g_source.store(&g_custom);
}

void InitTimeStamps()
{
    const TimeSource &src = *g_source.load();
    g_base.frequency = src.counterFrequency();
    // Rounds to the nearest tick: 3579545 Hz gives 3580. A counter slower than 500 Hz would round
    // to 0, so the result is held at 1 or more.
    g_base.ticksPerMs = int64_t(double(g_base.frequency) * 0.001 + 0.5);
    if (g_base.ticksPerMs < 1)
        g_base.ticksPerMs = 1;
    g_base.baseCounter = src.counterNow();
    g_base.baseTime = src.systemTimeFileTime() / 10;
}

int64_t CounterNow() { return g_source.load()->counterNow(); }
int64_t CounterFrequency() { return g_base.frequency; }
int64_t TicksPerMillisecond() { return g_base.ticksPerMs; }

void Stamp(TimeStamp &ts) { ts.counter = CounterNow(); }

void SetTimeStampAbsolute(TimeStamp &ts, const FILETIME &value)
{
    ts.absolute = FileTimeToInt(value) / 10;
    ts.isAbsolute = 1;
}

int64_t CounterToMicroseconds(int64_t counter)
{
    // Subtracting as integers first leaves the double only the span since the anchor. At 1 GHz,
    // 1500600 ticks are 1500.6 us, which becomes 1501. Counters before the anchor give a negative
    // span, so the half is subtracted there to round away from zero as well.
    double us = double(counter - g_base.baseCounter) / double(g_base.frequency) * 1000000.0;
    us = us > 0 ? us + 0.5 : us - 0.5;
    return int64_t(std::trunc(us)) + g_base.baseTime;
}

FILETIME CounterToFileTime(int64_t counter) { return IntToFileTime(CounterToMicroseconds(counter) * 10); }

SYSTEMTIME FileTimeIntToSystemTime(int64_t ft100ns)
{
    const int64_t ms = ft100ns / 10000;
    int64_t days = ms / vx::calendar::kMsPerDay;
    int64_t msOfDay = ms % vx::calendar::kMsPerDay;
    // Division truncates toward zero, so times before 1601 need a borrowed day: -1 ms becomes day
    // -1 with the last millisecond of that day.
    if (msOfDay < 0) {
        msOfDay += vx::calendar::kMsPerDay;
        --days;
    }
    return vx::calendar::SystemTimeOf(days - vx::calendar::kDaysFrom1601, msOfDay);
}

SYSTEMTIME CounterToSystemTime(int64_t counter) { return FileTimeIntToSystemTime(FileTimeToInt(CounterToFileTime(counter))); }

double SystemTimeToOleDate(const SYSTEMTIME &st)
{
    const int64_t days =
        vx::calendar::DaysFromCivil(st.wYear, st.wMonth, st.wDay) + vx::calendar::kDaysFrom1899_12_30;
    const double dayFraction = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
    // OLE DATEs before 1899-12-30 count the time of day away from zero.
    const double ms = st.wMilliseconds * 1.1574074074074074e-8;
    // The factor above is one millisecond as a fraction of a day. 06:00 on 1899-12-31 is day 1 and
    // gives 1.25; 06:00 on 1899-12-29 is day -1 and gives -1.25, not -0.75.
    return days >= 0 ? double(days) + dayFraction + ms : double(days) - dayFraction - ms;
}

double TimeStampToDate(const TimeStamp &ts)
{
    SYSTEMTIME st = ts.isAbsolute ? FileTimeIntToSystemTime(ts.absolute * 10) : CounterToSystemTime(ts.counter);
    return SystemTimeToOleDate(st);
}
