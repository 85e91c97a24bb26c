/*
 * Builds the library's one string table on first use and serves its texts. LoadResourceString()
 * copies a text out by id, FormatMessageText() fills the numbered placeholders of a pattern, and
 * CopyErrorText() moves a finished text into a caller's fixed buffer. The table is the only state
 * they share.
 */
#include "strings/server_strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "strings/text_tables.h"

namespace {

// Entered in one place on first use, so no text depends on the order in
// which the library's static initialisers run.
struct CServerStringTable {
    CServerStringTable()
    {
        for (const auto entries : ServerTextTables())
            table.Add(entries);
    }
    CStringTable table;
};

} // namespace

CStringTable &ServerStrings()
{
    // The language runs this initialisation once even when several threads arrive together. If it
    // throws, the next call tries again.
    static CServerStringTable strings;
    return strings.table;
}

void CopyErrorText(std::string_view text, char *buffer)
{
    // One place is kept for the terminating zero: a text of 600 characters is cut to 511, one of
    // 10 is copied whole.
    const size_t n = std::min(text.size(), VX_ERROR_TEXT_SIZE - 1);
    // The length is passed explicitly because a string_view need not end in a zero.
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string LoadResourceString(UINT id) noexcept
{
    // The first call also builds the table, so both that and the string copy can throw. An
    // exception leaving this noexcept function would end the process.
    try {
        return std::string(ServerStrings().Text(id));
    } catch (...) {
        // Callers cannot tell a failed load from an id without a text.
        return {};
    }
}

std::string FormatMessageText(std::string_view pattern, std::initializer_list<std::string_view> inserts)
{
    const std::vector<std::string_view> args(inserts);
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // The length test keeps a final "%" from reading past the end, so "50%" stays whole. Only
        // one digit counts: "%10" is insert 1 followed by "0".
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t n = size_t(pattern[i + 1] - '1');
            if (n < args.size())
                out += args[n];
            // Skips the digit. Inserted text is not scanned again, so a "%2" inside an item's name
            // stays as written.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
