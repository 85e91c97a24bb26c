// Adding and destroying objects, their attributes, and temporary items.
#include <cstring>
#include <mutex>

#include "core/commmgr.h"
#include "core/device.h"
#include "core/export_frame.h"
#include "core/iopoint.h"
#include "core/product_hooks.h"
#include "core/registries.h"

namespace {

// Name check and creation of a new name happen as one step, so two
// concurrent adds of one name give one object and one 32813.
std::mutex &NamingLock()
{
    // One mutex serves all three add exports, so adding a resource, a device and an item also
    // exclude each other. The callers keep it while the product hook builds the object: released
    // earlier, a second add of the same name could pass its check before the first name is
    // registered.
    static std::mutex m;
    return m;
}

// Returns 0 when the flags allow an add. The unsupported bits are tested first, so flags that
// carry both an unsupported bit and the create bit give HS_NOT_IMPLEMENTED, while flags of 0 give
// HS_INVALID_STATUS.
DWORD CheckAddFlags(DWORD flags)
{
    if (flags & HS_ADD_FLAG_UNSUPPORTED)
        return HS_NOT_IMPLEMENTED;
    if (!(flags & HS_ADD_FLAG_CREATE))
        return HS_INVALID_STATUS;
    return 0;
}

// Lets a client pass null for a name. The result is the caller's own pointer or a literal, never a
// copy, so it lasts no longer than the caller's text.
const char *OrEmpty(const char *s) { return s ? s : ""; }

// Writes 0 when the hook failed or made no object, so the caller's old handle value is overwritten
// once a hook has run. The adds that return earlier, for bad flags, a bad parent or a taken name,
// leave *out as it was.
template <class T> void StoreHandle(HSHandle *out, DWORD status, const std::shared_ptr<T> &obj)
{
    if (out)
        *out = status == 0 && obj ? obj->Handle() : 0;
}

} // namespace

VX_API DWORD AddCommResource(const char *name, SAFEARRAY *record, HSHandle *handle, DWORD flags, DWORD *reserved)
{
    return SharedExport([&]() -> DWORD {
        if (DWORD st = CheckAddFlags(flags))
            return st;
        std::lock_guard naming(NamingLock());
        if (CommRegistry().Lookup(OrEmpty(name)))
            return HS_NAME_EXISTS;
        std::shared_ptr<CCommMgr> obj;
        // The reserved pointer is optional and only read here; null counts as 0.
        DWORD st = ProductHooks().CreateCommResource(OrEmpty(name), record, reserved ? *reserved : 0, &obj);
        StoreHandle(handle, st, obj);
        return st;
    });
}

VX_API DWORD AddDevice(HSHandle commResource, const char *name, SAFEARRAY *record, HSHandle *handle, DWORD flags,
                       DWORD *reserved)
{
    return SharedExport([&]() -> DWORD {
        if (DWORD st = CheckAddFlags(flags))
            return st;
        // The typed lookup gives null for an unknown number and also for a handle of another
        // class, so passing an item's handle here ends as HS_INVALID_HANDLE. The counted reference
        // keeps the resource in memory during the add, but does not stop another thread from
        // destroying its handle.
        auto mgr = CHSObjectMgr::Lookup<CCommMgr>(commResource);
        if (!mgr)
            return HS_INVALID_HANDLE;
        std::lock_guard naming(NamingLock());
        std::shared_ptr<CDevice> existing;
        // This lookup returns a status, so 0 means the name is taken. The resource's name goes in
        // with the device's, as the handle alone is not what the registry is asked for.
        if (DeviceRegistry().Lookup(mgr->Name(), OrEmpty(name), &existing) == 0)
            return HS_NAME_EXISTS;
        std::shared_ptr<CDevice> obj;
        DWORD st = ProductHooks().CreateDevice(mgr, OrEmpty(name), record, reserved ? *reserved : 0, &obj);
        StoreHandle(handle, st, obj);
        return st;
    });
}

VX_API DWORD AddIOPoint(HSHandle device, const char *name, SAFEARRAY *record, HSHandle *handle, DWORD flags,
                        DWORD *reserved)
{
    return SharedExport([&]() -> DWORD {
        if (DWORD st = CheckAddFlags(flags))
            return st;
        auto dev = CHSObjectMgr::Lookup<CDevice>(device);
        if (!dev)
            return HS_INVALID_HANDLE;
        std::lock_guard naming(NamingLock());
        std::shared_ptr<CIOPoint> existing;
        if (ItemRegistry().Lookup(dev->CommMgr()->Name(), dev->Name(), OrEmpty(name), &existing) == 0)
            return HS_NAME_EXISTS;
        std::shared_ptr<CIOPoint> obj;
        DWORD st = ProductHooks().CreateConfiguredIOPoint(dev, OrEmpty(name), record, reserved ? *reserved : 0, &obj);
        StoreHandle(handle, st, obj);
        return st;
    });
}

// Picks the check by kind and leaves the decision to DestroyIf, which looks the handle up again
// under the handle-map lock. The object may vanish between the two lookups; DestroyIf then returns
// 0, so two racing destroys of one handle can both succeed.
VX_API DWORD DestroyHandle(HSHandle object)
{
    return SharedExport([&]() -> DWORD {
        auto obj = CHSObjectMgr::LookupObject(object);
        if (!obj)
            return HS_INVALID_HANDLE;
        switch (obj->Kind()) {
        case HSKind::Item:
            return CHSObjectMgr::DestroyIf(object, CanDestroyIOPoint);
        case HSKind::Device:
            return CHSObjectMgr::DestroyIf(object, CanDestroyDevice);
        case HSKind::CommResource:
            return CHSObjectMgr::DestroyIf(object, CanDestroyCommMgr);
        // Tasks and completions are refused here; they end through Clear and ReleaseCompletion.
        default:
            return HS_INVALID_HANDLE;
        }
    });
}

// The checks run in a fixed order: attribute number, then object, then value pointer. A call with
// several mistakes reports the first of them.
VX_API DWORD GetAttribute(HSHandle object, DWORD attribute, void *value)
{
    return SharedExport([&]() -> DWORD {
        if (attribute < HS_ATTR_1 || attribute > HS_ATTR_REPORT_ON_CHANGE)
            return HS_UNKNOWN_ATTRIBUTE;
        // An unknown handle gives a null object and both casts then give null, so it is reported
        // as HS_ATTRIBUTE_NOT_PROPERTY rather than as a bad handle.
        auto obj = CHSObjectMgr::LookupObject(object);
        auto *item = dynamic_cast<CIOPoint *>(obj.get());
        auto *device = dynamic_cast<CDevice *>(obj.get());
        // Past this test item can be null only for HS_ATTR_1, which is why the other cases below
        // use item without asking.
        if (!item && !(device && attribute == HS_ATTR_1))
            return HS_ATTRIBUTE_NOT_PROPERTY;
        if (!value)
            return HS_GENERAL_ERROR;
        // The cast at each call fixes how many bytes reach the caller: 2 for WORD, 4 for DWORD, 8
        // for double. Changing a cast changes the size of buffer clients must supply. Copying by
        // memcpy puts no alignment demand on value.
        auto put = [value](auto v) { std::memcpy(value, &v, sizeof v); };
        switch (attribute) {
        case HS_ATTR_1:
            put(DWORD(item ? item->Attribute1() : device->Attribute1()));
            break;
        case HS_ATTR_RESULT_SLOTS:
            put(DWORD(item->Attribute2()));
            break;
        case HS_ATTR_NATIVE_TYPE:
            put(WORD(item->NativeType()));
            break;
        case HS_ATTR_COUNT:
            put(DWORD(item->Count()));
            break;
        case HS_ATTR_ADVISE_RATE:
            put(double(item->AdviseRate()));
            break;
        case HS_ATTR_REPORT_ON_CHANGE:
            put(DWORD(item->ReportOnChange() ? 1 : 0));
            break;
        }
        return 0;
    });
}

VX_API DWORD SetAttribute(HSHandle object, DWORD attribute, DWORD value)
{
    return SharedExport([&]() -> DWORD {
        // Only these two attributes can be set; the others that GetAttribute reads give
        // HS_UNKNOWN_ATTRIBUTE here, whatever the object is.
        if (attribute != HS_ATTR_1 && attribute != HS_ATTR_RESULT_SLOTS)
            return HS_UNKNOWN_ATTRIBUTE;
        auto obj = CHSObjectMgr::LookupObject(object);
        auto *item = dynamic_cast<CIOPoint *>(obj.get());
        auto *device = dynamic_cast<CDevice *>(obj.get());
        if (item) {
            if (attribute == HS_ATTR_1)
                item->SetAttribute1(value);
            else
                item->SetAttribute2(value);
            return 0;
        }
        if (device && attribute == HS_ATTR_1) {
            // Both CIOPoint constructors copy the device's Attribute1, so this is also the
            // starting value for items made later.
            device->SetAttribute1(value);
            return 0;
        }
        return HS_ATTRIBUTE_NOT_PROPERTY;
    });
}

VX_API DWORD CreateIOPoint(const char *commName, const char *deviceName, const char *itemNameOrAddress, DWORD count,
                           DWORD itemType, HSHandle *item)
{
    return SharedExport([&]() -> DWORD {
        std::shared_ptr<CIOPoint> obj;
        DWORD st = ProductHooks().CreateTemporaryIOPoint(OrEmpty(commName), OrEmpty(deviceName),
                                                         OrEmpty(itemNameOrAddress), count, itemType, &obj);
        // Unlike StoreHandle, this leaves *item untouched on failure, so callers must go by the
        // status.
        if (st == 0 && obj && item)
            *item = obj->Handle();
        return st;
    });
}

VX_API DWORD ValidateIOPoint(const char *commName, const char *deviceName, const char *itemName, DWORD reserved,
                             VARTYPE *type, WORD *access)
{
    return SharedExport([&]() -> DWORD {
        return ProductHooks().LookupIOPointType(OrEmpty(commName), OrEmpty(deviceName), OrEmpty(itemName), reserved,
                                                type, access);
    });
}
