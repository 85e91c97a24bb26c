#include "core/timestamp.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace {

// Days from 1 January 1601 to 1 January 1970, and to 30 December 1899.
constexpr int64_t kUnixEpochAs100ns = 116444736000000000LL;
constexpr int64_t kDaysFrom1601To1899_12_30 = 109205;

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

// Days since 1 January 1601 of a civil date.
int64_t DaysFrom1601(int64_t y, unsigned m, unsigned d)
{
    // Days from civil (Howard Hinnant's algorithm), shifted to 1601.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t daysFrom1970 = era * 146097 + int64_t(doe) - 719468;
    return daysFrom1970 + 134774; // 1601-01-01 .. 1970-01-01
}

} // namespace

const TimeSource &DefaultTimeSource() { return kDefault; }

void SetTimeSource(const TimeSource &source)
{
    g_custom = source;
    g_source.store(&g_custom);
}

void InitTimeStamps()
{
    const TimeSource &src = *g_source.load();
    g_base.frequency = src.counterFrequency();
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
    double us = double(counter - g_base.baseCounter) / double(g_base.frequency) * 1000000.0;
    us = us > 0 ? us + 0.5 : us - 0.5;
    return int64_t(std::trunc(us)) + g_base.baseTime;
}

FILETIME CounterToFileTime(int64_t counter) { return IntToFileTime(CounterToMicroseconds(counter) * 10); }

SYSTEMTIME FileTimeIntToSystemTime(int64_t ft100ns)
{
    int64_t ms = ft100ns / 10000;
    int64_t days = ms / 86400000;
    int64_t msOfDay = ms % 86400000;
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    // Civil from days (inverse of DaysFrom1601).
    int64_t z = days - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;

    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wDayOfWeek = WORD(((days % 7) + 7 + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = WORD(msOfDay / 3600000);
    st.wMinute = WORD(msOfDay / 60000 % 60);
    st.wSecond = WORD(msOfDay / 1000 % 60);
    st.wMilliseconds = WORD(msOfDay % 1000);
    return st;
}

SYSTEMTIME CounterToSystemTime(int64_t counter) { return FileTimeIntToSystemTime(FileTimeToInt(CounterToFileTime(counter))); }

double SystemTimeToOleDate(const SYSTEMTIME &st)
{
    const int64_t days = DaysFrom1601(st.wYear, st.wMonth, st.wDay) - kDaysFrom1601To1899_12_30;
    const double dayFraction = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
    // OLE DATEs before 1899-12-30 count the time of day away from zero.
    const double ms = st.wMilliseconds * 1.1574074074074074e-8;
    return days >= 0 ? double(days) + dayFraction + ms : double(days) - dayFraction - ms;
}

double TimeStampToDate(const TimeStamp &ts)
{
    SYSTEMTIME st = ts.isAbsolute ? FileTimeIntToSystemTime(ts.absolute * 10) : CounterToSystemTime(ts.counter);
    return SystemTimeToOleDate(st);
}
