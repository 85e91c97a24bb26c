// The configuration dialogs: run by the product layer in the caller's thread,
// without the server-state lock (the dialogs reach the server through the
// exports themselves).
#include "core/export_frame.h"
#include "core/product_hooks.h"

VX_API DWORD ConfigureCommResource(char *name, SAFEARRAY **record, SAFEARRAY **foundTree)
{
    return CatchAll([&]() -> DWORD {
        const auto &hooks = ProductHooks();
        return hooks.ConfigureCommResource ? hooks.ConfigureCommResource(name, record, foundTree)
                                           : DWORD(HS_NOT_IMPLEMENTED);
    });
}

VX_API DWORD ConfigureDevice(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                             SAFEARRAY **itemTree)
{
    return CatchAll([&]() -> DWORD {
        const auto &hooks = ProductHooks();
        return hooks.ConfigureDevice ? hooks.ConfigureDevice(commName, commRecord, deviceName, deviceRecord, itemTree)
                                     : DWORD(HS_NOT_IMPLEMENTED);
    });
}

VX_API DWORD ConfigureIOPoint(const char *commName, SAFEARRAY *commRecord, const char *deviceName,
                              SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved)
{
    return CatchAll([&]() -> DWORD {
        const auto &hooks = ProductHooks();
        return hooks.ConfigureIOPoint ? hooks.ConfigureIOPoint(commName, commRecord, deviceName, deviceRecord, itemName,
                                                               itemRecord, reserved)
                                      : DWORD(HS_NOT_IMPLEMENTED);
    });
}
