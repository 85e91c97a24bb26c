// Power-up output values of a module and their text form (the device record's
// "Powerup Settings"): analog part, "?", discrete part. Analog: "%.4X" mask of
// the analog outputs (kind 3), then "%.4X" value of each from the highest
// point down. Discrete: "%.4X%.4X": mask of the discrete outputs (kind 1),
// mask of those whose value is not 0.
#ifndef VX_MIS_SETTINGS_PUVALUES_H
#define VX_MIS_SETTINGS_PUVALUES_H

#include <string>
#include <string_view>
#include <vector>

#include <platform/wintypes.h>

class CModule;

class CVXPUValues {
public:
    // Takes the points of the module, every value 0; false when it has none.
    bool Init(const CModule *module);
    // Each part parser refuses (false, nothing changes) a text that ends
    // inside a field or holds a non-hex digit; an empty part changes nothing.
    bool ParseAnalog(std::string_view analog);
    // Mask from the first four digits, on bits from the last four.
    bool ParseDiscrete(std::string_view discrete);
    // The element text: Init, then the discrete part after the first "?" and
    // the analog part before it; a text without "?" is a discrete part alone;
    // an empty text only runs Init.
    bool ParseElement(const CModule *module, std::string_view text);

    // Fail (false) for a point that is not there.
    bool SetValue(int point, WORD value);
    bool GetValue(int point, WORD &value) const;
    // The point's kind; 0xFFFF for a point that is not there.
    WORD GetKind(int point) const;
    WORD GetPointCount() const { return WORD(m_values.size()); }

    // The parts over every point or over first to last; empty without points
    // or when the range is not 0 <= first <= last <= point count - 1.
    std::string BuildAnalog() const;
    std::string BuildAnalog(int first, int last) const;
    std::string BuildDiscrete() const;
    std::string BuildDiscrete(int first, int last) const;
    // BuildAnalog() + "?" + BuildDiscrete().
    std::string BuildElement() const;

private:
    bool ValidRange(int first, int last) const;

    std::vector<WORD> m_values;
    std::vector<WORD> m_kinds;
};

#endif
