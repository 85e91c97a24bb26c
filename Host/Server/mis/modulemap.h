// The process-wide map of every loaded module description. Readers (devices,
// dialogs, worker threads) share it with writers on API callers' threads, so
// it is guarded by a reader/writer lock, and descriptions are handed out as
// counted references: a replaced description lives on while anyone uses it.
#ifndef VX_MIS_MODULEMAP_H
#define VX_MIS_MODULEMAP_H

#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mis/mapkey.h"
#include "mis/module.h"

using ModulePtr = std::shared_ptr<const CModule>;

class CModuleMap {
public:
    using Entry = std::pair<CMisMapKey, ModulePtr>;

    // The description of key, or null.
    ModulePtr Lookup(const CMisMapKey &key) const;
    // Enters (or replaces) the description of key.
    void SetAt(const CMisMapKey &key, ModulePtr module);
    bool RemoveKey(const CMisMapKey &key);
    void RemoveAll();

    size_t GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }
    // Every entry, ordered by type id and then by channel-type words, so that
    // lists built from the map come out the same each time.
    std::vector<Entry> Entries() const;

private:
    mutable std::shared_mutex m_lock;
    std::unordered_map<CMisMapKey, ModulePtr, CMisMapKeyHash> m_map;
};

// The process-wide map. It is a constant with no state of its own, so it can
// be used from any static initialiser or library start hook; the map behind
// it is made on first use and never destroyed (a worker thread that outlives
// static destruction may still look a description up).
class CProcessModuleMap {
public:
    constexpr CProcessModuleMap() = default;
    ModulePtr Lookup(const CMisMapKey &key) const { return Map().Lookup(key); }
    void SetAt(const CMisMapKey &key, ModulePtr module) const { Map().SetAt(key, std::move(module)); }
    bool RemoveKey(const CMisMapKey &key) const { return Map().RemoveKey(key); }
    void RemoveAll() const { Map().RemoveAll(); }
    size_t GetCount() const { return Map().GetCount(); }
    bool IsEmpty() const { return Map().IsEmpty(); }
    std::vector<CModuleMap::Entry> Entries() const { return Map().Entries(); }

    static CModuleMap &Map();
};

inline constexpr CProcessModuleMap g_ModuleMap{};

#endif
