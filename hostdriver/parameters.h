// The block's parameters as the host holds them, read with their defaults
// and ranges.
#ifndef VX_HOSTDRIVER_PARAMETERS_H
#define VX_HOSTDRIVER_PARAMETERS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnx {

enum Param : int32_t {
    kParamPriority = 1,
    kParamRetries = 2,
    kParamSkip = 3,
    kParamTimeout = 4,
    kParamPort = 5,
    kParamBaud = 6,
    kParamDialogMark = 7,
    kParamPhone = 8,
    kParamPath = 9,
    kParamImport = 10,
};

// The parameter's text; nothing when absent or not a text.
std::optional<std::string> ParamText(void *block, int32_t index);
// The parameter's number truncated to an integer; nothing when absent or
// not a number.
std::optional<int32_t> ParamInteger(void *block, int32_t index);

// The rates a block can use, in the dialog's order.
std::span<const uint32_t> BaudRates();

uint32_t ReadPriority(void *block);
uint32_t ReadRetries(void *block);
uint32_t ReadSkipCount(void *block);
uint32_t ReadTimeoutMs(void *block);
// One of BaudRates(); any other stored rate reads as 115200.
uint32_t ReadBaud(void *block);
std::string ReadPort(void *block);
std::string ReadPhone(void *block);
std::string ReadPath(void *block);
bool ReadImport(void *block);

} // namespace varnx

#endif
