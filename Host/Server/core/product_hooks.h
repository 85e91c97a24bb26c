// The seam between the server core and the product layer: the core makes
// communication resources, devices and items, formats module error texts and
// builds configuration dialogs only through this table. The product layer
// installs its hooks when the library loads; tests install a fake product.
#ifndef VX_CORE_PRODUCT_HOOKS_H
#define VX_CORE_PRODUCT_HOOKS_H

#include <memory>

#include <hsqapi.h>

class CCommMgr;
class CDevice;
class CIOPoint;

struct CProductHooks {
    DWORD (*CreateCommResource)(const char *name, SAFEARRAY *record, DWORD extra, std::shared_ptr<CCommMgr> *out);
    DWORD (*CreateDevice)(const std::shared_ptr<CCommMgr> &resource, const char *name, SAFEARRAY *record, DWORD extra,
                          std::shared_ptr<CDevice> *out);
    DWORD (*CreateConfiguredIOPoint)(const std::shared_ptr<CDevice> &device, const char *name, SAFEARRAY *record,
                                     DWORD extra, std::shared_ptr<CIOPoint> *out);
    DWORD (*CreateTemporaryIOPoint)(const char *commName, const char *deviceName, const char *itemNameOrAddress,
                                    DWORD count, DWORD itemType, std::shared_ptr<CIOPoint> *out);
    DWORD (*TerminateServerHook)();
    // The three configuration dialogs, with the arguments of their exports.
    DWORD (*ConfigureCommResource)(char *name, SAFEARRAY **record, SAFEARRAY **foundTree);
    DWORD (*ConfigureDevice)(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                             SAFEARRAY **itemTree);
    DWORD (*ConfigureIOPoint)(const char *commName, SAFEARRAY *commRecord, const char *deviceName,
                              SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved);
    // Text of the module status codes (IsModuleStatus) into a caller's buffer of
    // VX_ERROR_TEXT_SIZE characters.
    DWORD (*FormatErrorMessage)(DWORD code, char *text);
    DWORD (*LookupIOPointType)(const char *commName, const char *deviceName, const char *itemName, DWORD reserved,
                               VARTYPE *type, WORD *access);
    // Runs once when the library loads (module information) and at unload.
    void (*LibraryStart)();
    void (*LibraryStop)();
};

// The hooks in force. Defaults answer as a product that knows no record.
const CProductHooks &ProductHooks();
void InstallProductHooks(const CProductHooks &hooks);
// The table the library installs at load; the product layer defines it.
const CProductHooks &DefaultProductHooks();

#endif
