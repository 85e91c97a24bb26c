// printf into a string, for journal lines.
#ifndef VX_TEST_JOURNAL_TEXT_H
#define VX_TEST_JOURNAL_TEXT_H

#include <cstdarg>
#include <cstdio>
#include <string>

// Formats into a fixed 2048-byte buffer, so longer text is cut to 2047 characters; the attribute
// lets the compiler check arguments against the format.
inline std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Printf(const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

#endif
