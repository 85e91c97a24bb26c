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

private:
    mutable std::recursive_mutex m_lock;
    std::unordered_map<std::string, RegistryEntry<CCommMgr>> m_map;
};

// Name to the objects of that name: several devices (items) may share a name
// as long as each has a different owner, its communication resource (its
// device).
template <class T, class Owner> class CNamedObjectTable {
public:
    void Add(const std::string &name, const std::shared_ptr<T> &object);
    bool Remove(const std::string &name, const T *object);
    void RemoveAll();
    // Every object of the owner, under the table's lock.
    void ForEachOf(const Owner *owner, const std::function<void(const std::shared_ptr<T> &)> &visit) const;

protected:
    // The object of that name whose owner findOwner names (a status and the
    // owner, looked up under this table's lock once the name is known);
    // 32812 when there is none.
    template <class FindOwner> DWORD Find(const std::string &name, FindOwner &&findOwner, std::shared_ptr<T> *out) const;

private:
    mutable std::recursive_mutex m_lock;
    std::unordered_map<std::string, std::list<RegistryEntry<T>>> m_map;
};

class CDeviceTagTable : public CNamedObjectTable<CDevice, CCommMgr> {
public:
    // 32812 when the name, the manager or a device of that manager is absent.
    DWORD Lookup(const std::string &commName, const std::string &deviceName, std::shared_ptr<CDevice> *out) const;
    void ForEachDeviceOf(const CCommMgr *mgr, const std::function<void(const std::shared_ptr<CDevice> &)> &visit) const
    {
        ForEachOf(mgr, visit);
    }
};

class CIOPointTagTable : public CNamedObjectTable<CIOPoint, CDevice> {
public:
    DWORD Lookup(const std::string &commName, const std::string &deviceName, const std::string &itemName,
                 std::shared_ptr<CIOPoint> *out) const;
    void ForEachItemOf(const CDevice *device, const std::function<void(const std::shared_ptr<CIOPoint> &)> &visit) const
    {
        ForEachOf(device, visit);
    }
};

CCommMgrTagTable &CommRegistry();
CDeviceTagTable &DeviceRegistry();
CIOPointTagTable &ItemRegistry();

#endif
