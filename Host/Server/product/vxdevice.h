// The product device: an I/O module of the family, linked to its module
// description, with its per-point scaling table and watchdog settings.
#ifndef VX_PRODUCT_VXDEVICE_H
#define VX_PRODUCT_VXDEVICE_H

#include <array>
#include <memory>
#include <string>

#include "core/device.h"
#include "mis/module.h"

struct VXScaling {
    DWORD floatFlag = 0; // 1 when the range encoding is above 3
    float low = 0;
    float high = 0;
    WORD encoding = 0;
};

class CVXDevice : public CDevice {
public:
    // Throws 32839 for a NULL or malformed record or an empty name, 32800
    // when the module type has no module information.
    CVXDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record, DWORD extra);

    // NULL for module type id 0.
    const std::shared_ptr<const CModule> &Module() const { return m_module; }
    DWORD ModuleTypeId() const { return m_moduleTypeId; }
    WORD PointCount() const { return m_pointCount; }
    WORD RetryCount() const { return m_retryCount; }
    WORD WatchdogMode() const { return m_watchdogMode; }
    DWORD WatchdogDelayMs() const { return m_watchdogDelayMs; }

    // Changed only on the resource's worker thread.
    bool IdentificationPending() const { return m_identify; }
    void SetIdentificationPending(bool pending) { m_identify = pending; }
    std::array<VXScaling, 16> &Scaling() { return m_scaling; }

protected:
    std::shared_ptr<const CModule> m_module;
    bool m_identify = true;
    std::array<VXScaling, 16> m_scaling{};
    WORD m_pointCount = 0;
    std::string m_channelTypeList;
    WORD m_watchdogMode = 0;
    WORD m_retryCount = 0;
    DWORD m_watchdogDelayMs = 0;
    DWORD m_moduleTypeId = 0xFFFF;
};

#endif
