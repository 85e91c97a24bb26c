// Channel information: a channel record read from a text (a dual-point type's
// record also enters the channel table, emptied after each input), the
// channel-type lists of module map keys, and their file names.
#include "mis/channel.h"
#include "mis/cis.h"
#include "mis/infosource.h"
#include "mis/mapkey.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        CInfoSource source = CInfoSource::FromText(text);
        CChannel channel;
        channel.Read(source);
    } catch (...) { // a format error is thrown as its status
    }

    // A list that formats from words parses back to the same words.
    std::array<WORD, 16> words{};
    ParseTypeList(text, words);
    const std::string list = FormatTypeList(words);
    std::array<WORD, 16> again{};
    ParseTypeList(list, again);
    if (again != words)
        std::abort();

    const DWORD typeId = size >= 2 ? DWORD(data[0]) | DWORD(data[1]) << 8 : 0;
    const CMisMapKey key(typeId, text);
    if (!(key == CMisMapKey(typeId, text)))
        std::abort();
    try {
        (void)key.GetFileName(true);
    } catch (...) {
    }
    CCis::RemoveAll();
    return 0;
}
