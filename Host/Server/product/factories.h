// The product factories the server core calls through its hooks: they turn
// records and addresses into communication resources, devices and items of
// the module family.
#ifndef VX_PRODUCT_FACTORIES_H
#define VX_PRODUCT_FACTORIES_H

#include <memory>

#include <hsqapi.h>

class CCommMgr;
class CDevice;
class CIOPoint;

DWORD CreateCommResource(const char *name, SAFEARRAY *record, DWORD extra, std::shared_ptr<CCommMgr> *out);
DWORD CreateDevice(const std::shared_ptr<CCommMgr> &resource, const char *name, SAFEARRAY *record, DWORD extra,
                   std::shared_ptr<CDevice> *out);
DWORD CreateConfiguredIOPoint(const std::shared_ptr<CDevice> &device, const char *name, SAFEARRAY *record,
                              DWORD extra, std::shared_ptr<CIOPoint> *out);
DWORD CreateTemporaryIOPoint(const char *commName, const char *deviceName, const char *itemNameOrAddress,
                             DWORD count, DWORD itemType, std::shared_ptr<CIOPoint> *out);
DWORD LookupIOPointType(const char *commName, const char *deviceName, const char *itemName, DWORD reserved,
                        VARTYPE *type, WORD *access);
DWORD TerminateServerHook();

#endif
