// The in-memory form of one hive and its REGEDIT4 text. Internal to the
// registry store.
#ifndef VX_PLATFORM_REGISTRY_REGTREE_H
#define VX_PLATFORM_REGISTRY_REGTREE_H

#include "platform/wintypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx::reg {

// Longest key name component and value name we accept, in bytes.
inline constexpr size_t kMaxKeyNameLen = 255;
inline constexpr size_t kMaxValueNameLen = 16383;
// Deepest key below a hive root; bounds recursion over damaged files.
inline constexpr size_t kMaxKeyDepth = 512;

// ASCII-only lower-casing: names compare case-insensitively for A-Z only, so
// ISO-8859-1 letters stay distinct as they are bytes we do not interpret.
std::string FoldName(std::string_view name);
bool NamesEqual(std::string_view a, std::string_view b);

// Bytes that the one-value-per-line file cannot hold: controls but tab.
bool HasForbiddenControl(std::string_view text);
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);

// The names of a backslash-separated key path in order, empty ones included
// (an empty path is one empty name); callers check them.
std::vector<std::string_view> SplitKeyPath(std::string_view path);

struct RegValue {
    std::string name;  // "" is the default value
    DWORD type = 0;    // REG_SZ or REG_DWORD
    std::string text;  // REG_SZ
    DWORD number = 0;  // REG_DWORD

    [[nodiscard]] DWORD DataSize() const;
};

class RegKey {
public:
    explicit RegKey(std::string name) : m_name(std::move(name)) {}

    [[nodiscard]] const std::string &Name() const { return m_name; }

    [[nodiscard]] RegKey *Child(std::string_view name);
    [[nodiscard]] const RegKey *Child(std::string_view name) const;
    // Returns the child, creating it (with this spelling) if needed.
    RegKey &AddChild(std::string_view name, bool *created = nullptr);
    bool RemoveChild(std::string_view name);
    [[nodiscard]] size_t ChildCount() const { return m_children.size(); }
    // Children in case-insensitive name order.
    [[nodiscard]] const RegKey *ChildAt(size_t index) const;
    template <class F> void ForEachChild(F &&f) const
    {
        for (const auto &[folded, child] : m_children)
            f(*child);
    }

    [[nodiscard]] const std::vector<RegValue> &Values() const { return m_values; }
    [[nodiscard]] const RegValue *FindValue(std::string_view name) const;
    // Replaces the data of an existing value in place (keeping its name's
    // case) or appends a new one; true when it replaced one.
    bool SetValue(RegValue value);
    bool RemoveValue(std::string_view name);

private:
    std::string m_name;
    std::vector<RegValue> m_values;
    std::map<std::string, std::unique_ptr<RegKey>> m_children;  // by folded name
};

// Parses REGEDIT4 text into a fresh tree whose root is named rootName (e.g.
// "HKEY_LOCAL_MACHINE"). Lines that cannot be parsed, comments, sections of
// other roots and values that a later line of the same name replaces are
// left out of the tree; *lost (when given) counts them, as a rewrite of the
// tree would lose them.
std::unique_ptr<RegKey> ParseHive(std::string_view text, std::string_view rootName, size_t *lost = nullptr);
std::string SerializeHive(const RegKey &root);

} // namespace vx::reg

#endif
