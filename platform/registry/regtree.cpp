// One hive in memory and its REGEDIT4 text.
#include "regtree.h"

#include "platform/hex.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vx::reg {

namespace {

// Turns REGEDIT4 text into a tree of keys and a tree back into text. ParseHive goes line by line:
// a section header selects the current key, and the value lines after it fill that key.
// SerializeHive walks the tree depth first and writes the same syntax, so ReadQuoted and
// AppendQuoted must change together. Children are found through FoldName and values through
// NamesEqual; both rest on LowerAscii, so the two agree on which names are equal. The parser
// checks names before storing them, while AddChild and SetValue store what they are given.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsForbiddenControl(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and count as controls without
    // this cast.
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Reads a quoted text whose opening quote is at s[0]; the only escapes are
// \\ and \". On success s is left after the closing quote.
std::optional<std::string> ReadQuoted(std::string_view &s)
{
    if (s.empty() || s.front() != '"')
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            // A backslash that ends the text or precedes another character fails the whole text:
            // "C:\temp" is refused, "C:\\temp" reads as C:\temp.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return std::nullopt;
            out.push_back(s[++i]);
        } else {
            out.push_back(c);
        }
    }
    return std::nullopt;
}

// The line must not be empty, since front() is called unchecked; ParseHive skips empty lines
// first.
std::optional<RegValue> ParseValueLine(std::string_view line)
{
    RegValue value;
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto name = ReadQuoted(line);
        // The default value is spelled @, so a quoted empty name is refused rather than taken as a
        // second spelling of it.
        if (!name || name->empty() || !IsValidValueName(*name))
            return std::nullopt;
        value.name = std::move(*name);
    }
    if (line.empty() || line.front() != '=')
        return std::nullopt;
    line.remove_prefix(1);

    if (!line.empty() && line.front() == '"') {
        auto text = ReadQuoted(line);
        // Blanks may follow the closing quote, but any other trailing text rejects the line.
        if (!text || !TrimRight(line).empty() || HasForbiddenControl(*text))
            return std::nullopt;
        value.type = REG_SZ;
        value.text = std::move(*text);
        return value;
    }
    constexpr std::string_view kDword = "dword:";
    if (line.size() > kDword.size() && NamesEqual(line.substr(0, kDword.size()), kDword)) {
        auto number = ParseHexNumber(TrimRight(line.substr(kDword.size())));
        if (!number)
            return std::nullopt;
        value.type = REG_DWORD;
        value.number = *number;
        return value;
    }
    return std::nullopt;
}

// The key a section header names, created as needed; nullptr when the
// header is malformed or names another root.
RegKey *OpenSection(RegKey &root, std::string_view line)
{
    line = TrimRight(line);
    // The length check keeps size() - 2 below from wrapping on a lone "[".
    if (line.size() < 2 || line.back() != ']')
        return nullptr;
    const std::vector<std::string_view> parts = SplitKeyPath(line.substr(1, line.size() - 2));
    // SplitKeyPath returns at least one name, so front() exists and size() - 1 cannot wrap. The
    // root does not count towards the depth: ROOT\A\B has three parts and depth 2.
    if (!NamesEqual(parts.front(), root.Name()) || parts.size() - 1 > kMaxKeyDepth)
        return nullptr;
    // Every name is checked before the first AddChild, so a refused header leaves no partly built
    // path in the tree.
    if (!std::all_of(parts.begin() + 1, parts.end(), IsValidKeyName))
        return nullptr;
    RegKey *key = &root;
    for (size_t i = 1; i < parts.size(); ++i)
        key = &key->AddChild(parts[i]);
    return key;
}

void AppendQuoted(std::string &out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendKey(std::string &out, const RegKey &key, const std::string &path, bool isRoot)
{
    // A key without values still gets its section, or it would vanish on the next parse. Only the
    // root can go without one, as ParseHive creates it anyway.
    if (!isRoot || !key.Values().empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const RegValue &v : key.Values()) {
            if (v.name.empty())
                out += '@';
            else
                AppendQuoted(out, v.name);
            out += '=';
            if (v.type == REG_DWORD) {
                char buf[16];
                // Eight padded digits, so 255 becomes dword:000000ff: 14 characters and the
                // terminator, within buf.
                std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.number));
                out += buf;
            } else {
                AppendQuoted(out, v.text);
            }
            out += '\n';
        }
        out += '\n';
    }
    key.ForEachChild([&](const RegKey &child) { AppendKey(out, child, path + '\\' + child.Name(), false); });
}

} // namespace

std::string FoldName(std::string_view name)
{
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

bool NamesEqual(std::string_view a, std::string_view b)
{
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool HasForbiddenControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), IsForbiddenControl);
}

bool IsValidKeyName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxKeyNameLen && name.find('\\') == std::string_view::npos &&
           !HasForbiddenControl(name);
}

bool IsValidValueName(std::string_view name)
{
    return name.size() <= kMaxValueNameLen && !HasForbiddenControl(name);
}

// The views point into the caller's text and must not outlive it. "A\" gives "A" and "".
std::vector<std::string_view> SplitKeyPath(std::string_view path)
{
    std::vector<std::string_view> names;
    for (;;) {
        const size_t sep = path.find('\\');
        names.push_back(path.substr(0, sep));
        if (sep == std::string_view::npos)
            return names;
        path.remove_prefix(sep + 1);
    }
}

DWORD RegValue::DataSize() const
{
    // Text counts its terminating null, so "abc" takes 4 bytes.
    return type == REG_DWORD ? static_cast<DWORD>(sizeof(DWORD)) : static_cast<DWORD>(text.size() + 1);
}

RegKey *RegKey::Child(std::string_view name)
{
    auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

const RegKey *RegKey::Child(std::string_view name) const
{
    auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

RegKey &RegKey::AddChild(std::string_view name, bool *created)
{
    // One lookup serves both cases: a new slot starts as a null pointer and is filled at once, an
    // existing child keeps its first spelling. Children live on the heap, so the reference
    // survives later insertions.
    auto [it, inserted] = m_children.try_emplace(FoldName(name));
    if (inserted)
        it->second = std::make_unique<RegKey>(std::string(name));
    if (created)
        *created = inserted;
    return *it->second;
}

bool RegKey::RemoveChild(std::string_view name)
{
    // Erasing the entry destroys the whole subtree, and pointers to keys inside it dangle.
    return m_children.erase(FoldName(name)) != 0;
}

const RegKey *RegKey::ChildAt(size_t index) const
{
    if (index >= m_children.size())
        return nullptr;
    // Steps through the map from the start, so the cost grows with index. Adding or removing a
    // child can shift the indexes of the others.
    return std::next(m_children.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

const RegValue *RegKey::FindValue(std::string_view name) const
{
    // The result points into the vector: appending or removing a value can invalidate it.
    auto it = std::find_if(m_values.begin(), m_values.end(), [&](const RegValue &v) { return NamesEqual(v.name, name); });
    return it == m_values.end() ? nullptr : &*it;
}

bool RegKey::SetValue(RegValue value)
{
    auto it = std::find_if(m_values.begin(), m_values.end(), [&](const RegValue &v) { return NamesEqual(v.name, value.name); });
    if (it == m_values.end()) {
        m_values.push_back(std::move(value));
        return false;
    }
    it->type = value.type;
    it->text = std::move(value.text);
    it->number = value.number;
    return true;
}

bool RegKey::RemoveValue(std::string_view name)
{
    auto it = std::find_if(m_values.begin(), m_values.end(), [&](const RegValue &v) { return NamesEqual(v.name, name); });
    if (it == m_values.end())
        return false;
    m_values.erase(it);
    return true;
}

std::unique_ptr<RegKey> ParseHive(std::string_view text, std::string_view rootName, size_t *lost)
{
    auto root = std::make_unique<RegKey>(std::string(rootName));
    RegKey *current = nullptr;  // no section yet: values have nowhere to go
    size_t left = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = TrimLeft(line);
        if (line.empty() || line == "REGEDIT4")
            continue;
        if (line.front() == '[') {
            current = OpenSection(*root, line);
            // A refused header also leaves current null, so the values below it are lost until the
            // next good header: one bad header with two values counts 3.
            left += current == nullptr;
            continue;
        }
        auto value = current ? ParseValueLine(line) : std::nullopt;
        // A replaced value counts as lost because the earlier line's data is gone. A value exists
        // only when current is set, so the call never goes through null.
        if (!value || current->SetValue(std::move(*value)))
            ++left;
    }
    if (lost)
        *lost = left;
    return root;
}

std::string SerializeHive(const RegKey &root)
{
    std::string out = "REGEDIT4\n\n";
    // The root's name starts each path, so reading the text back needs the same rootName, apart
    // from ASCII case.
    AppendKey(out, root, root.Name(), true);
    return out;
}

} // namespace vx::reg
