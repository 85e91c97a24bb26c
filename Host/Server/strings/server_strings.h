// The server library's string table: every text of the library under its
// string id (a status code's text under the code). The table is the
// library's own, never shared with another library that links the platform.
#ifndef VX_SERVER_STRINGS_H
#define VX_SERVER_STRINGS_H

#include <cstddef>
#include <string_view>

#include <platform/strtable.h>

// Holds every text table of the library from its first use on.
CStringTable &ServerStrings();

// The size of a caller's status text buffer, terminating zero included.
inline constexpr size_t VX_ERROR_TEXT_SIZE = 512;

// Copies text, cut to fit, with its terminating zero into a caller's buffer
// of VX_ERROR_TEXT_SIZE characters.
void CopyErrorText(std::string_view text, char *buffer);

#endif
