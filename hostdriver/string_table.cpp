/*
 * Serves the category and description texts from one table, built on first use.
 */
#include "string_table.h"

namespace varnx {
namespace {

constexpr VxStringEntry kEntries[] = {
    {kStrCategory, "Drivers"},
    {kStrDescription, "Communicate with Korvalen' Varnex Modular Distributed I/O system via RS-232 or RS-422 "
                      "serial communications."},
};

} // namespace

const CStringTable &Strings()
{
    static CStringTable table;
    // Declared after table, so it is destroyed first.
    static const CStringTableEntries entries(table, kEntries);
    return table;
}

} // namespace varnx
