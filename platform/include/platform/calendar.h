// Civil dates (UTC, proleptic Gregorian) as day counts and back: the one
// calendar arithmetic behind OLE DATEs, FILETIMEs and time stamps.
#ifndef VX_PLATFORM_CALENDAR_H
#define VX_PLATFORM_CALENDAR_H

#include <cstdint>

#include "platform/wintypes.h"

namespace vx::calendar {

// Days from 1 January 1970 back to the other epochs' first days.
inline constexpr int64_t kDaysFrom1601 = 134774;    // FILETIME: 1 January 1601
inline constexpr int64_t kDaysFrom1899_12_30 = 25569; // OLE DATE: 30 December 1899
inline constexpr int64_t kMsPerDay = 86400000;

struct CivilDate {
    int64_t year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
};

// Days from 1 January 1970; the year is shifted to start in March so that
// the leap day falls last.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr CivilDate CivilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned DaysInMonth(int64_t y, unsigned m)
{
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// The SYSTEMTIME of days since 1970 and msOfDay (0 to kMsPerDay - 1) within
// that day.
constexpr SYSTEMTIME SystemTimeOf(int64_t days, int64_t msOfDay)
{
    const CivilDate c = CivilFromDays(days);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(c.year);
    st.wMonth = static_cast<WORD>(c.month);
    st.wDay = static_cast<WORD>(c.day);
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(msOfDay / 3600000);
    st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return st;
}

} // namespace vx::calendar

#endif
