// The product layer's hooks. Until the module family's factories are in
// place, no record is known: every factory answers as for an unknown type.
#include "core/product_hooks.h"
#include "mis/startup.h"

namespace {

DWORD NoCommResource(const char *, SAFEARRAY *, DWORD, std::shared_ptr<CCommMgr> *out)
{
    out->reset();
    return HS_UNKNOWN_ERROR;
}
DWORD NoDevice(const std::shared_ptr<CCommMgr> &, const char *, SAFEARRAY *, DWORD, std::shared_ptr<CDevice> *out)
{
    out->reset();
    return HS_UNKNOWN_ERROR;
}
DWORD NoItem(const std::shared_ptr<CDevice> &, const char *, SAFEARRAY *, DWORD, std::shared_ptr<CIOPoint> *out)
{
    out->reset();
    return HS_UNKNOWN_ERROR;
}
DWORD NoTemporaryItem(const char *, const char *, const char *, DWORD, DWORD, std::shared_ptr<CIOPoint> *out)
{
    out->reset();
    return HS_GENERAL_ERROR;
}
DWORD Terminate() { return 0; }
DWORD NoText(DWORD, char *) { return HS_INVALID_STATUS; }
DWORD NoItemType(const char *, const char *, const char *, DWORD, VARTYPE *, WORD *) { return HS_NAME_NOT_FOUND; }
void StopModuleInformation() { UnloadModuleInformation(); }

const CProductHooks kHooks{
    NoCommResource, NoDevice, NoItem, NoTemporaryItem, Terminate, nullptr, nullptr, nullptr, NoText, NoItemType,
    LoadModuleInformation, StopModuleInformation,
};

} // namespace

const CProductHooks &DefaultProductHooks() { return kHooks; }
