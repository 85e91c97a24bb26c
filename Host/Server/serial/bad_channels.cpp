#include "serial/bad_channels.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <string>

#include "mis/hexcodec.h"
#include "mis/module.h"
#include "strings/status_codes.h"

namespace {

// The cause digit of channel ch (set in S): the one whose position from the
// right is the number of bad channels below it. '\0' when the reply had too
// few digits.
char CauseDigit(const VXBadChannelReport &report, unsigned ch)
{
    const unsigned below = unsigned(std::popcount(unsigned(report.statusWord) & ((1u << ch) - 1u)));
    const std::string_view t = report.causeDigits;
    return below < t.size() ? t[t.size() - 1 - below] : '\0';
}

// Module-specific error d - 1 of point ch's channel type, when the module
// names one whose code fits the form: below 100 for all channels bad, below
// 156 for some good.
std::optional<DWORD> ModuleSpecific(const CModule *module, unsigned ch, int d, bool someGood)
{
    if (!module)
        return std::nullopt;
    const CChannel *channel = module->FindChannel(module->GetPointType(int(ch)));
    if (!channel)
        return std::nullopt;
    const auto &messages = channel->ErrorMessages();
    if (size_t(d - 1) >= messages.size())
        return std::nullopt;
    const DWORD n = messages[size_t(d - 1)].GetCode();
    if (someGood) {
        if (n <= VX_MODULE_SPECIFIC_LAST - VX_MODULE_SPECIFIC_SOME)
            return VX_MODULE_SPECIFIC_SOME + n;
    } else if (n < VX_MODULE_SPECIFIC_SOME - VX_MODULE_SPECIFIC_ALL) {
        return VX_MODULE_SPECIFIC_ALL + n;
    }
    return std::nullopt;
}

} // namespace

DWORD BadChannelStatus(const VXBadChannelReport &report, const VXBadChannelItem &item)
{
    const unsigned bad = unsigned(report.statusWord) & item.mask;
    if (bad == 0)
        return 0;
    const bool someGood = bad != item.mask;
    const DWORD generic = someGood ? VX_SOME_BAD_CHANNEL_STATUS : VX_BAD_CHANNEL_STATUS;

    // The digits of the item's own bad channels, lowest channel rightmost.
    std::string digits;
    for (unsigned ch = 16; ch-- > 0;)
        if (bad & (1u << ch))
            digits += CauseDigit(report, ch);

    if (item.count > 1 && std::adjacent_find(digits.begin(), digits.end(), std::not_equal_to<>()) != digits.end())
        return generic;

    const unsigned lowest = unsigned(std::countr_zero(bad));
    switch (HexDigitValue(digits.back())) {
    case 0:
        return 0;
    case 1:
    case 2: {
        const int d = HexDigitValue(digits.back());
        if (item.count != 0)
            if (const auto specific = ModuleSpecific(report.module, lowest, d, someGood))
                return *specific;
        if (d == 1)
            return someGood ? VX_SOME_SPECIFIC_ERROR_A : VX_ALL_SPECIFIC_ERROR_A;
        return someGood ? VX_SOME_SPECIFIC_ERROR_B : VX_ALL_SPECIFIC_ERROR_B;
    }
    case 3:
        return someGood ? VX_SOME_UNCONFIGURED : VX_ALL_UNCONFIGURED;
    default:
        return generic;
    }
}

DWORD EvaluateBadChannels(const VXBadChannelReport &report, std::span<const VXBadChannelItem> members,
                          std::span<DWORD> memberStatus)
{
    const size_t n = std::min(members.size(), memberStatus.size());
    for (size_t i = 0; i < n; ++i)
        memberStatus[i] = BadChannelStatus(report, members[i]);
    return VX_BAD_CHANNEL_STATUS;
}
