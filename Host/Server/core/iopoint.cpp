/*
 * Builds items from a configuration record or from a bare address, and converts their values
 * between the caller's type and the device's. An item takes one use of its device when constructed
 * and gives it back once, in Detach or at the latest in its destructor. Read, Write and Advise
 * pass the item on to its device, which returns the task. The conversions work on result slots
 * whose size is limited at construction.
 */
#include "core/iopoint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <common/record_access.h>
#include <common/record_tables.h>
#include <common/vartypes.h>

#include "core/commmgr.h"
#include "core/device.h"
#include "core/registries.h"
#include "core/status.h"
#include "core/task.h"

namespace {

// An item's data is one result slot per task; a count from a record or a
// caller may not make it larger than this (nor wrap the size around).
constexpr uint64_t kMaxItemDataSize = 64 * 1024;

// The product is formed in 64 bits: 0x40000001 values of 4 bytes would wrap to 4 in 32 bits and
// pass. For a 4-byte type 16384 values are accepted and 16385 are not. A type without a size
// passes with whatever count it has.
DWORD CheckedCount(DWORD count, VARTYPE vt)
{
    if (uint64_t(count) * uint64_t(std::max(VarTypeSize(vt), 0)) > kMaxItemDataSize)
        ThrowStatus(HS_ITEM_TOO_LARGE);
    return count;
}

} // namespace

CIOPoint::CIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD)
    : m_device(std::move(device)), m_name(std::move(name))
{
    CRecordReader rec(record);
    if (!rec.Valid())
        ThrowStatus(HS_GENERAL_ERROR);
    m_access = WORD(rec.Integer(kItemAccessRights).value_or(0));
    m_reportOnChange = rec.Integer(kItemOnDataChange).value_or(0) != 0;
    m_nativeType = VARTYPE(rec.Integer(kItemCanonicalDataType).value_or(VT_EMPTY));
    // Both types start equal, so such an item converts between identical types unless the
    // requested one is changed.
    m_requestedType = m_nativeType;
    m_adviseRate = rec.Real(kItemAdviseRate).value_or(0.0);
    // Needs m_nativeType, so it must stay below the line that reads the type.
    m_count = CheckedCount(DWORD(rec.Integer(kItemCount).value_or(0)), m_nativeType);
    m_address = rec.Text(kItemAddress).value_or(std::string{});
    m_attr1 = m_device->Attribute1();
    // The use is taken as the last step because a constructor that throws never reaches its own
    // destructor; an exception after this point would leave the device in use for good.
    if (!m_device->TryAddUse())
        ThrowStatus(HS_INVALID_HANDLE); // the device is being destroyed
}

// The count is checked in the initialiser list, before the device is looked up, so an oversized
// request fails with HS_ITEM_TOO_LARGE even when the device name is unknown.
CIOPoint::CIOPoint(const std::string &commName, const std::string &deviceName, std::string address, DWORD count,
                   VARTYPE vt)
    : m_address(std::move(address)), m_requestedType(vt), m_nativeType(vt), m_count(CheckedCount(count, vt))
{
    if (DWORD st = DeviceRegistry().Lookup(commName, deviceName, &m_device); st != 0)
        ThrowStatus(st);
    m_attr1 = m_device->Attribute1();
    if (!m_device->TryAddUse())
        ThrowStatus(HS_INVALID_HANDLE); // the device is being destroyed
}

// Covers an item that was constructed but never published. After an earlier Detach the two flags
// make this call do nothing.
CIOPoint::~CIOPoint() { CIOPoint::Detach(); }

// The two halves have separate flags because they are acquired at different times: the device use
// in the constructor, the registry entry in Attach. If Attach throws, only the use is returned.
void CIOPoint::Detach()
{
    if (m_attached) {
        ItemRegistry().Remove(m_name, this);
        m_attached = false;
    }
    if (!m_deviceReleased) {
        m_device->ReleaseUse();
        m_deviceReleased = true;
    }
}

void CIOPoint::Attach()
{
    // shared_from_this needs an owning shared_ptr, so this cannot be done in the constructor. The
    // flag is set after Add, so a failed Add is not undone later.
    ItemRegistry().Add(m_name, std::static_pointer_cast<CIOPoint>(shared_from_this()));
    m_attached = true;
}

DWORD CIOPoint::DataSize() const { return m_count * DWORD(VarTypeSize(m_nativeType)); }

std::shared_ptr<CTask> CIOPoint::Read(void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                                      void *userData)
{
    return m_device->Read(std::static_pointer_cast<CIOPoint>(shared_from_this()), buffer, size, std::move(completion),
                          userData);
}

std::shared_ptr<CTask> CIOPoint::Write(const void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                                       void *userData)
{
    return m_device->Write(std::static_pointer_cast<CIOPoint>(shared_from_this()), buffer, size, std::move(completion),
                           userData);
}

std::shared_ptr<CTask> CIOPoint::Advise(DWORD periodMs, bool reportOnChange, void *buffer, DWORD size,
                                        std::shared_ptr<CCompletion> completion, void *userData)
{
    return m_device->Advise(std::static_pointer_cast<CIOPoint>(shared_from_this()), periodMs, reportOnChange, buffer,
                            size, std::move(completion), userData);
}

// These two transfer nothing and report success.
DWORD CIOPoint::ReadData(CCommMgr &, CTask &) { return 0; }
DWORD CIOPoint::WriteData(CCommMgr &, CTask &) { return 0; }

DWORD CIOPoint::GetStatus(CCommMgr &, CTask &task)
{
    task.SetDataStatus(DATA_GOOD);
    return 0;
}

namespace {

// Converts count values of one scalar VARTYPE into another with the OLE
// conversion rules, element by element.
DWORD ConvertValues(VARTYPE from, const void *src, DWORD srcSize, VARTYPE to, void *dst, DWORD dstSize, DWORD count)
{
    const int fromSize = VarTypeSize(from);
    const int toSize = VarTypeSize(to);
    // Tested before the loop, so an unsupported type is reported even for a count of 0.
    if (fromSize == 0 || toSize == 0)
        return HS_CONVERSION_NOT_SUPPORTED;
    for (DWORD i = 0; i < count; ++i) {
        // For 2-byte values, 5 source bytes and a count of 3, the third value needs 6 bytes and
        // the call fails. Values converted before that stay in the destination.
        if ((i + 1) * DWORD(fromSize) > srcSize)
            return HS_CONVERSION_FAILED; // the caller gave fewer values than the item has
        // A full destination is not an error: 10 bytes take two 4-byte values, the last 2 bytes
        // stay as they were, and the result is 0.
        if ((i + 1) * DWORD(toSize) > dstSize)
            break;
        VARIANT in;
        VariantInit(&in);
        in.vt = from;
        // The scalar members of a VARIANT share one address, so copying the type's size to llVal
        // fills the member that vt selects.
        std::memcpy(&in.llVal, static_cast<const uint8_t *>(src) + i * fromSize, size_t(fromSize));
        VARIANT out;
        VariantInit(&out);
        // Range is checked by the conversion: 70000 does not fit VT_I2 and fails the whole call.
        if (FAILED(VariantChangeType(&out, &in, 0, to)))
            return HS_CONVERSION_FAILED;
        std::memcpy(static_cast<uint8_t *>(dst) + i * toSize, &out.llVal, size_t(toSize));
    }
    return 0;
}

} // namespace

// Goes from the requested type to the native one. Missing data is an error, since there would be
// nothing to send.
DWORD CIOPoint::ConvertForWrite(void *slotData, DWORD slotSize, const void *callerData, DWORD callerSize)
{
    if (!callerData)
        return HS_CONVERSION_FAILED;
    return ConvertValues(m_requestedType, callerData, callerSize, m_nativeType, slotData, slotSize, m_count);
}

// The reverse direction. A null buffer means the caller does not want the values, so it succeeds,
// and a short buffer receives the whole values that fit.
DWORD CIOPoint::ConvertForRead(const void *slotData, DWORD slotSize, void *callerData, DWORD callerSize)
{
    if (!callerData)
        return 0;
    return ConvertValues(m_nativeType, slotData, slotSize, m_requestedType, callerData, callerSize, m_count);
}
