// The server library's string table. Every part of the library adds its texts
// with a CStringTableEntries object; the table is the library's own, never
// shared with another library that links the platform.
#ifndef VX_SERVER_STRINGS_H
#define VX_SERVER_STRINGS_H

#include <platform/strtable.h>

inline CStringTable &ServerStrings()
{
    static CStringTable table;
    return table;
}

#endif
