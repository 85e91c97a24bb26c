#include <common/ole_date.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr uint64_t kTicksPerMs = 10000; // FILETIME counts 100 ns

} // namespace

HRESULT DateToFileTime(double oleDate, FILETIME *out)
{
    if (!out || !std::isfinite(oleDate))
        return E_FAIL;
    // The date comes from the whole days alone, so rounding the time of day
    // can never move it; the time is added to midnight as milliseconds. An
    // OLE DATE's fraction counts forward from midnight also for dates before
    // 1899, hence its absolute value.
    const double days = std::trunc(oleDate);
    SYSTEMTIME midnight{};
    if (!VariantTimeToSystemTime(days, &midnight))
        return E_FAIL;
    FILETIME start{};
    if (!SystemTimeToFileTime(&midnight, &start))
        return E_FAIL;
    const auto ms = static_cast<uint64_t>(std::llround(std::fabs(oleDate - days) * kMsPerDay));
    const uint64_t ticks = ((uint64_t(start.dwHighDateTime) << 32) | start.dwLowDateTime) + ms * kTicksPerMs;
    out->dwLowDateTime = DWORD(ticks);
    out->dwHighDateTime = DWORD(ticks >> 32);
    return S_OK;
}
