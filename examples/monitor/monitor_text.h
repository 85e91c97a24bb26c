// What the example host prints: the column header, time stamps and values.
#ifndef VX_EXAMPLE_MONITOR_TEXT_H
#define VX_EXAMPLE_MONITOR_TEXT_H

#include <cstdint>
#include <span>
#include <string>

#include <platform/oleauto.h>

// An OLE DATE (days since 30 December 1899, UTC) as "YYYY-MM-DD hh:mm:ss.mmm",
// rounded to the nearest millisecond.
std::string DateText(double oleDate);

// count values of type vt (VT_R4 with three decimals, else 16-bit words in
// hexadecimal) from the bytes a task delivered; values the bytes do not hold
// are left out.
std::string ValuesText(VARTYPE vt, uint32_t count, std::span<const uint8_t> bytes);

// One line of the table; HeaderLine names its columns.
std::string RowLine(const std::string &item, const std::string &stamp, const std::string &values,
                    const std::string &status);
std::string HeaderLine();

#endif
