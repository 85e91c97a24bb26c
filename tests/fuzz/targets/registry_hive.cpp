// The registry store's hive reader: whatever a hive file holds, parsing and
// writing it back is a fixed point (a second round changes nothing).
#include "../../platform/registry/regtree.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    size_t lost = 0;
    const std::string once = vx::reg::SerializeHive(*vx::reg::ParseHive(text, "HKEY_LOCAL_MACHINE", &lost));
    size_t lostAgain = 0;
    const std::string twice = vx::reg::SerializeHive(*vx::reg::ParseHive(once, "HKEY_LOCAL_MACHINE", &lostAgain));
    // What the writer makes, the reader takes whole.
    if (once != twice || lostAgain != 0)
        std::abort();
    return 0;
}
