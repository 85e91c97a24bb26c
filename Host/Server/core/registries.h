// Name registries: communication resource name to manager, device name to
// the devices of that name, item name to the items of that name. Objects
// enter them when attached and leave them in their destructors; entries hold
// no ownership. Lock order: item registry, device registry, comm registry.
#ifndef VX_CORE_REGISTRIES_H
#define VX_CORE_REGISTRIES_H

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <hsqapi.h>

class CCommMgr;
class CDevice;
class CIOPoint;

template <class T> struct RegistryEntry {
    const T *raw;
    std::weak_ptr<T> ref;
};

class CCommMgrTagTable {
public:
    void Add(const std::string &name, const std::shared_ptr<CCommMgr> &mgr);
    std::shared_ptr<CCommMgr> Lookup(const std::string &name) const;
    bool Remove(const std::string &name, const CCommMgr *mgr);
    void RemoveAll();
    // Visits every name under the registry's lock.
    void ForEachName(const std::function<void(const std::string &)> &visit) const;
    std::recursive_mutex &Lock() const { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
    std::unordered_map<std::string, RegistryEntry<CCommMgr>> m_map;
};

class CDeviceTagTable {
public:
    void Add(const std::string &deviceName, const std::shared_ptr<CDevice> &device);
    // 32812 when the name, the manager or a device of that manager is absent.
    DWORD Lookup(const std::string &commName, const std::string &deviceName, std::shared_ptr<CDevice> *out) const;
    bool Remove(const std::string &deviceName, const CDevice *device);
    void RemoveAll();
    // Every device of the manager, under the registry's lock.
    void ForEachDeviceOf(const CCommMgr *mgr, const std::function<void(const std::shared_ptr<CDevice> &)> &visit) const;
    std::recursive_mutex &Lock() const { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
    std::unordered_map<std::string, std::list<RegistryEntry<CDevice>>> m_map;
};

class CIOPointTagTable {
public:
    void Add(const std::string &itemName, const std::shared_ptr<CIOPoint> &item);
    DWORD Lookup(const std::string &commName, const std::string &deviceName, const std::string &itemName,
                 std::shared_ptr<CIOPoint> *out) const;
    bool Remove(const std::string &itemName, const CIOPoint *item);
    void RemoveAll();
    void ForEachItemOf(const CDevice *device, const std::function<void(const std::shared_ptr<CIOPoint> &)> &visit) const;

private:
    mutable std::recursive_mutex m_lock;
    std::unordered_map<std::string, std::list<RegistryEntry<CIOPoint>>> m_map;
};

CCommMgrTagTable &CommRegistry();
CDeviceTagTable &DeviceRegistry();
CIOPointTagTable &ItemRegistry();

#endif
