// The configuration dialogs: built through the product hooks in the caller's
// thread, without the server-state lock (the dialogs reach the server through
// the exports themselves). 32837 while no dialog is wired in.
#include "core/export_frame.h"
#include "core/product_hooks.h"

VX_API DWORD ConfigureCommResource(char *name, SAFEARRAY **record, SAFEARRAY **foundTree)
{
    return CatchAll([&]() -> DWORD {
        const auto &hooks = ProductHooks();
        return hooks.CreateCommResourceDialog ? hooks.CreateCommResourceDialog(name, record, foundTree)
                                              : DWORD(HS_NOT_IMPLEMENTED);
    });
}

VX_API DWORD ConfigureDevice(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                             SAFEARRAY **itemTree)
{
    return CatchAll([&]() -> DWORD {
        const auto &hooks = ProductHooks();
        return hooks.CreateDeviceDialog
                   ? hooks.CreateDeviceDialog(commName, commRecord, deviceName, deviceRecord, itemTree)
                   : DWORD(HS_NOT_IMPLEMENTED);
    });
}

VX_API DWORD ConfigureIOPoint(const char *commName, SAFEARRAY *commRecord, const char *deviceName,
                              SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved)
{
    return CatchAll([&]() -> DWORD {
        const auto &hooks = ProductHooks();
        return hooks.CreateIOPointDialog ? hooks.CreateIOPointDialog(commName, commRecord, deviceName, deviceRecord,
                                                                     itemName, itemRecord, reserved)
                                         : DWORD(HS_NOT_IMPLEMENTED);
    });
}
