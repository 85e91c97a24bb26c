// OLE DATE, FILETIME and SYSTEMTIME conversions, all UTC and proleptic
// Gregorian. An OLE DATE counts days from 30 December 1899; its fraction is the
// time of day, taken by absolute value for dates before that day (-1.25 is
// 29 December 1899, 06:00). A FILETIME counts 100 ns units from 1 January 1601.
#include "platform/oleauto.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kOleEpochDays = -25569;       // 1899-12-30 from 1970-01-01
constexpr int64_t kFileTimeEpochDays = -134774; // 1601-01-01 from 1970-01-01
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerMs = 10000;
constexpr double kMinDate = -657434.0;          // 1 January 100
constexpr double kMaxDateExclusive = 2958466.0; // 1 January 10000

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

// Days from 1970-01-01; the year is shifted to start in March so that the
// leap day falls last.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Civil CivilFromDays(int64_t z)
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

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t y, unsigned m)
{
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ValidDateAndTime(const SYSTEMTIME &st)
{
    return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) &&
           st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
}

// Fills a SYSTEMTIME from days since 1970 and the time within the day.
void Fill(SYSTEMTIME &st, int64_t days, int64_t msOfDay)
{
    const Civil c = CivilFromDays(days);
    st.wYear = static_cast<WORD>(c.year);
    st.wMonth = static_cast<WORD>(c.month);
    st.wDay = static_cast<WORD>(c.day);
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(msOfDay / 3600000);
    st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

} // namespace

extern "C" {

INT SystemTimeToVariantTime(const SYSTEMTIME *lpSystemTime, DATE *pvtime)
{
    if (!lpSystemTime || !pvtime)
        return FALSE;
    const SYSTEMTIME &st = *lpSystemTime;
    if (st.wYear < 100 || st.wYear > 9999 || !ValidDateAndTime(st))
        return FALSE;
    const double day = static_cast<double>(DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kOleEpochDays);
    // Whole seconds only: OLE leaves the milliseconds out.
    const double time = static_cast<double>(st.wHour * 3600 + st.wMinute * 60 + st.wSecond) / kSecondsPerDay;
    *pvtime = day >= 0 ? day + time : day - time;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME *lpSystemTime)
{
    if (!lpSystemTime || !(vtime >= kMinDate && vtime < kMaxDateExclusive))
        return FALSE;
    const double whole = std::trunc(vtime);
    int64_t day = static_cast<int64_t>(whole);
    // To the nearest second, as OLE does; 24:00 is the next calendar day.
    int64_t seconds = static_cast<int64_t>(std::floor(std::fabs(vtime - whole) * kSecondsPerDay + 0.5));
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++day;
    }
    const int64_t days = day + kOleEpochDays;
    if (CivilFromDays(days).year > 9999)
        return FALSE;
    Fill(*lpSystemTime, days, seconds * 1000);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, SYSTEMTIME *lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime)
        return FALSE;
    const uint64_t ticks = (uint64_t{lpFileTime->dwHighDateTime} << 32) | lpFileTime->dwLowDateTime;
    if (ticks > static_cast<uint64_t>(INT64_MAX))
        return FALSE;
    const auto ms = static_cast<int64_t>(ticks) / kTicksPerMs;
    const int64_t msPerDay = kSecondsPerDay * 1000;
    Fill(*lpSystemTime, ms / msPerDay + kFileTimeEpochDays, ms % msPerDay);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, FILETIME *lpFileTime)
{
    if (!lpSystemTime || !lpFileTime)
        return FALSE;
    const SYSTEMTIME &st = *lpSystemTime;
    if (st.wYear < 1601 || st.wYear > 30827 || !ValidDateAndTime(st) || st.wMilliseconds > 999)
        return FALSE;
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kFileTimeEpochDays;
    const int64_t ms = (days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    const auto ticks = static_cast<uint64_t>(ms * kTicksPerMs);
    lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

} // extern "C"
