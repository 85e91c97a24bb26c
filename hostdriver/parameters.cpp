/*
 * Reads a block's parameters through the host's services and turns whatever is stored into a
 * usable setting. Value fetches the raw record, ParamText and ParamInteger give nothing when its
 * flags show the wrong kind, and the Read functions replace nothing with a default. No value is
 * cached, so a call sees what the host holds at that moment, and BindServices() must have answered
 * true before it.
 */
#include "parameters.h"

#include <algorithm>

#include "osworks.h"

namespace varnx {
namespace {

const ParamValue *Value(void *block, int32_t index)
{
    // A parameter the host does not give ends here as null, so paramValue is not called for it.
    void *p = Host().parameter(block, index);
    return p ? Host().paramValue(p) : nullptr;
}

// Above the maximum, compared unsigned (so a negative number too), reads as
// the maximum.
uint32_t AtMost(void *block, int32_t index, uint32_t def, uint32_t max)
{
    const auto v = ParamInteger(block, index);
    if (!v)
        return def;
    // With a maximum of 10, a stored -1 converts to 4294967295 and so gives 10.
    return std::min(uint32_t(*v), max);
}

constexpr uint32_t kRates[] = {300, 1200, 4800, 9600, 19200, 38400, 57600, 115200};

} // namespace

std::optional<std::string> ParamText(void *block, int32_t index)
{
    const ParamValue *v = Value(block, index);
    if (!v || !(v->flags & kParamText) || !v->text)
        return std::nullopt;
    // Copied, so the result does not depend on how long the host keeps its text.
    return std::string(v->text);
}

std::optional<int32_t> ParamInteger(void *block, int32_t index)
{
    const ParamValue *v = Value(block, index);
    if (!v || !(v->flags & kParamNumber))
        return std::nullopt;
    int32_t out = 0;
    if (!Host().toInteger(v->number, &out))
        return std::nullopt;
    return out;
}

std::span<const uint32_t> BaudRates() { return kRates; }

uint32_t ReadPriority(void *block) { return AtMost(block, kParamPriority, 8, 10); }
uint32_t ReadRetries(void *block) { return AtMost(block, kParamRetries, 4, 10); }
uint32_t ReadSkipCount(void *block) { return AtMost(block, kParamSkip, 5, 100); }

// The outer max lifts small values: 100 reads as 250, while 40000 and -1 both read as 30000.
uint32_t ReadTimeoutMs(void *block) { return std::max<uint32_t>(AtMost(block, kParamTimeout, 250, 30000), 250); }

uint32_t ReadBaud(void *block)
{
    const auto v = ParamInteger(block, kParamBaud);
    if (v && std::find(std::begin(kRates), std::end(kRates), uint32_t(*v)) != std::end(kRates))
        return uint32_t(*v);
    return 115200;
}

std::string ReadPort(void *block) { return ParamText(block, kParamPort).value_or("COM1"); }
std::string ReadPhone(void *block) { return ParamText(block, kParamPhone).value_or(""); }
std::string ReadPath(void *block) { return ParamText(block, kParamPath).value_or(""); }
// Only 1 counts as true; 2, a text or an absent parameter reads as false.
bool ReadImport(void *block) { return ParamInteger(block, kParamImport).value_or(0) == 1; }

} // namespace varnx
