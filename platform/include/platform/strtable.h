// String tables: each deliverable keeps one table from string id to its exact
// text; a missing id has no text. Parts of a deliverable add their entries at
// static initialisation through a CStringTableEntries object.
#ifndef VX_PLATFORM_STRTABLE_H
#define VX_PLATFORM_STRTABLE_H

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "wintypes.h"

struct VxStringEntry {
    UINT id;
    const char *text;
};

class CStringTable {
public:
    // Later entries with an id already present replace the earlier text.
    void Add(std::span<const VxStringEntry> entries)
    {
        std::lock_guard lock(m_lock);
        for (const auto &e : entries) {
            auto it = std::lower_bound(m_entries.begin(), m_entries.end(), e.id,
                                       [](const VxStringEntry &a, UINT id) { return a.id < id; });
            if (it != m_entries.end() && it->id == e.id)
                it->text = e.text;
            else
                m_entries.insert(it, e);
        }
    }

    std::optional<std::string_view> Find(UINT id) const
    {
        std::lock_guard lock(m_lock);
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                   [](const VxStringEntry &a, UINT v) { return a.id < v; });
        if (it == m_entries.end() || it->id != id)
            return std::nullopt;
        return std::string_view(it->text);
    }

    // The text of id, or an empty string when the table has none.
    std::string_view Text(UINT id) const { return Find(id).value_or(std::string_view{}); }

private:
    mutable std::mutex m_lock;
    std::vector<VxStringEntry> m_entries;
};

// Adds a part's entries to a table when the part is loaded.
class CStringTableEntries {
public:
    CStringTableEntries(CStringTable &table, std::span<const VxStringEntry> entries) { table.Add(entries); }
};

#endif
