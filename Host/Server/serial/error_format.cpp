/*
 * Turns a status code into text in two steps: TextOf picks the source and builds the whole string,
 * and only then does FormatErrorMessage copy it to the caller, so a failed lookup leaves the
 * buffer untouched. Codes in the module-specific range go to the module map before the string
 * table; other codes use the table alone.
 */
#include "serial/error_format.h"

#include <optional>
#include <string>

#include "mis/modulemap.h"
#include "strings/status_codes.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"

namespace {

// The first error message with code n, searching the descriptions, their
// channel types and their error lists each in its own order.
std::optional<std::string> ModuleErrorText(DWORD n)
{
    for (const auto &[key, module] : g_ModuleMap.Entries()) {
        if (!module)
            continue;
        for (const auto &[type, channel] : module->Channels())
            for (const auto &message : channel.ErrorMessages())
                if (message.GetCode() == n)
                    return message.GetText();
    }
    return std::nullopt;
}

DWORD TextOf(DWORD code, std::string &out)
{
    if (code < VX_MODULE_SPECIFIC_ALL || code > VX_MODULE_SPECIFIC_LAST) {
        const auto found = ServerStrings().Find(code);
        if (!found)
            return HS_INVALID_STATUS;
        out = *found;
        return 0;
    }
    const bool someGood = code >= VX_MODULE_SPECIFIC_SOME;
    // 33591 has the second form: n is 33591 - 33586 = 5 and the suffix is added; 33491 also gives
    // n = 5, without the suffix.
    const DWORD n = code - (someGood ? VX_MODULE_SPECIFIC_SOME : VX_MODULE_SPECIFIC_ALL);
    // An empty map fails here, before the table is tried.
    if (g_ModuleMap.IsEmpty())
        return HS_INVALID_STATUS;
    if (auto text = ModuleErrorText(n)) {
        out = std::move(*text);
    } else {
        const auto found = ServerStrings().Find(code);
        if (!found)
            return HS_INVALID_STATUS;
        out = *found;
    }
    if (someGood)
        out += ServerStrings().Text(IDS_SOME_CHANNELS_GOOD);
    return 0;
}

} // namespace

DWORD FormatErrorMessage(DWORD code, char *text)
{
    if (!text)
        return HS_GENERAL_ERROR;
    std::string out;
    if (const DWORD r = TextOf(code, out))
        return r;
    CopyErrorText(out, text);
    return 0;
}
