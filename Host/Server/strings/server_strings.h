// The server library's string table: every text of the library under its
// string id (a status code's text under the code). The table is the
// library's own, never shared with another library that links the platform.
#ifndef VX_SERVER_STRINGS_H
#define VX_SERVER_STRINGS_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include <platform/strtable.h>

// Holds every text table of the library from its first use on.
CStringTable &ServerStrings();

// The size of a caller's status text buffer, terminating zero included.
inline constexpr size_t VX_ERROR_TEXT_SIZE = 512;

// Copies text, cut to fit, with its terminating zero into a caller's buffer
// of VX_ERROR_TEXT_SIZE characters.
void CopyErrorText(std::string_view text, char *buffer);

// The text of a string id of the server table; empty when the table has no
// such entry or the load fails.
std::string LoadResourceString(UINT id) noexcept;

// pattern with "%1" .. "%9" replaced by the inserts in that order (an insert
// not given becomes empty); every other character is kept.
std::string FormatMessageText(std::string_view pattern, std::initializer_list<std::string_view> inserts);

#endif
