/*
 * Formats the monitor's table: time stamps, value lists and padded rows. The header goes through
 * RowLine like the data rows, so the column widths are set in one place.
 */
#include "monitor_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr double kUnixEpochDate = 25569.0; // 1970-01-01 as an OLE DATE
constexpr long long kMsPerDay = 86400LL * 1000;

} // namespace

std::string DateText(double oleDate)
{
    // Round once, to whole milliseconds, so that a carry reaches the seconds
    // (and beyond) instead of being dropped.
    const long long ms = std::llround((oleDate - kUnixEpochDate) * double(kMsPerDay));
    // Division truncates towards zero, so -1 ms gives 0 s and a rest of -1; the correction below
    // makes that -1 s and 999 ms, printed as 1969-12-31 23:59:59.999.
    long long seconds = ms / 1000;
    long long rest = ms % 1000;
    if (rest < 0) { // before 1970: floor, so the milliseconds stay positive
        rest += 1000;
        --seconds;
    }
    const time_t whole = time_t(seconds);
    tm utc{};
    gmtime_r(&whole, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
    return text;
}

std::string ValuesText(VARTYPE vt, uint32_t count, std::span<const uint8_t> bytes)
{
    const size_t width = vt == VT_R4 ? 4 : 2;
    std::string text;
    // Stops at the first value the bytes do not hold whole: 7 bytes of VT_R4 yield one value,
    // whatever count says.
    for (uint32_t i = 0; i < count && (i + 1) * width <= bytes.size(); ++i) {
        char v[32];
        if (vt == VT_R4) {
            float f = 0;
            std::memcpy(&f, bytes.data() + i * width, width);
            // A value that rounds to zero prints as 0.000, never as -0.000.
            const double shown = std::round(double(f) * 1000.0) / 1000.0;
            std::snprintf(v, sizeof v, "%.3f", shown == 0.0 ? 0.0 : shown);
        } else {
            uint16_t w = 0;
            std::memcpy(&w, bytes.data() + i * width, width);
            std::snprintf(v, sizeof v, "0x%04X", w);
        }
        if (!text.empty())
            text += ' ';
        text += v;
    }
    return text;
}

std::string RowLine(const std::string &item, const std::string &stamp, const std::string &values,
                    const std::string &status)
{
    char line[512];
    // The widths are minimums: a longer text shifts the columns after it, and a line is cut at 511
    // characters. 23 is the length of DateText's usual result.
    std::snprintf(line, sizeof line, "%-10s %-23s %-30s %s", item.c_str(), stamp.c_str(), values.c_str(),
                  status.c_str());
    return line;
}

std::string HeaderLine() { return RowLine("Item", "Time stamp (UTC)", "Values", "Status"); }
