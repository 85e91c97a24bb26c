/*
 * Keeps one value and one kind for each point of a module and turns the output values into hex
 * text and back. Init sizes both vectors from the module and has to come first, because the
 * parsers and SetValue reach only points that already exist. The parsers overwrite the values that
 * a text's mask selects, and the builders write the same layout from the current values.
 */
#include "mis/settings_puvalues.h"

#include "mis/module.h"
#include "mis/settings_text.h"

namespace {

constexpr WORD kDiscreteOutput = 1;
constexpr WORD kAnalogOutput = 3;

} // namespace

bool CVXPUValues::Init(const CModule *module)
{
    m_values.clear();
    m_kinds.clear();
    unsigned count = module ? module->GetPointCount() : 0;
    if (count < 1)
        return false;
    m_values.assign(count, 0);
    // Kinds and values share one index. Later loops run to the value count and index the kinds
    // with it, so the module must give at least one kind per point.
    m_kinds = module->PointKinds();
    return true;
}

bool CVXPUValues::ParseAnalog(std::string_view analog)
{
    if (analog.empty())
        return true;
    CHexCursor c(analog);
    DWORD mask = 0;
    if (!c.Take(4, mask))
        return false;
    // Works on a copy, so a text that ends between two values leaves the held ones as they were.
    std::vector<WORD> values = m_values;
    for (size_t p = values.size(); p-- > 0;) {
        // A mask bit on a point of another kind takes no digits. With analog outputs at points 0
        // and 2, "00050FFF0001" sets point 2 to 0x0FFF and point 0 to 1.
        if (p >= 16 || m_kinds[p] != kAnalogOutput || !(mask & (1u << p)))
            continue;
        DWORD v = 0;
        if (!c.Take(4, v))
            return false;
        values[p] = WORD(v);
    }
    m_values = std::move(values);
    return true;
}

bool CVXPUValues::ParseDiscrete(std::string_view discrete)
{
    if (discrete.empty())
        return true;
    DWORD mask = 0, on = 0;
    CHexCursor first(discrete);
    // With exactly four digits both cursors read the same field, so "0003" selects points 0 and 1
    // and turns both on.
    CHexCursor last(discrete.size() >= 4 ? discrete.substr(discrete.size() - 4) : discrete);
    if (!first.Take(4, mask) || !last.Take(4, on))
        return false;
    for (size_t p = 0; p < m_values.size() && p < 16; ++p) {
        if (m_kinds[p] == kDiscreteOutput && (mask & (1u << p)))
            m_values[p] = (on & (1u << p)) ? 1 : 0;
    }
    return true;
}

bool CVXPUValues::ParseElement(const CModule *module, std::string_view text)
{
    bool ok = Init(module);
    if (text.empty())
        return ok;
    size_t split = text.find('?');
    if (split == std::string_view::npos)
        return ParseDiscrete(text) && ok;
    // Both parts run before the results are joined, so a bad discrete part does not keep the
    // analog part from being taken.
    bool discrete = ParseDiscrete(text.substr(split + 1));
    bool analog = ParseAnalog(text.substr(0, split));
    return ok && discrete && analog;
}

bool CVXPUValues::SetValue(int point, WORD value)
{
    if (point < 0 || size_t(point) >= m_values.size())
        return false;
    m_values[size_t(point)] = value;
    return true;
}

bool CVXPUValues::GetValue(int point, WORD &value) const
{
    if (point < 0 || size_t(point) >= m_values.size())
        return false;
    value = m_values[size_t(point)];
    return true;
}

WORD CVXPUValues::GetKind(int point) const
{
    return (point >= 0 && size_t(point) < m_kinds.size()) ? m_kinds[size_t(point)] : WORD(0xFFFF);
}

bool CVXPUValues::ValidRange(int first, int last) const
{
    // A last point below 16 keeps the masks within four hex digits.
    return !m_values.empty() && first >= 0 && first <= last && size_t(last) < m_values.size() && last < 16;
}

std::string CVXPUValues::BuildAnalog() const { return BuildAnalog(0, int(m_values.size()) - 1); }

std::string CVXPUValues::BuildAnalog(int first, int last) const
{
    std::string text;
    if (!ValidRange(first, last))
        return text;
    DWORD mask = 0;
    for (int p = first; p <= last; ++p) {
        if (m_kinds[size_t(p)] == kAnalogOutput)
            mask |= 1u << p;
    }
    AppendHex(text, mask, 4);
    for (int p = last; p >= first; --p) {
        if (m_kinds[size_t(p)] == kAnalogOutput)
            AppendHex(text, m_values[size_t(p)], 4);
    }
    return text;
}

std::string CVXPUValues::BuildDiscrete() const { return BuildDiscrete(0, int(m_values.size()) - 1); }

std::string CVXPUValues::BuildDiscrete(int first, int last) const
{
    std::string text;
    if (!ValidRange(first, last))
        return text;
    DWORD mask = 0, on = 0;
    for (int p = first; p <= last; ++p) {
        if (m_kinds[size_t(p)] == kDiscreteOutput) {
            mask |= 1u << p;
            if (m_values[size_t(p)] != 0)
                on |= 1u << p;
        }
    }
    AppendHex(text, mask, 4);
    AppendHex(text, on, 4);
    return text;
}

std::string CVXPUValues::BuildElement() const { return BuildAnalog() + "?" + BuildDiscrete(); }
