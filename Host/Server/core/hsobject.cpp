/*
 * Keeps the process-wide table that ties handle numbers to live objects, and the use counts that
 * decide whether an object may be destroyed. A constructor draws a number, Publish enters the
 * object in the map and attaches it, and removal erases the entry before Detach runs. The number
 * returns to a pool only in the destructor, so it cannot be reissued while a reference to the old
 * object remains. Detach is called with the table lock released, because it may stop threads that
 * need that lock.
 */
#include "core/hsobject.h"

#include "core/status.h"

namespace {

struct ObjectTable {
    std::recursive_mutex lock; // the handle-map lock
    // Starts at 1 because 0 stands for no handle.
    CSet freePool{1, 4294967295u};
    // Returned numbers wait here until the free pool is empty, which delays reuse and lets a stale
    // handle fail its lookup for longer.
    CSet releasedPool;
    std::unordered_map<HSHandle, HSObjectPtr> map;
};

ObjectTable &Table()
{
    static ObjectTable *table = new ObjectTable; // lives until process exit: threads may outlive statics
    return *table;
}

// Success leaves the object closed, so this is more than a query: call it only where destruction
// follows.
DWORD CheckKindAndUse(CHSObject &obj, HSKind kind, DWORD wrongClass, DWORD inUse)
{
    if (obj.Kind() != kind)
        return wrongClass;
    return obj.TryClose() ? 0 : inUse;
}

} // namespace

// If a derived constructor throws later, this base part is still destroyed and its number goes
// back to the pool.
CHSObject::CHSObject() : m_handle(CHSObjectMgr::RegisterObject())
{
    if (m_handle == 0)
        ThrowStatus(HS_GENERAL_ERROR);
}

CHSObject::~CHSObject() { CHSObjectMgr::UnregisterObject(m_handle); }

void CHSObject::ReleaseUse()
{
    // A failed exchange reloads cur, so the test against 0 is repeated on the fresh value. The
    // closed bit is masked out and survives the decrement.
    LONG cur = m_useCount.load();
    while ((cur & ~kClosed) > 0 && !m_useCount.compare_exchange_weak(cur, cur - 1)) {
    }
}

bool CHSObject::TryAddUse()
{
    LONG cur = m_useCount.load();
    do {
        if (cur & kClosed)
            return false;
    } while (!m_useCount.compare_exchange_weak(cur, cur + 1));
    return true;
}

bool CHSObject::TryClose()
{
    // Only an exact 0 can be closed: a count of 1 fails, and so does a second close, since the
    // value is then the closed bit.
    LONG unused = 0;
    return m_useCount.compare_exchange_strong(unused, kClosed);
}

HSHandle CHSObjectMgr::RegisterObject()
{
    ObjectTable &t = Table();
    std::lock_guard lock(t.lock);
    HSHandle h = t.freePool.TakeLowest();
    if (h == 0) {
        // With the free pool empty and 3 and 7 released, the swap makes those two the free pool
        // and 3 is handed out. If both are empty the second take gives 0 as well.
        t.freePool.Swap(t.releasedPool);
        h = t.freePool.TakeLowest();
    }
    return h;
}

void CHSObjectMgr::UnregisterObject(HSHandle handle)
{
    if (handle == 0)
        return;
    ObjectTable &t = Table();
    std::lock_guard lock(t.lock);
    t.map.erase(handle);
    t.releasedPool.Add(handle);
}

void CHSObjectMgr::Publish(const HSObjectPtr &obj)
{
    {
        ObjectTable &t = Table();
        std::lock_guard lock(t.lock);
        t.map.emplace(obj->Handle(), obj);
    }
    try {
        obj->Attach();
    } catch (...) {
        // Detach runs even though Attach did not finish, so every Detach must cope with a partly
        // attached object.
        RemoveAndDetach({obj});
        throw;
    }
}

HSObjectPtr CHSObjectMgr::LookupObject(HSHandle handle)
{
    ObjectTable &t = Table();
    std::lock_guard lock(t.lock);
    auto it = t.map.find(handle);
    return it == t.map.end() ? nullptr : it->second;
}

void CHSObjectMgr::RemoveAndDetach(const std::vector<HSObjectPtr> &objects)
{
    {
        ObjectTable &t = Table();
        std::lock_guard lock(t.lock);
        for (const auto &obj : objects)
            t.map.erase(obj->Handle());
    }
    // The caller's vector still holds references, so the erase above ran no destructor under the
    // lock.
    for (const auto &obj : objects)
        obj->Detach();
}

DWORD CHSObjectMgr::DestroyIf(HSHandle handle, const std::function<DWORD(CHSObject &)> &check)
{
    HSObjectPtr obj;
    {
        ObjectTable &t = Table();
        std::lock_guard lock(t.lock);
        auto it = t.map.find(handle);
        if (it == t.map.end())
            return 0;
        // This copy keeps the object alive after its map entry is erased, so Detach has something
        // to work on.
        obj = it->second;
        {
            // A thread that holds the object's lock finishes first.
            std::lock_guard objectLock(obj->ObjectLock());
        }
        DWORD status = check(*obj);
        if (status != 0)
            return status;
        t.map.erase(it);
    }
    // Threads are stopped outside the handle-map lock; the object itself goes
    // when its last counted reference does.
    obj->Detach();
    return 0;
}

void CHSObjectMgr::Discard(HSHandle handle)
{
    if (HSObjectPtr obj = LookupObject(handle))
        RemoveAndDetach({obj});
}

void CHSObjectMgr::DestroyAllObjects()
{
    // Collect first, then remove: never erase while walking the map.
    auto pass = [](auto pick) {
        std::vector<HSObjectPtr> victims;
        {
            ObjectTable &t = Table();
            std::lock_guard lock(t.lock);
            for (const auto &[h, obj] : t.map)
                if (pick(obj->Kind()))
                    victims.push_back(obj);
        }
        RemoveAndDetach(victims);
        victims.clear(); // the destructors run here, children before parents
    };
    // Use counts are not consulted. Each pass accepts more kinds than the one before, so the later
    // ones also catch lower objects that appeared in between.
    pass([](HSKind k) { return k != HSKind::Device && k != HSKind::CommResource; });
    pass([](HSKind k) { return k != HSKind::CommResource; });
    pass([](HSKind) { return true; });
}

void CHSObjectMgr::PresetPools(uint32_t freeLow, uint32_t freeHigh, const std::vector<uint32_t> &released)
{
    ObjectTable &t = Table();
    std::lock_guard lock(t.lock);
    // A freeLow of 0 gives an empty free pool; with 5 released, the next object gets 5 and the one
    // after it fails.
    CSet fresh = freeLow ? CSet(freeLow, freeHigh) : CSet();
    t.freePool.Swap(fresh);
    CSet rel;
    for (uint32_t v : released)
        rel.Add(v);
    t.releasedPool.Swap(rel);
}

DWORD CanDestroyIOPoint(CHSObject &obj) { return CheckKindAndUse(obj, HSKind::Item, HS_INVALID_ITEM, HS_ITEM_IN_USE); }
DWORD CanDestroyDevice(CHSObject &obj) { return CheckKindAndUse(obj, HSKind::Device, HS_INVALID_ITEM, HS_ITEM_IN_USE); }
DWORD CanDestroyCommMgr(CHSObject &obj)
{
    return CheckKindAndUse(obj, HSKind::CommResource, HS_INVALID_ITEM, HS_ITEM_IN_USE);
}
