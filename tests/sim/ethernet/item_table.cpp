// The simulated module's data items: how they are made from the module
// descriptions and how names find them.
#include "item_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <platform/hex.h>

namespace vxethsim {
namespace {

// Builds a map from canonical names to data items and turns the names callers pass into keys of
// that map. Build drops the module items, keeps the GL points and makes new items from the
// descriptions, recording each placed module's kind text in m_kinds. Canonical uses those kind
// texts to rewrite a name but does not tell whether the item exists; Find answers that, and it
// matches exact text only. A lookup therefore runs through Canonical, then Find, and a write goes
// on through the item's Coerce, which converts the value or refuses it. DataPoint adds the item
// when it is missing.
std::string Hex(unsigned value, int digits)
{
    char buf[16];
    // The digit count is a minimum width, so Hex(0x140, 4) gives "0140" and Hex(10, 1) gives "A",
    // while a larger value prints in full; the configuration table masks with 0xFF to stay at two
    // digits.
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string NoSpaces(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out.push_back(c);
    return out;
}

DataItem MakeItem(DataItem::Form form, OsdValue value, bool writable, uint64_t now)
{
    DataItem item;
    item.form = form;
    item.value = std::move(value);
    item.writable = writable;
    item.time = now;
    return item;
}

DataItem HexItem(std::string text, bool fixedLength, uint64_t now)
{
    DataItem item = MakeItem(DataItem::Form::HexText, OsdValue::Ansi(text), true, now);
    item.hexLength = fixedLength ? text.size() : 0;
    return item;
}

std::string ConfigurationTable(const ModuleDesc &m)
{
    std::string text;
    // Only a discrete channel's width of points shares a group; a point of
    // any other kind is a group of its own, and there are at most 16 points.
    const size_t points = std::min<size_t>(m.points.size(), 16);
    size_t p = 0;
    while (p < points) {
        const ChannelTypeDesc *c = m.FindChannel(m.points[p]);
        if (!c)
            break;
        text += Hex(c->defaultRange & 0xFF, 2);
        for (const auto &a : c->attributes)
            text += Hex(a.defaultValue & 0xFF, 2);
        const bool discrete = c->kind <= 1;
        // A width of 0 counts as 1 so that the loop moves on, and the step is cut to the points
        // left: a width of 16 with 8 points left advances 8.
        p += std::min<size_t>(discrete && c->width ? c->width : 1, points - p);
    }
    return text;
}

} // namespace

uint64_t FileTimeNow()
{
    using namespace std::chrono;
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDelta = 116444736000000000ull;
    const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return kEpochDelta + static_cast<uint64_t>(since) / 100;
}

// Each failing path returns before out is assigned, so out keeps its old value. Neither writable
// nor writeFault is looked at here.
bool DataItem::Coerce(const OsdValue &in, OsdValue &out) const
{
    switch (form) {
    case Form::Any:
        if (in.IsEmpty())
            return false;
        out = in;
        return true;
    case Form::Bool: {
        bool b = false;
        if (!in.GetBool(b))
            return false;
        out.SetBool(b);
        return true;
    }
    case Form::Double: {
        double d = 0;
        if (!in.GetDouble(d))
            return false;
        out.SetDouble(d);
        return true;
    }
    case Form::Integer: {
        int64_t i = 0;
        if (!in.GetInteger(i))
            return false;
        out.SetInteger(i);
        return true;
    }
    case Form::Text: {
        std::string s;
        if (!in.IsText() || !in.GetAnsi(s))
            return false;
        out.SetAnsi(s);
        return true;
    }
    case Form::HexText: {
        std::string s;
        if (!in.IsText() || !in.GetAnsi(s))
            return false;
        for (char c : s)
            if (HexDigitValue(c) < 0)
                return false;
        // With a fixed length of 32, only 32 digits pass. Without one, "00010005" passes, while
        // "00010" and an empty text are refused.
        if (hexLength ? s.size() != hexLength : (s.size() < 4 || s.size() % 4 != 0))
            return false;
        out.SetAnsi(s);
        return true;
    }
    }
    return false;
}

std::string ItemTable::DeviceText(unsigned position, const ModuleDesc &module)
{
    // Canonical puts the same text together from the position and m_kinds, so both must change
    // together or names stop matching their keys.
    return Hex(position, 1) + module.Kind();
}

std::string ItemTable::PointName(unsigned position, const ModuleDesc &module, unsigned point)
{
    char nn[8];
    // The point number is decimal, unlike the position: point 10 at position 10 of kind MX is
    // "VX\AMX\10".
    std::snprintf(nn, sizeof nn, "%02u", point);
    return "VX\\" + DeviceText(position, module) + "\\" + nn;
}

void ItemTable::Build(const ModuleDesc &network, const std::map<unsigned, ModuleDesc> &modules,
                      const std::string &version, uint64_t now)
{
    // Real-time data points belong to no module and stay.
    std::map<std::string, DataItem> points;
    // Only the values are moved out; the old map stays whole for the loop and is replaced
    // afterwards. Pointers and references from Find or DataPoint do not survive this, not even
    // those to GL items.
    for (auto &[name, item] : m_items)
        if (name.starts_with("GL\\"))
            points.emplace(name, std::move(item));
    m_items = std::move(points);
    m_kinds.clear();

    unsigned positions = 1;
    // The count runs to the highest position, gaps included: modules at 1 and 3 give 4, so mids
    // starts with "04".
    for (const auto &[p, m] : modules)
        positions = std::max(positions, p + 1);
    std::string mids = Hex(positions, 2);
    for (unsigned p = 0; p < positions; ++p) {
        const ModuleDesc *m = p == 0 ? &network : nullptr;
        if (auto it = modules.find(p); p != 0 && it != modules.end())
            m = &it->second;
        mids += Hex(m ? m->typeId : 0xFFFF, 4);
        if (!m)
            continue;
        if (!m->misText.empty())
            m_items["VX\\Control\\MIS" + std::to_string(p)] =
                MakeItem(DataItem::Form::Text, OsdValue::Ansi(m->misText), false, now);
        m_items["VX\\Control\\ResetMod" + std::to_string(p)] =
            MakeItem(DataItem::Form::Integer, OsdValue(0), true, now);
        m_items["VX\\Control\\Persist" + std::to_string(p)] =
            MakeItem(DataItem::Form::Integer, OsdValue(0), true, now);
    }
    m_items["VX\\Control\\AllMIDs"] = MakeItem(DataItem::Form::Text, OsdValue::Ansi(mids), false, now);
    m_items["VX\\Control\\Version"] = MakeItem(DataItem::Form::Text, OsdValue::Ansi(version), false, now);
    for (const char *name : {"WatchdogTimeout", "StartInFactoryConfig", "Reset", "Snapshot"})
        m_items[std::string("VX\\Control\\") + name] =
            MakeItem(DataItem::Form::Integer, OsdValue(0), true, now);

    for (const auto &[p, m] : modules)
        if (p >= 1 && p <= 15)
            AddModuleItems(p, m, now);
}

void ItemTable::AddModuleItems(unsigned position, const ModuleDesc &m, uint64_t now)
{
    m_kinds[position] = m.Kind();
    const std::string dev = "VX\\" + DeviceText(position, m);
    for (unsigned i = 0; i < m.points.size(); ++i) {
        const ChannelTypeDesc *c = m.FindChannel(m.points[i]);
        // A type without a description counts as kind 0, so its point is a read-only boolean
        // without attributes or commands.
        const WORD kind = c ? c->kind : 0;
        // Even kinds are inputs and odd ones outputs, in pairs: 0 and 1 boolean, 2 and 3 double,
        // from 4 on integer.
        const bool output = (kind & 1) != 0;
        const std::string point = PointName(position, m, i);
        if (kind <= 1)
            m_items[point] = MakeItem(DataItem::Form::Bool, OsdValue(false), output, now);
        else if (kind <= 3)
            m_items[point] = MakeItem(DataItem::Form::Double, OsdValue(0.0), output, now);
        else
            m_items[point] = MakeItem(DataItem::Form::Integer, OsdValue(0), output, now);
        if (!c)
            continue;
        for (const auto &a : c->attributes)
            m_items[point + "\\Attributes\\" + NoSpaces(a.name)] =
                MakeItem(DataItem::Form::Integer, OsdValue(static_cast<int64_t>(a.defaultValue)), true, now);
        for (const auto &r : c->commandRegisters)
            m_items[point + "\\Commands\\" + NoSpaces(r.name)] =
                MakeItem(DataItem::Form::Integer, OsdValue(0), true, now);
    }
    const size_t n = m.points.size();
    std::string perPoint;
    for (size_t i = 0; i < n; ++i)
        perPoint += "0000";
    m_items[dev + "\\ConfigurationTable"] = HexItem(ConfigurationTable(m), true, now);
    m_items[dev + "\\WatchdogEnable"] = MakeItem(DataItem::Form::Integer, OsdValue(0), true, now);
    m_items[dev + "\\WatchdogSettings"] = HexItem("0000" + perPoint, false, now);
    if (n > 0) {
        m_items[dev + "\\PowerupSettings"] = HexItem(perPoint, true, now);
        m_items[dev + "\\DeadbandConfiguration"] = HexItem(perPoint, true, now);
    }
}

std::optional<std::string> ItemTable::Canonical(std::u16string_view name) const
{
    std::string narrow;
    for (char16_t c : name) {
        // Each unit has to fit one byte; a zero or anything above 0xFF means no name, rather than
        // a cut-off character that might match another item.
        if (c == 0 || c > 0xFF)
            return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    return Canonical(narrow);
}

std::optional<std::string> ItemTable::Canonical(std::string_view name) const
{
    const size_t slash = name.find('\\');
    if (slash == std::string_view::npos || slash + 1 >= name.size())
        return std::nullopt;
    const std::string_view space = name.substr(0, slash);
    const std::string_view rest = name.substr(slash + 1);
    if (space == "GL")
        return std::string(name);
    if (space != "VX")
        return std::nullopt;
    if (rest.starts_with("Control\\"))
        return std::string(name);

    // The device text: the position in hexadecimal, then the module's kind.
    const size_t end = rest.find('\\');
    const std::string_view dev = rest.substr(0, end);
    const std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    for (const auto &[position, kind] : m_kinds) {
        // Something must be left for the position, so "MX" alone fails. An empty kind matches any
        // ending and leaves the whole device text as the number.
        if (dev.size() <= kind.size() || !dev.ends_with(kind))
            continue;
        const std::optional<DWORD> value = ParseHexNumber(dev.substr(0, dev.size() - kind.size()));
        // Several modules can share a kind, so the number decides: "03MX" passes over the MX
        // module at 1 and matches the one at 3.
        if (value && *value == position)
            return "VX\\" + Hex(position, 1) + kind + std::string(tail);
    }
    return std::nullopt;
}

DataItem *ItemTable::Find(const std::string &canonical)
{
    auto it = m_items.find(canonical);
    return it == m_items.end() ? nullptr : &it->second;
}

const DataItem *ItemTable::Find(const std::string &canonical) const
{
    auto it = m_items.find(canonical);
    return it == m_items.end() ? nullptr : &it->second;
}

DataItem &ItemTable::DataPoint(const std::string &canonical)
{
    // An existing item is returned with its value and time untouched. The prefix is not checked
    // here, but Build keeps only names that start with "GL\".
    auto [it, made] = m_items.try_emplace(canonical);
    if (made) {
        it->second.form = DataItem::Form::Any;
        it->second.writable = true;
        it->second.value = OsdValue(0.0);
        it->second.time = FileTimeNow();
    }
    return it->second;
}

} // namespace vxethsim
