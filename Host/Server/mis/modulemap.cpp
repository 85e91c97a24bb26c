/*
 * Guards one hash map of shared module descriptions: lookups and listings take the lock shared,
 * changes take it exclusively. Callers get their own counted reference, so they can go on using a
 * description without the lock.
 */
#include "mis/modulemap.h"

#include <algorithm>
#include <mutex>

CModuleMap &CProcessModuleMap::Map()
{
    static CModuleMap *map = new CModuleMap;
    return *map;
}

ModulePtr CModuleMap::Lookup(const CMisMapKey &key) const
{
    std::shared_lock lock(m_lock);
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
}

void CModuleMap::SetAt(const CMisMapKey &key, ModulePtr module)
{
    ModulePtr old; // released after the lock
    std::unique_lock lock(m_lock);
    // emplace would keep an existing entry, so the old node is taken out first.
    auto node = m_map.extract(key);
    if (!node.empty())
        old = std::move(node.mapped());
    m_map.emplace(key, std::move(module));
}

bool CModuleMap::RemoveKey(const CMisMapKey &key)
{
    // Declared before the lock and so destroyed after it: dropping the last reference runs the
    // module's destructor, which then blocks no other thread.
    ModulePtr old;
    std::unique_lock lock(m_lock);
    auto node = m_map.extract(key);
    if (node.empty())
        return false;
    old = std::move(node.mapped());
    return true;
}

void CModuleMap::RemoveAll()
{
    std::unordered_map<CMisMapKey, ModulePtr, CMisMapKeyHash> old;
    std::unique_lock lock(m_lock);
    old.swap(m_map);
}

size_t CModuleMap::GetCount() const
{
    std::shared_lock lock(m_lock);
    return m_map.size();
}

std::vector<CModuleMap::Entry> CModuleMap::Entries() const
{
    std::vector<Entry> entries;
    {
        std::shared_lock lock(m_lock);
        // Copied under the lock and sorted outside it, the list is a snapshot that later map
        // changes don't touch.
        entries.assign(m_map.begin(), m_map.end());
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.first.GetTypeId() != b.first.GetTypeId())
            return a.first.GetTypeId() < b.first.GetTypeId();
        return a.first.GetWords() < b.first.GetWords();
    });
    return entries;
}
