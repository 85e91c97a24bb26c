// Every object a client can name carries a handle: communication resources,
// devices, items, tasks and completions. The object manager hands out the
// numbers, maps them to objects and destroys objects after a check.
#ifndef VX_CORE_HSOBJECT_H
#define VX_CORE_HSOBJECT_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <hsqapi.h>

#include "core/cset.h"

enum class HSKind { CommResource, Device, Item, Task, Completion };

class CHSObject : public std::enable_shared_from_this<CHSObject> {
public:
    // Takes a handle number; throws 32800 when none is left.
    CHSObject();
    virtual ~CHSObject();
    CHSObject(const CHSObject &) = delete;
    CHSObject &operator=(const CHSObject &) = delete;

    HSHandle Handle() const { return m_handle; }
    virtual HSKind Kind() const = 0;

    // Called once the object is owned by the object manager, before any client
    // can see it: objects enter name registries and global lists here.
    virtual void Attach() {}
    // Called when the object leaves the handle map, before its last reference
    // goes: objects that own threads stop them here.
    virtual void Detach() {}

    virtual DWORD CheckConfiguration(SAFEARRAY *, DWORD) { return 0; }

    // The API's use count, separate from the reference count that keeps the
    // object alive. Decrements never go below 0.
    LONG UseCount() const { return m_useCount.load() & ~kClosed; }
    void AddUse() { m_useCount.fetch_add(1); }
    void ReleaseUse();
    // A child takes its use of a parent with TryAddUse, and destroying an
    // object closes it only while nothing uses it, in one step each: a child
    // made while its parent is being destroyed fails instead of outliving
    // it on a parent that is gone (a device on a resource without worker).
    bool TryAddUse();
    bool TryClose();

    std::recursive_mutex &ObjectLock() const { return m_lock; }

private:
    HSHandle m_handle;
    static constexpr LONG kClosed = LONG(0x40000000);
    std::atomic<LONG> m_useCount{0};
    mutable std::recursive_mutex m_lock;
};

using HSObjectPtr = std::shared_ptr<CHSObject>;

class CHSObjectMgr {
public:
    // Takes the lowest free number (the free and released pools swap when
    // the free one runs dry); 0 when both are empty.
    static HSHandle RegisterObject();
    // Gives a number back to the released pool.
    static void UnregisterObject(HSHandle handle);

    // Enters a constructed object in the map and attaches it.
    static void Publish(const HSObjectPtr &obj);

    template <class T, class... Args>
    static std::shared_ptr<T> Create(Args &&...args)
    {
        auto obj = std::make_shared<T>(std::forward<Args>(args)...);
        Publish(obj);
        return obj;
    }

    static HSObjectPtr LookupObject(HSHandle handle);
    template <class T> static std::shared_ptr<T> Lookup(HSHandle handle)
    {
        return std::dynamic_pointer_cast<T>(LookupObject(handle));
    }

    // Destroys the object when check returns 0; returns the check's result
    // (0 also when the handle names nothing).
    static DWORD DestroyIf(HSHandle handle, const std::function<DWORD(CHSObject &)> &check);

    // Takes an internal object out of the map without a check (finished
    // batch tasks and their temporary items).
    static void Discard(HSHandle handle);

    // Terminate: items, tasks and completions; then devices; then resources.
    static void DestroyAllObjects();

    // Test seam: presets both pools so exhaustion can be reached quickly.
    static void PresetPools(uint32_t freeLow, uint32_t freeHigh, const std::vector<uint32_t> &released);

private:
    static void RemoveAndDetach(const std::vector<HSObjectPtr> &objects);
};

DWORD CanDestroyIOPoint(CHSObject &obj);
DWORD CanDestroyDevice(CHSObject &obj);
DWORD CanDestroyCommMgr(CHSObject &obj);

#endif
