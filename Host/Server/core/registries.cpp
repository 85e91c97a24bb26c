#include "core/registries.h"

#include "core/commmgr.h"
#include "core/device.h"
#include "core/iopoint.h"

#include <vector>

void CCommMgrTagTable::Add(const std::string &name, const std::shared_ptr<CCommMgr> &mgr)
{
    std::lock_guard lock(m_lock);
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

void CDeviceTagTable::Add(const std::string &deviceName, const std::shared_ptr<CDevice> &device)
{
    std::lock_guard lock(m_lock);
    m_map[deviceName].push_front(RegistryEntry<CDevice>{device.get(), device});
}

DWORD CDeviceTagTable::Lookup(const std::string &commName, const std::string &deviceName,
                              std::shared_ptr<CDevice> *out) const
{
    std::vector<std::shared_ptr<CDevice>> keep; // released after the lock: a last reference may destroy
    std::shared_ptr<CCommMgr> mgr;
    std::lock_guard lock(m_lock);
    auto it = m_map.find(deviceName);
    if (it == m_map.end())
        return HS_NAME_NOT_FOUND;
    mgr = CommRegistry().Lookup(commName);
    if (!mgr)
        return HS_NAME_NOT_FOUND;
    for (const auto &entry : it->second) {
        auto dev = keep.emplace_back(entry.ref.lock());
        if (dev && dev->CommMgr().get() == mgr.get()) {
            *out = dev;
            return 0;
        }
    }
    out->reset();
    return HS_NAME_NOT_FOUND;
}

bool CDeviceTagTable::Remove(const std::string &deviceName, const CDevice *device)
{
    std::lock_guard lock(m_lock);
    auto it = m_map.find(deviceName);
    if (it == m_map.end())
        return false;
    auto &list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
        if (e->raw == device) {
            list.erase(e);
            if (list.empty())
                m_map.erase(it);
            return true;
        }
    }
    return false;
}

void CDeviceTagTable::RemoveAll()
{
    std::lock_guard lock(m_lock);
    m_map.clear();
}

void CDeviceTagTable::ForEachDeviceOf(const CCommMgr *mgr,
                                      const std::function<void(const std::shared_ptr<CDevice> &)> &visit) const
{
    std::vector<std::shared_ptr<CDevice>> keep;
    std::lock_guard lock(m_lock);
    for (const auto &[name, list] : m_map)
        for (const auto &entry : list)
            if (auto dev = keep.emplace_back(entry.ref.lock()); dev && dev->CommMgr().get() == mgr)
                visit(dev);
}

void CIOPointTagTable::Add(const std::string &itemName, const std::shared_ptr<CIOPoint> &item)
{
    std::lock_guard lock(m_lock);
    m_map[itemName].push_front(RegistryEntry<CIOPoint>{item.get(), item});
}

DWORD CIOPointTagTable::Lookup(const std::string &commName, const std::string &deviceName,
                               const std::string &itemName, std::shared_ptr<CIOPoint> *out) const
{
    std::vector<std::shared_ptr<CIOPoint>> keep; // released after the lock: a last reference may destroy
    std::shared_ptr<CDevice> device;
    std::lock_guard lock(m_lock);
    auto it = m_map.find(itemName);
    if (it == m_map.end())
        return HS_NAME_NOT_FOUND;
    if (DWORD st = DeviceRegistry().Lookup(commName, deviceName, &device); st != 0)
        return st;
    for (const auto &entry : it->second) {
        auto item = keep.emplace_back(entry.ref.lock());
        if (item && item->Device().get() == device.get()) {
            *out = item;
            return 0;
        }
    }
    out->reset();
    return HS_NAME_NOT_FOUND;
}

bool CIOPointTagTable::Remove(const std::string &itemName, const CIOPoint *item)
{
    std::lock_guard lock(m_lock);
    auto it = m_map.find(itemName);
    if (it == m_map.end())
        return false;
    auto &list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
        if (e->raw == item) {
            list.erase(e);
            if (list.empty())
                m_map.erase(it);
            return true;
        }
    }
    return false;
}

void CIOPointTagTable::RemoveAll()
{
    std::lock_guard lock(m_lock);
    m_map.clear();
}

void CIOPointTagTable::ForEachItemOf(const CDevice *device,
                                     const std::function<void(const std::shared_ptr<CIOPoint> &)> &visit) const
{
    std::vector<std::shared_ptr<CIOPoint>> keep;
    std::lock_guard lock(m_lock);
    for (const auto &[name, list] : m_map)
        for (const auto &entry : list)
            if (auto item = keep.emplace_back(entry.ref.lock()); item && item->Device().get() == device)
                visit(item);
}

CCommMgrTagTable &CommRegistry()
{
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
