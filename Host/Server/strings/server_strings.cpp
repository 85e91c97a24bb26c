#include "strings/server_strings.h"

#include <algorithm>
#include <cstring>

#include "strings/text_tables.h"

namespace {

// Entered in one place on first use, so no text depends on the order in
// which the library's static initialisers run.
struct CServerStringTable {
    CServerStringTable()
    {
        for (const auto entries : {FrameworkTexts(), ModuleStatusTexts(), ModuleInfoTexts(), ProductTexts()})
            table.Add(entries);
    }
    CStringTable table;
};

} // namespace

CStringTable &ServerStrings()
{
    static CServerStringTable strings;
    return strings.table;
}

void CopyErrorText(std::string_view text, char *buffer)
{
    const size_t n = std::min(text.size(), VX_ERROR_TEXT_SIZE - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
