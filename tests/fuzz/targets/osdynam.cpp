// The tagged values of the session library: a value built from the input
// (a text, 8-bit or wide, or a number) converts to each other form or
// refuses; a number read from a text writes a text that reads back the same.
#include <sirel/osdynam.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void ConvertEveryWay(const OsdValue &value)
{
    bool b = false;
    double d = 0;
    int64_t i = 0;
    std::string a;
    std::u16string w;
    (void)value.GetBool(b);
    (void)value.GetAnsi(a);
    (void)value.GetWide(w);
    (void)value.TextLength();
    (void)(value == value);
    if (value.GetInteger(i)) {
        std::string text;
        if (OsdValue(i).GetAnsi(text)) {
            int64_t again = 0;
            if (!OsdValue::Ansi(text).GetInteger(again) || again != i)
                std::abort();
        }
    }
    if (value.GetDouble(d) && std::isfinite(d)) {
        std::string text;
        if (OsdValue(d).GetAnsi(text)) {
            double again = 0;
            if (!OsdValue::Ansi(text).GetDouble(again) || again != d)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0: ConvertEveryWay(OsdValue::Ansi(rest)); break;
    case 1: {
        std::u16string wide(rest.size() / 2, u'\0');
        std::memcpy(wide.data(), rest.data(), wide.size() * 2);
        ConvertEveryWay(OsdValue::Wide(wide));
        break;
    }
    case 2: {
        double d = 0;
        std::memcpy(&d, rest.data(), std::min(rest.size(), sizeof d));
        ConvertEveryWay(OsdValue(d));
        break;
    }
    case 3: {
        int64_t i = 0;
        std::memcpy(&i, rest.data(), std::min(rest.size(), sizeof i));
        ConvertEveryWay(OsdValue(i));
        break;
    }
    default: ConvertEveryWay(OsdValue(!rest.empty() && rest[0] != 0)); break;
    }
    return 0;
}
