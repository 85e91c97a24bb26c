/*
 * Builds a device from its configuration record and links it to the module description for its
 * type id and channel list. The record is checked before the base constructor receives it, because
 * the fields are later dereferenced without a test. The description comes from the shared module
 * map; for a dual-point module that is not there yet, one is created and the lookup repeated. The
 * point count is derived last, from the description found.
 */
#include "product/vxdevice.h"

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/status.h"
#include "mis/cis.h"
#include "mis/mapkey.h"
#include "mis/modulemap.h"
#include "mis/typeids.h"

namespace {

// A device record: the template elements and at least one appended tail,
// read from the end.
SAFEARRAY *CheckedDeviceRecord(SAFEARRAY *record, const std::string &name)
{
    if (name.empty() || !record)
        ThrowStatus(HS_UNKNOWN_ERROR);
    CRecordReader rec(record);
    const bool ok = rec.Valid() && rec.Count() >= kDeviceRecordMinCount &&
                    rec.Integer(kDeviceRetryCount) && rec.Text(kDeviceAddress) && rec.Text(kDeviceType) &&
                    rec.TextFromEnd(kDeviceChannelTypeList) && rec.IntegerFromEnd(kDeviceModuleTypeId) &&
                    rec.IntegerFromEnd(kDeviceWatchdogDelay) && rec.IntegerFromEnd(kDeviceWatchdogMode);
    if (!ok)
        ThrowStatus(HS_UNKNOWN_ERROR);
    return record;
}

WORD PointCountOf(const CModule &module)
{
    if (IsDualPointModule(module.GetTypeId()))
        return module.GetPointCount();
    WORD count = 0;
    // Kinds 0 and 1 count points as channels times width, so 2 channels of width 8 give 16; other
    // kinds count one point per channel.
    for (const auto &[type, channel] : module.Channels()) {
        const WORD kind = channel.GetKind();
        count = WORD(count + (kind == 0 || kind == 1 ? channel.GetCount() * channel.GetWidth() : channel.GetCount()));
    }
    return count;
}

} // namespace

// The name is copied, not moved, into the base: the record check reads it in the same argument
// list, whose evaluation order is not fixed.
CVXDevice::CVXDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record, DWORD extra)
    : CDevice(std::move(resource), name, CheckedDeviceRecord(record, name), extra)
{
    if (CheckConfiguration(record, extra) != 0)
        ThrowStatus(HS_UNKNOWN_ERROR);
    CRecordReader rec(record);
    m_retryCount = WORD(*rec.Integer(kDeviceRetryCount));
    m_watchdogMode = WORD(*rec.IntegerFromEnd(kDeviceWatchdogMode));
    m_watchdogDelayMs = DWORD(*rec.IntegerFromEnd(kDeviceWatchdogDelay));
    m_moduleTypeId = DWORD(*rec.IntegerFromEnd(kDeviceModuleTypeId));
    m_channelTypeList = *rec.TextFromEnd(kDeviceChannelTypeList);
    // Without a module type there is no description, and the point count stays 0.
    if (m_moduleTypeId == 0)
        return;

    const CMisMapKey key(m_moduleTypeId, m_channelTypeList);
    m_module = g_ModuleMap.Lookup(key);
    if (!m_module) {
        if (!IsDualPointModule(m_moduleTypeId))
            ThrowStatus(HS_GENERAL_ERROR);
        if (CCis::CreateDualPointMis(m_moduleTypeId, m_channelTypeList) != 0)
            ThrowStatus(HS_UNKNOWN_ERROR);
        m_module = g_ModuleMap.Lookup(key);
        if (!m_module)
            ThrowStatus(HS_UNKNOWN_ERROR);
    }
    m_pointCount = PointCountOf(*m_module);
}
