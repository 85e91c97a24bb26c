// Attributes and ranges of a module's channels and their text form (the
// device record's "Configuration Table").
//
// Stored form: "%.4X" channel mask, then for each channel from 15 down to 0
// in the mask: "%.4X" attribute mask, "1" or "0" (range set), "%.2X" value of
// each attribute bit from 15 down to 0 in the mask, and "%.2X" range when set.
#ifndef VX_MIS_SETTINGS_ATTRIB_H
#define VX_MIS_SETTINGS_ATTRIB_H

#include <array>
#include <string>
#include <string_view>

#include <platform/wintypes.h>

inline constexpr int VX_CHANNELS = 16;

// One channel's attribute values and range.
struct CVXAttribVal {
    WORD attributeMask = 0; // bit b: attribute id b is set
    WORD rangeFlag = 0;     // 1: a range is set
    WORD range = 0;
    std::array<WORD, 16> values{};
};

class CVXAttrib {
public:
    // Holds no channel; the text is "0000" and the holder unchanged.
    CVXAttrib();

    // The empty text and "0000" change nothing else. Any other text marks the
    // holder changed, takes its channel mask and adds its values to those held.
    // A text that ends inside a field or holds a non-hex digit (or a range
    // flag other than 0 and 1) is refused: false, and nothing changes.
    bool ParseText(std::string_view text);
    // request: the stored form's layout without values (masks and range
    // flags); reply: only the values, in the stored form's order.
    bool ParseReply(std::string_view request, std::string_view reply);

    // Values and ranges are 8-bit fields of the text; higher bits are dropped.
    // Channels and attribute bits outside 0 to 15 are refused.
    bool SetAttribute(int channel, int attributeBit, unsigned value);
    bool SetRange(int channel, unsigned range);
    WORD GetAttribute(int channel, int attributeBit) const;
    WORD GetAttributeMask(int channel) const;
    WORD GetRange(int channel) const;
    bool HasRange(int channel) const;
    bool IsChannelEmpty(int channel) const;
    DWORD GetChannelMask() const { return m_channelMask; }

    bool IsUnchanged() const { return m_unchanged; }
    void SetUnchanged(bool unchanged) { m_unchanged = unchanged; }

    // Builds the stored form, keeps it as the holder's text and returns it.
    const std::string &BuildText();
    const std::string &GetText() const { return m_text; }

private:
    bool Parse(std::string_view layout, std::string_view values, bool valuesInLayout);

    bool m_unchanged = true;
    std::string m_text;
    DWORD m_channelMask = 0;
    std::array<CVXAttribVal, VX_CHANNELS> m_channels{};
};

#endif
