// Time stamps: a cheap monotonic counter read at every result, turned into
// calendar time (UTC) only when a result is delivered.
#ifndef VX_CORE_TIMESTAMP_H
#define VX_CORE_TIMESTAMP_H

#include <cstdint>

#include <platform/wintypes.h>

struct TimeStamp {
    int64_t counter = 0;
    int64_t absolute = 0; // microseconds since 1 January 1601 (UTC)
    DWORD isAbsolute = 0; // the absolute time is valid and wins
    void Clear() { *this = TimeStamp{}; }
};

// The clock the time base reads; tests replace it to pin conversions.
struct TimeSource {
    int64_t (*counterFrequency)();  // ticks per second
    int64_t (*counterNow)();        // monotonic ticks
    int64_t (*systemTimeFileTime)(); // UTC now, 100 ns since 1601
};
const TimeSource &DefaultTimeSource();
void SetTimeSource(const TimeSource &source);

// Anchors the counter to the system clock; called by InitializeHSIOServer.
void InitTimeStamps();

int64_t CounterNow();
int64_t CounterFrequency();
int64_t TicksPerMillisecond();

void Stamp(TimeStamp &ts);
void SetTimeStampAbsolute(TimeStamp &ts, const FILETIME &value);

int64_t CounterToMicroseconds(int64_t counter);
FILETIME CounterToFileTime(int64_t counter);
SYSTEMTIME CounterToSystemTime(int64_t counter);
double TimeStampToDate(const TimeStamp &ts);

// FILETIME as one 64-bit number of 100 ns units and back.
inline int64_t FileTimeToInt(const FILETIME &ft)
{
    return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
inline FILETIME IntToFileTime(int64_t v)
{
    return FILETIME{DWORD(uint64_t(v) & 0xFFFFFFFFu), DWORD(uint64_t(v) >> 32)};
}

// Calendar helpers (UTC, proleptic Gregorian) used by the conversions.
SYSTEMTIME FileTimeIntToSystemTime(int64_t ft100ns);
double SystemTimeToOleDate(const SYSTEMTIME &st);

#endif
