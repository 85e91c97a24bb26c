/*
 * Keeps one raw 16-bit deadband for each point of a module and converts it to percent and to hex
 * text. Init must come first: it sizes m_raw and m_kinds alike from the module, and parsing and
 * building index both by point. The setters accept points of any kind, but only kinds 2 and 4 are
 * read from or written to the text.
 */
#include "mis/settings_deadband.h"

#include "mis/module.h"
#include "mis/settings_text.h"

namespace {

bool TakesDeadband(WORD kind) { return kind == 2 || kind == 4; }

} // namespace

bool CVXDeadband::Init(const CModule *module, std::string_view text)
{
    m_raw.clear();
    m_kinds.clear();
    m_text.clear();
    unsigned count = module ? module->GetPointCount() : 0;
    if (count < 1)
        return false;
    m_raw.assign(count, 0);
    m_kinds = module->PointKinds();
    m_text = text;
    // A refused text still leaves the points in place, with raw value 0.
    return ParseText();
}

bool CVXDeadband::ParseText()
{
    if (m_text.empty())
        return true;
    CHexCursor c(m_text);
    DWORD mask = 0;
    if (!c.Take(4, mask))
        return false;
    std::vector<WORD> raw = m_raw;
    for (size_t p = 0; p < raw.size() && p < 16; ++p) {
        // A point skipped here takes no digits and keeps its value. With kinds 2, 0, 4 the text
        // 000500FF1000 has mask 5, giving point 0 the value 0x00FF and point 2 0x1000.
        if (!TakesDeadband(m_kinds[p]) || !(mask & (1u << p)))
            continue;
        DWORD v = 0;
        if (!c.Take(4, v))
            return false;
        raw[p] = WORD(v);
    }
    m_raw = std::move(raw);
    return true;
}

bool CVXDeadband::IsValidIndex(int point) const { return point >= 0 && size_t(point) < m_raw.size(); }

bool CVXDeadband::SetRaw(int point, WORD raw)
{
    if (!IsValidIndex(point))
        return false;
    m_raw[size_t(point)] = raw;
    return true;
}

bool CVXDeadband::GetRaw(int point, WORD &raw) const
{
    if (!IsValidIndex(point))
        return false;
    raw = m_raw[size_t(point)];
    return true;
}

bool CVXDeadband::SetPercent(int point, double percent)
{
    if (!IsValidIndex(point))
        return false;
    if (!(percent >= 0.0))
        percent = 0.0; // also NaN
    if (percent > 100.0)
        percent = 100.0;
    // The single-precision 0.01 lies slightly below 0.01, so 100 % comes to about 65534.9985 and
    // is cut to 65534, which GetPercent reads back as about 99.998.
    long double raw = (long double)percent * (long double)65535.0f * (long double)0.01f;
    m_raw[size_t(point)] = WORD(static_cast<unsigned long>(raw));
    return true;
}

bool CVXDeadband::GetPercent(int point, float &percent) const
{
    if (!IsValidIndex(point))
        return false;
    percent = float(double(m_raw[size_t(point)]) * 1.5259022e-5 * 100.0);
    return true;
}

const std::string &CVXDeadband::BuildText()
{
    std::string text;
    if (!m_raw.empty()) {
        DWORD mask = 0;
        for (size_t p = 0; p < m_raw.size() && p < 16; ++p) {
            // The mask follows the kinds, not the values, so a deadband of 0 is written as well.
            if (TakesDeadband(m_kinds[p]))
                mask |= 1u << p;
        }
        AppendHex(text, mask, 4);
        for (size_t p = 0; p < m_raw.size() && p < 16; ++p) {
            if (TakesDeadband(m_kinds[p]))
                AppendHex(text, m_raw[p], 4);
        }
    }
    m_text = std::move(text);
    return m_text;
}

bool IsDeadbandSupported(bool ethernetConfigurator, const CModule *module)
{
    if (!ethernetConfigurator || !module)
        return false;
    for (int p = 0; p < int(module->GetPointCount()); ++p) {
        if (TakesDeadband(module->GetPointKind(p)))
            return true;
    }
    return false;
}
