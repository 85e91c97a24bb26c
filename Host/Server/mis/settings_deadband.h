// Percent deadband of a module's analog and count inputs and its text form
// (the device record's "Deadband Configuration"): "%.4X" mask of every point
// of kind 2 or 4, then "%.4X" raw value (65535 = 100 %) of each such point in
// ascending point order.
#ifndef VX_MIS_SETTINGS_DEADBAND_H
#define VX_MIS_SETTINGS_DEADBAND_H

#include <string>
#include <string_view>
#include <vector>

#include <platform/wintypes.h>

class CModule;

class CVXDeadband {
public:
    // Takes the points of the module and parses text; false when the module
    // has no points (the holder is then empty) or the text is refused.
    bool Init(const CModule *module, std::string_view text);
    // Parses the held text: empty changes nothing; a text that ends inside a
    // field or holds a non-hex digit is refused (false) and changes nothing.
    bool ParseText();

    // Each accessor fails (false, nothing read or changed) for a point that
    // is not there.
    bool SetRaw(int point, WORD raw);
    bool GetRaw(int point, WORD &raw) const;
    // Clamps percent to 0 to 100; raw = percent x 65535 x 0.01 (constants in
    // single precision, product in extended), truncated: 50 % gives 32767 and
    // 100 % gives 65534.
    bool SetPercent(int point, double percent);
    // raw x 1.5259022e-5 x 100 as a single-precision number.
    bool GetPercent(int point, float &percent) const;
    bool IsValidIndex(int point) const;

    WORD GetPointCount() const { return WORD(m_raw.size()); }
    // The form above; empty without points.
    const std::string &BuildText();
    const std::string &GetText() const { return m_text; }

private:
    std::vector<WORD> m_raw;
    std::vector<WORD> m_kinds;
    std::string m_text;
};

// A deadband can be set through the Ethernet network module's configurator
// (ethernetConfigurator: the configurator made for the resource is that one)
// on a module that has an analog or count input.
bool IsDeadbandSupported(bool ethernetConfigurator, const CModule *module);

#endif
