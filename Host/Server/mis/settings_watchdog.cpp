/*
 * Holds watchdog settings with up to 16 output values and converts them to and from one
 * fixed-width hex text. ParseText is the way in for whole texts, and Init goes through it too with
 * a text of zeros. Parsing and the setters clear the unchanged mark, and only then does BuildText
 * produce anything but an empty string. The Format methods write masks and values for a channel
 * range without touching that state.
 */
#include "mis/settings_watchdog.h"

#include "mis/settings_text.h"

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < int(CVXWatchdog::kMaxValues); }

bool ValidRange(int first, int last) { return first >= 0 && first <= last && ValidChannel(last); }

DWORD RangeMask(int first, int last)
{
    DWORD mask = 0;
    for (int ch = first; ch <= last; ++ch)
        mask |= 1u << ch;
    return mask;
}

} // namespace

bool CVXWatchdog::ParseText(std::string_view text)
{
    CHexCursor c(text);
    DWORD enabled = 0, second = 0, delay = 0, count = 0, enableMask = 0;
    // The count is checked before it is used as an index into the 16 values.
    if (!c.Take(2, enabled) || !c.Take(2, second) || !c.Take(4, delay) || !c.Take(2, count) ||
        !c.Take(4, enableMask) || count > kMaxValues)
        return false;
    // Fields go to locals and a copy first, so a late failure changes nothing. Values at or above
    // the new count keep what they held.
    std::array<DWORD, kMaxValues> values = m_values;
    for (DWORD i = count; i-- > 0;) {
        if (!c.Take(4, values[i]))
            return false;
    }
    m_text = text;
    m_unchanged = false;
    m_enabled = enabled;
    m_second = second;
    m_delay = delay;
    m_valueCount = count;
    m_enableMask = enableMask;
    m_values = values;
    return true;
}

bool CVXWatchdog::Init(unsigned count)
{
    if (count > kMaxValues)
        return false;
    // These eight zeros fill enabled, second and delay. For a count of 2 the whole text is
    // "00000000", "02", "0000" and two values of "0000".
    std::string text = "00000000";
    AppendHex(text, count, 2);
    text += "0000";
    for (unsigned i = 0; i < count; ++i)
        text += "0000";
    return ParseText(text);
}

// The reference points at the member text, which the next BuildText or ParseText replaces.
const std::string &CVXWatchdog::BuildText()
{
    std::string text;
    if (!m_unchanged) {
        AppendHex(text, m_enabled, 2);
        AppendHex(text, m_second, 2);
        AppendHex(text, m_delay, 4);
        AppendHex(text, m_valueCount, 2);
        AppendHex(text, m_enableMask, 4);
        // Values set at or above the count stay in memory but are not written.
        for (DWORD i = m_valueCount; i-- > 0;)
            AppendHex(text, m_values[i], 4);
    }
    m_text = std::move(text);
    return m_text;
}

bool CVXWatchdog::SetValue(int channel, DWORD value)
{
    if (!ValidChannel(channel))
        return false;
    m_unchanged = false;
    m_values[size_t(channel)] = value & 0xFFFF;
    return true;
}

DWORD CVXWatchdog::GetValue(int channel) const { return ValidChannel(channel) ? m_values[size_t(channel)] : 0; }

bool CVXWatchdog::SetEnable(int channel, bool on)
{
    if (!ValidChannel(channel))
        return false;
    m_unchanged = false;
    if (on)
        m_enableMask |= 1u << channel;
    else
        m_enableMask &= ~(1u << channel);
    return true;
}

bool CVXWatchdog::IsChannelEnabled(int channel) const
{
    return ValidChannel(channel) && (m_enableMask & (1u << channel)) != 0;
}

std::string CVXWatchdog::FormatValues(int first, int last) const
{
    std::string text;
    if (!ValidRange(first, last)) {
        AppendHex(text, 0, 4);
        return text;
    }
    AppendHex(text, RangeMask(first, last), 4);
    for (int ch = last; ch >= first; --ch)
        AppendHex(text, m_values[size_t(ch)], 4);
    return text;
}

std::string CVXWatchdog::FormatNonZero(int first, int last) const
{
    std::string text;
    DWORD mask = 0, nonZero = 0;
    if (ValidRange(first, last)) {
        mask = RangeMask(first, last);
        for (int ch = first; ch <= last; ++ch) {
            if (m_values[size_t(ch)] != 0)
                nonZero |= 1u << ch;
        }
    }
    AppendHex(text, mask, 4);
    AppendHex(text, nonZero, 4);
    return text;
}

std::string CVXWatchdog::FormatEnableMask() const
{
    std::string text;
    // A count of 4 gives "000F"; ParseText keeps the count at 16 or less, so the mask fits four
    // digits.
    AppendHex(text, m_valueCount == 0 ? 0 : RangeMask(0, int(m_valueCount) - 1), 4);
    AppendHex(text, m_enableMask, 4);
    return text;
}
