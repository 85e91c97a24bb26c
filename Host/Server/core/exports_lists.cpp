// GetHandle and the name lists. Lists are allocated with the task allocator;
// the caller frees the arrays and every string in them.
#include <cstring>
#include <vector>

#include "core/commmgr.h"
#include "core/device.h"
#include "core/export_frame.h"
#include "core/iopoint.h"
#include "core/registries.h"

namespace {

// An array of task-allocator memory that is freed again unless released to
// the caller.
template <class T> class CTaskArray {
public:
    // An empty request still allocates one element, so a null result can only mean that memory ran
    // out.
    explicit CTaskArray(size_t n) : m_n(n), m_p(static_cast<T *>(CoTaskMemAlloc(sizeof(T) * (n ? n : 1))))
    {
        if (!m_p)
            throw std::bad_alloc();
        // Zeroing lets the destructor run over a half-filled string array, since CoTaskMemFree
        // ignores null, and it leaves unfilled slots at the end as terminators.
        std::memset(static_cast<void *>(m_p), 0, sizeof(T) * (n ? n : 1));
    }
    ~CTaskArray()
    {
        // Null after Release: the caller owns the memory then.
        if (!m_p)
            return;
        // Only string arrays own what their elements point to; for other element types the block
        // alone is freed.
        if constexpr (std::is_same_v<T, char *>)
            for (size_t i = 0; i < m_n; ++i)
                CoTaskMemFree(m_p[i]);
        CoTaskMemFree(m_p);
    }
    CTaskArray(const CTaskArray &) = delete;
    CTaskArray &operator=(const CTaskArray &) = delete;
    T &operator[](size_t i) { return m_p[i]; }
    T *Release() { return std::exchange(m_p, nullptr); }

private:
    size_t m_n;
    T *m_p;
};

// Copies the text with its terminating null into a block of its own, so the caller can free each
// string separately.
char *TaskString(const std::string &s)
{
    auto *p = static_cast<char *>(CoTaskMemAlloc(s.size() + 1));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

} // namespace

// The names that are given choose the level: the resource alone, resource and device, or all
// three. An unknown resource gives HS_COMM_PORT_BIND, an unknown device HS_NAME_NOT_FOUND. out may
// be null when only the status matters. Callers must go by the status, because some refusals
// return before *out is written.
VX_API DWORD GetHandle(const char *commResource, const char *device, const char *item, HSHandle *out)
{
    return SharedExport([&]() -> DWORD {
        if (!commResource)
            return HS_NAME_NOT_FOUND;
        if (!device && !item) {
            auto mgr = CCommMgr::FindByName(commResource);
            if (out)
                *out = mgr ? mgr->Handle() : 0;
            return mgr ? 0 : DWORD(HS_COMM_PORT_BIND);
        }
        // An item without its device is refused, as items are looked up by all three names.
        if (!device)
            return HS_NAME_NOT_FOUND;
        auto mgr = CCommMgr::FindByName(commResource);
        if (!mgr)
            return HS_COMM_PORT_BIND;
        std::shared_ptr<CDevice> dev;
        if (DeviceRegistry().Lookup(mgr->Name(), device, &dev) != 0) {
            if (out)
                *out = 0;
            return HS_NAME_NOT_FOUND;
        }
        if (!item) {
            if (out)
                *out = dev->Handle();
            return 0;
        }
        std::shared_ptr<CIOPoint> it;
        const DWORD st = ItemRegistry().Lookup(mgr->Name(), device, item, &it);
        // it is dereferenced only when the lookup succeeded.
        if (out)
            *out = st == 0 ? it->Handle() : 0;
        return st;
    });
}

VX_API DWORD GetCommList(char ***names)
{
    return SharedExport([&]() -> DWORD {
        if (!names)
            return HS_GENERAL_ERROR;
        std::vector<std::string> all;
        // Names are gathered first because the array needs its final size when it is allocated.
        CommRegistry().ForEachName([&](const std::string &n) { all.push_back(n); });
        // The extra slot stays null and ends the list: two names give three slots, the third null.
        // If a later string allocation throws, out frees itself and the strings made so far.
        CTaskArray<char *> out(all.size() + 1);
        for (size_t i = 0; i < all.size(); ++i)
            out[i] = TaskString(all[i]);
        *names = out.Release();
        return 0;
    });
}

VX_API DWORD GetDeviceList(const char *commResource, char ***names, char ***addresses)
{
    return SharedExport([&]() -> DWORD {
        // Cleared before the lookup, so a failure from here on leaves the caller null pointers and
        // nothing to free. Either output may be omitted by passing null.
        if (names)
            *names = nullptr;
        if (addresses)
            *addresses = nullptr;
        auto mgr = CommRegistry().Lookup(commResource ? commResource : "");
        if (!mgr)
            return HS_NAME_NOT_FOUND;
        std::vector<std::shared_ptr<CDevice>> devices;
        // The shared pointers keep the devices alive while their texts are copied after the walk.
        DeviceRegistry().ForEachDeviceOf(mgr.get(), [&](const auto &d) { devices.push_back(d); });
        // Both arrays are filled completely before either is handed over, so running out of memory
        // midway frees both and the caller gets neither.
        CTaskArray<char *> n(devices.size() + 1), a(devices.size() + 1);
        for (size_t i = 0; i < devices.size(); ++i) {
            n[i] = TaskString(devices[i]->Name());
            a[i] = TaskString(devices[i]->Address());
        }
        // An array the caller did not ask for is not released, and its destructor frees it with
        // its strings.
        if (names)
            *names = n.Release();
        if (addresses)
            *addresses = a.Release();
        return 0;
    });
}

// Returns up to four parallel arrays in which index i describes the same item throughout.
VX_API DWORD GetDeviceIOPointList(const char *commResource, const char *device, char ***names, char ***addresses,
                                  VARTYPE **types, WORD **access)
{
    return SharedExport([&]() -> DWORD {
        if (names)
            *names = nullptr;
        if (addresses)
            *addresses = nullptr;
        if (types)
            *types = nullptr;
        if (access)
            *access = nullptr;
        std::shared_ptr<CDevice> dev;
        if (DeviceRegistry().Lookup(commResource ? commResource : "", device ? device : "", &dev) != 0)
            return HS_NAME_NOT_FOUND;
        std::vector<std::shared_ptr<CIOPoint>> items;
        ItemRegistry().ForEachItemOf(dev.get(), [&](const auto &i) { items.push_back(i); });
        const size_t count = items.size();
        // All four arrays get one spare element. The null in names or addresses marks the end; a
        // caller taking only types or access is not told the count.
        CTaskArray<char *> n(count + 1), a(count + 1);
        CTaskArray<VARTYPE> t(count + 1);
        CTaskArray<WORD> acc(count + 1);
        for (size_t i = 0; i < count; ++i) {
            n[i] = TaskString(items[i]->Name());
            a[i] = TaskString(items[i]->DefinitionString());
            t[i] = items[i]->NativeType();
            acc[i] = items[i]->AccessRights();
        }
        // Nothing from here on allocates, so the requested arrays are handed over together.
        if (names)
            *names = n.Release();
        if (addresses)
            *addresses = a.Release();
        if (types)
            *types = t.Release();
        if (access)
            *access = acc.Release();
        return 0;
    });
}
