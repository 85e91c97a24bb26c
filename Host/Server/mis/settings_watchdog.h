// Watchdog settings and watchdog output values of a module and their text
// form (the device record's "Watchdog Settings", also the network module's
// watchdog reply): "%.2X" enabled, "%.2X" second byte, "%.4X" delay (10 ms
// units), "%.2X" value count, "%.4X" enable mask, then "%.4X" per value from
// channel count - 1 down to 0.
#ifndef VX_MIS_SETTINGS_WATCHDOG_H
#define VX_MIS_SETTINGS_WATCHDOG_H

#include <array>
#include <string>
#include <string_view>

#include <platform/wintypes.h>

class CVXWatchdog {
public:
    static constexpr unsigned kMaxValues = 16;

    // Marks the holder changed and takes the text's fields. A value count
    // above 16, a text that ends inside a field or a non-hex digit is refused:
    // false, and nothing changes.
    bool ParseText(std::string_view text);
    // Parses the all-zero text with count values.
    bool Init(unsigned count);
    // The form above; empty while the holder is unchanged.
    const std::string &BuildText();
    const std::string &GetText() const { return m_text; }

    bool IsUnchanged() const { return m_unchanged; }
    // Channels outside 0 to 15 are refused (Set) or read as 0 (Get).
    bool SetValue(int channel, DWORD value); // keeps the low 16 bits
    DWORD GetValue(int channel) const;
    bool SetEnable(int channel, bool on);
    bool IsChannelEnabled(int channel) const;
    bool IsEnabled() const { return m_enabled != 0; }
    DWORD GetDelay() const { return m_delay & 0xFFFF; } // 10 ms units
    DWORD GetValueCount() const { return m_valueCount; }

    // "%.4X" mask of channels first to last, then "%.4X" value of each from
    // last down to first; "0000" alone when the range is empty or not within 0 to 15.
    std::string FormatValues(int first, int last) const;
    // "%.4X%.4X": mask of channels first to last, mask of those not 0.
    std::string FormatNonZero(int first, int last) const;
    // "%.4X%.4X": mask of channels 0 to value count - 1, then the enable mask.
    std::string FormatEnableMask() const;

private:
    bool m_unchanged = true;
    DWORD m_enabled = 0;
    DWORD m_second = 0;
    DWORD m_delay = 0;
    DWORD m_valueCount = 0;
    DWORD m_enableMask = 0;
    std::array<DWORD, kMaxValues> m_values{};
    std::string m_text;
};

#endif
