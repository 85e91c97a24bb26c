// Module information texts, read from a text and from a file of the same
// bytes: the reader ends in one of its statuses and its cursor stays within
// the text.
#include "mis/module.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool Allowed(DWORD status)
{
    return status == 0 || status == 35000 || status == 35100 || status == 40000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    {
        CModule module;
        size_t cursor = 0;
        const DWORD status = module.ReadFromText(text, cursor);
        if (!Allowed(status) || cursor > text.size())
            std::abort();
        if (status == 0) {
            (void)module.GetChannelTypeList();
            for (int i = -1; i <= 16; ++i)
                (void)module.GetPointKind(i);
        }
    }
    if (size == 0)
        return 0;
    FILE *file = ::fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!file)
        return 0;
    CModule module;
    const DWORD status = module.ReadFromFile(file);
    std::fclose(file);
    if (!Allowed(status))
        std::abort();
    return 0;
}
