// The seam between the server core and the layers above it: the core makes
// communication resources, devices and items, formats module error texts,
// builds configuration dialogs and module configurators only through this
// table. The library's wiring fills it when the library loads; tests install
// a fake product.
#ifndef VX_CORE_PRODUCT_HOOKS_H
#define VX_CORE_PRODUCT_HOOKS_H

#include <memory>
#include <string>

#include <hsqapi.h>

class CCommMgr;
class CDevice;
class CIOPoint;
class CVXConfigurator;

// A configuration dialog made for one Configure call: run modally once,
// then read. The layers above the core make it.
class CConfigDialog {
public:
    virtual ~CConfigDialog() = default;
    // True when the user ended the dialog with OK.
    virtual bool DoModal() = 0;
    // The name the user confirmed, for the caller's name buffer.
    virtual std::string Name() const = 0;
};

struct CProductHooks {
    // Run once when the library loads (module information) and at unload.
    void (*LibraryStart)();
    void (*LibraryStop)();

    // Objects from records and addresses, and the end of a terminate.
    DWORD (*CreateCommResource)(const char *name, SAFEARRAY *record, DWORD extra, std::shared_ptr<CCommMgr> *out);
    DWORD (*CreateDevice)(const std::shared_ptr<CCommMgr> &resource, const char *name, SAFEARRAY *record, DWORD extra,
                          std::shared_ptr<CDevice> *out);
    DWORD (*CreateConfiguredIOPoint)(const std::shared_ptr<CDevice> &device, const char *name, SAFEARRAY *record,
                                     DWORD extra, std::shared_ptr<CIOPoint> *out);
    DWORD (*CreateTemporaryIOPoint)(const char *commName, const char *deviceName, const char *itemNameOrAddress,
                                    DWORD count, DWORD itemType, std::shared_ptr<CIOPoint> *out);
    DWORD (*TerminateServerHook)();

    // Text of the module status codes (IsModuleStatus) into a caller's buffer of
    // VX_ERROR_TEXT_SIZE characters.
    DWORD (*FormatErrorMessage)(DWORD code, char *text);
    DWORD (*LookupIOPointType)(const char *commName, const char *deviceName, const char *itemName, DWORD reserved,
                               VARTYPE *type, WORD *access);

    // The dialogs of the three Configure exports, from those exports'
    // arguments (checked by the export). A builder refuses with a status
    // before any window exists, or answers 0 with *out the dialog to run (or
    // empty: nothing to configure). An empty slot answers 32837.
    DWORD (*CreateCommResourceDialog)(char *name, SAFEARRAY **record, SAFEARRAY **foundTree,
                                      std::unique_ptr<CConfigDialog> *out);
    DWORD (*CreateDeviceDialog)(const char *commName, SAFEARRAY *commRecord, char *deviceName,
                                SAFEARRAY **deviceRecord, SAFEARRAY **itemTree, std::unique_ptr<CConfigDialog> *out);
    DWORD (*CreateIOPointDialog)(const char *commName, SAFEARRAY *commRecord, const char *deviceName,
                                 SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved,
                                 std::unique_ptr<CConfigDialog> *out);

    // The module configurator for the named communication resource, for the
    // dialogs. An empty slot answers 32837.
    DWORD (*CreateConfigurator)(const char *commName, std::shared_ptr<CVXConfigurator> *out);
};

// The hooks in force: the installed ones, else the library's own table.
const CProductHooks &ProductHooks();
void InstallProductHooks(const CProductHooks &hooks);
// The table the library installs at load; the library's wiring defines it.
const CProductHooks &DefaultProductHooks();

// The module configurator of the named communication resource through the
// hooks in force: 32837 while no configurator is wired in.
DWORD CreateConfigurator(const char *commName, std::shared_ptr<CVXConfigurator> *out);

#endif
