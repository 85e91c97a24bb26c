// OLE DATE, FILETIME and SYSTEMTIME conversions, all UTC and proleptic
// Gregorian. An OLE DATE counts days from 30 December 1899; its fraction is the
// time of day, taken by absolute value for dates before that day (-1.25 is
// 29 December 1899, 06:00). A FILETIME counts 100 ns units from 1 January 1601.
#include "platform/oleauto.h"

#include "platform/calendar.h"

#include <cmath>
#include <cstdint>

namespace {

using namespace vx::calendar;

constexpr int64_t kOleEpochDays = -kDaysFrom1899_12_30;
constexpr int64_t kFileTimeEpochDays = -kDaysFrom1601;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerMs = 10000;
constexpr double kMinDate = -657434.0;          // 1 January 100
constexpr double kMaxDateExclusive = 2958466.0; // 1 January 10000

bool ValidDateAndTime(const SYSTEMTIME &st)
{
    return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) &&
           st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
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
    *lpSystemTime = SystemTimeOf(days, seconds * 1000);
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
    *lpSystemTime = SystemTimeOf(ms / kMsPerDay + kFileTimeEpochDays, ms % kMsPerDay);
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
