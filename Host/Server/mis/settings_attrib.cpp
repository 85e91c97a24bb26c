/*
 * Holds attribute values and ranges for 16 channels and converts them to and from hex text.
 * ParseText and ParseReply share Parse, which fills a copy through SetAttribute and SetRange;
 * BuildText walks the channels and bits in the same descending order, so its output can be parsed
 * back. Neither the setters nor ParseReply refresh m_text, so call BuildText before relying on
 * GetText.
 */
#include "mis/settings_attrib.h"

#include "mis/settings_text.h"

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < VX_CHANNELS; }

} // namespace

CVXAttrib::CVXAttrib()
{
    ParseText({});
    m_unchanged = true;
}

bool CVXAttrib::ParseText(std::string_view text)
{
    if (text.empty() || text == "0000") {
        m_text = "0000";
        return true;
    }
    if (!Parse(text, text, true))
        return false;
    m_text = text;
    return true;
}

bool CVXAttrib::ParseReply(std::string_view request, std::string_view reply)
{
    return Parse(request, reply, false);
}

// The layout (channel mask, attribute masks and range flags) and the values
// come from one text (stored form) or from two (request and reply).
bool CVXAttrib::Parse(std::string_view layout, std::string_view values, bool valuesInLayout)
{
    // Fields go into a copy, so a text refused halfway leaves this holder untouched.
    CVXAttrib next = *this;
    next.m_unchanged = false;
    CHexCursor lay(layout);
    CHexCursor separate(values);
    // In the stored form values sit between the layout fields, so both must advance one cursor; a
    // request and its reply each have their own. Stored text 800080001050A gives channel 15 the
    // value 5 for attribute 15 and the range 10, as do request 800080001 and reply 050A.
    CHexCursor &val = valuesInLayout ? lay : separate;

    DWORD channelMask = 0;
    if (!lay.Take(4, channelMask))
        return false;
    // The new mask replaces the old one, so a channel left out counts as empty, yet its values
    // stay in m_channels and show again once its bit is set.
    next.m_channelMask = channelMask;
    for (int ch = VX_CHANNELS - 1; ch >= 0; --ch) {
        if (!(channelMask & (1u << ch)))
            continue;
        DWORD attributeMask = 0;
        DWORD rangeFlag = 0;
        if (!lay.Take(4, attributeMask) || !lay.Take(1, rangeFlag) || rangeFlag > 1)
            return false;
        for (int bit = 15; bit >= 0; --bit) {
            if (!(attributeMask & (1u << bit)))
                continue;
            DWORD v = 0;
            if (!val.Take(2, v))
                return false;
            next.SetAttribute(ch, bit, v);
        }
        // A flag of 0 takes no digits and leaves a range set earlier in place.
        if (rangeFlag) {
            DWORD r = 0;
            if (!val.Take(2, r))
                return false;
            next.SetRange(ch, r);
        }
    }
    *this = std::move(next);
    return true;
}

bool CVXAttrib::SetAttribute(int channel, int attributeBit, unsigned value)
{
    if (!ValidChannel(channel) || attributeBit < 0 || attributeBit > 15)
        return false;
    m_unchanged = false;
    m_channelMask |= 1u << channel;
    CVXAttribVal &c = m_channels[size_t(channel)];
    c.attributeMask = WORD(c.attributeMask | (1u << attributeBit));
    c.values[size_t(attributeBit)] = WORD(value & 0xFF);
    return true;
}

bool CVXAttrib::SetRange(int channel, unsigned range)
{
    if (!ValidChannel(channel))
        return false;
    m_unchanged = false;
    m_channelMask |= 1u << channel;
    CVXAttribVal &c = m_channels[size_t(channel)];
    c.rangeFlag = 1;
    c.range = WORD(range & 0xFF);
    return true;
}

// Gives 0 both for an attribute never set and for a bad index; GetAttributeMask tells whether the
// bit is set.
WORD CVXAttrib::GetAttribute(int channel, int attributeBit) const
{
    if (!ValidChannel(channel) || attributeBit < 0 || attributeBit > 15)
        return 0;
    return m_channels[size_t(channel)].values[size_t(attributeBit)];
}

WORD CVXAttrib::GetAttributeMask(int channel) const
{
    return ValidChannel(channel) ? m_channels[size_t(channel)].attributeMask : WORD(0);
}

WORD CVXAttrib::GetRange(int channel) const { return ValidChannel(channel) ? m_channels[size_t(channel)].range : WORD(0); }

bool CVXAttrib::HasRange(int channel) const
{
    return ValidChannel(channel) && m_channels[size_t(channel)].rangeFlag != 0;
}

bool CVXAttrib::IsChannelEmpty(int channel) const
{
    return !ValidChannel(channel) || !(m_channelMask & (1u << channel));
}

// Leaves the changed mark alone. The result refers to m_text, so a later build or successful
// ParseText alters it.
const std::string &CVXAttrib::BuildText()
{
    std::string text;
    AppendHex(text, m_channelMask, 4);
    for (int ch = VX_CHANNELS - 1; ch >= 0; --ch) {
        if (!(m_channelMask & (1u << ch)))
            continue;
        const CVXAttribVal &c = m_channels[size_t(ch)];
        AppendHex(text, c.attributeMask, 4);
        text.push_back(c.rangeFlag ? '1' : '0');
        for (int bit = 15; bit >= 0; --bit) {
            if (c.attributeMask & (1u << bit))
                AppendHex(text, c.values[size_t(bit)], 2);
        }
        if (c.rangeFlag)
            AppendHex(text, c.range, 2);
    }
    m_text = std::move(text);
    return m_text;
}
