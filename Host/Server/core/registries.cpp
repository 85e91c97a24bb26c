/*
 * Maps names to live objects in three tables and resolves a path such as resource, device, item to
 * one object. The entries hold weak references, so a look-up has to promote one before handing it
 * out, and it finds nothing once the object is dying. An item look-up asks the device table for
 * the owner, which asks the resource table, so the locks nest in that order and must not be taken
 * in reverse.
 */
#include "core/registries.h"

#include "core/commmgr.h"
#include "core/device.h"
#include "core/iopoint.h"

#include <vector>

void CCommMgrTagTable::Add(const std::string &name, const std::shared_ptr<CCommMgr> &mgr)
{
    std::lock_guard lock(m_lock);
    // A second manager of the same name replaces the first entry.
    m_map[name] = RegistryEntry<CCommMgr>{mgr.get(), mgr};
}

std::shared_ptr<CCommMgr> CCommMgrTagTable::Lookup(const std::string &name) const
{
    std::lock_guard lock(m_lock);
    auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : it->second.ref.lock();
}

bool CCommMgrTagTable::Remove(const std::string &name, const CCommMgr *mgr)
{
    std::lock_guard lock(m_lock);
    auto it = m_map.find(name);
    // The raw pointer still identifies an object whose weak reference has expired, and it keeps a
    // replaced manager from erasing its successor's entry.
    if (it == m_map.end() || it->second.raw != mgr)
        return false;
    m_map.erase(it);
    return true;
}

void CCommMgrTagTable::RemoveAll()
{
    std::lock_guard lock(m_lock);
    m_map.clear();
}

void CCommMgrTagTable::ForEachName(const std::function<void(const std::string &)> &visit) const
{
    std::lock_guard lock(m_lock);
    for (const auto &[name, entry] : m_map)
        if (!entry.ref.expired())
            visit(name);
}

namespace {
const CCommMgr *OwnerOf(const CDevice &device) { return device.CommMgr().get(); }
const CDevice *OwnerOf(const CIOPoint &item) { return item.Device().get(); }
} // namespace

template <class T, class Owner>
void CNamedObjectTable<T, Owner>::Add(const std::string &name, const std::shared_ptr<T> &object)
{
    std::lock_guard lock(m_lock);
    // Newest first: if A and then B are added under one name and owner, Find returns B until B is
    // removed.
    m_map[name].push_front(RegistryEntry<T>{object.get(), object});
}

template <class T, class Owner>
template <class FindOwner>
DWORD CNamedObjectTable<T, Owner>::Find(const std::string &name, FindOwner &&findOwner, std::shared_ptr<T> *out) const
{
    std::vector<std::shared_ptr<T>> keep; // released after the lock: a last reference may destroy
    // Declared before the lock like keep, since this too may be the last reference to its object.
    std::shared_ptr<Owner> owner;
    std::lock_guard lock(m_lock);
    auto it = m_map.find(name);
    if (it == m_map.end())
        return HS_NAME_NOT_FOUND;
    // An unknown name or a failed owner look-up returns with *out untouched; only a search without
    // a match clears it.
    if (DWORD st = findOwner(owner); st != 0)
        return st;
    for (const auto &entry : it->second) {
        auto object = keep.emplace_back(entry.ref.lock());
        if (object && OwnerOf(*object) == owner.get()) {
            *out = object;
            return 0;
        }
    }
    out->reset();
    return HS_NAME_NOT_FOUND;
}

template <class T, class Owner> bool CNamedObjectTable<T, Owner>::Remove(const std::string &name, const T *object)
{
    std::lock_guard lock(m_lock);
    auto it = m_map.find(name);
    if (it == m_map.end())
        return false;
    auto &list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
        if (e->raw == object) {
            list.erase(e);
            // An emptied list goes with its name, so Find can reject that name without looking up
            // an owner.
            if (list.empty())
                m_map.erase(it);
            return true;
        }
    }
    return false;
}

template <class T, class Owner> void CNamedObjectTable<T, Owner>::RemoveAll()
{
    std::lock_guard lock(m_lock);
    m_map.clear();
}

template <class T, class Owner>
void CNamedObjectTable<T, Owner>::ForEachOf(const Owner *owner,
                                            const std::function<void(const std::shared_ptr<T> &)> &visit) const
{
    // Holds each promoted object until the lock is released, so no destructor can alter the lists
    // during the walk. The visitor must not add or remove entries here either.
    std::vector<std::shared_ptr<T>> keep;
    std::lock_guard lock(m_lock);
    for (const auto &[name, list] : m_map)
        for (const auto &entry : list)
            if (auto object = keep.emplace_back(entry.ref.lock()); object && OwnerOf(*object) == owner)
                visit(object);
}

template class CNamedObjectTable<CDevice, CCommMgr>;
template class CNamedObjectTable<CIOPoint, CDevice>;

DWORD CDeviceTagTable::Lookup(const std::string &commName, const std::string &deviceName,
                              std::shared_ptr<CDevice> *out) const
{
    return Find(
        deviceName,
        [&](std::shared_ptr<CCommMgr> &mgr) -> DWORD {
            mgr = CommRegistry().Lookup(commName);
            return mgr ? 0 : DWORD(HS_NAME_NOT_FOUND);
        },
        out);
}

DWORD CIOPointTagTable::Lookup(const std::string &commName, const std::string &deviceName,
                               const std::string &itemName, std::shared_ptr<CIOPoint> *out) const
{
    return Find(
        itemName,
        [&](std::shared_ptr<CDevice> &device) { return DeviceRegistry().Lookup(commName, deviceName, &device); },
        out);
}

CCommMgrTagTable &CommRegistry()
{
    // Never deleted, so objects destroyed during process exit can still reach the table.
    static auto *t = new CCommMgrTagTable;
    return *t;
}
CDeviceTagTable &DeviceRegistry()
{
    static auto *t = new CDeviceTagTable;
    return *t;
}
CIOPointTagTable &ItemRegistry()
{
    static auto *t = new CIOPointTagTable;
    return *t;
}
