/*
 * Writes configuration records as arrays of VARIANTs, starting from a template or from a record
 * the caller already has. Each public builder passes a fill function to BuildFresh or
 * BuildLengthened, which prepares the array, runs the function and decides what *pp holds
 * afterwards. The fill functions hand index and value pairs to PutAll, numbers first and texts
 * second. HRESULTs are used inside and become status codes only at the builder's return.
 */
#include "records/record_builders.h"

#include <climits>
#include <initializer_list>

#include <hsqapi.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "records/record_templates.h"

namespace {

// Only running out of memory keeps a code of its own; every other failed HRESULT becomes the
// general one.
DWORD StatusOf(HRESULT hr) { return hr == E_OUTOFMEMORY ? DWORD(HS_OUT_OF_MEMORY) : DWORD(HS_UNKNOWN_ERROR); }

// Sets the type tag alone; the caller must fill the union member that matches it.
VARIANT Number(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT I2(SHORT value)
{
    VARIANT v = Number(VT_I2);
    v.iVal = value;
    return v;
}
VARIANT I4(LONG value)
{
    VARIANT v = Number(VT_I4);
    v.lVal = value;
    return v;
}
VARIANT R8(double value)
{
    VARIANT v = Number(VT_R8);
    v.dblVal = value;
    return v;
}
VARIANT UI1(BYTE value)
{
    VARIANT v = Number(VT_UI1);
    v.bVal = value;
    return v;
}
// The record's 16-bit boolean holds 1 for TRUE, as the files have it.
VARIANT Bool(BOOL value)
{
    VARIANT v = Number(VT_BOOL);
    // VARIANT_TRUE is -1, so a reader that compares this element with it finds no match; the value
    // has to be tested against zero.
    v.boolVal = VARIANT_BOOL(value ? 1 : 0);
    return v;
}

// Holds scalars only. The VARIANT is copied bit by bit and never cleared, so a BSTR in here would
// leak.
struct NumberAt {
    LONG index;
    VARIANT value;
};
// Borrows the text, which must stay valid until PutAll has copied it into the array.
struct TextAt {
    LONG index;
    std::string_view text;
};

// Writes the elements; the first failure ends it.
HRESULT PutAll(SAFEARRAY *record, std::initializer_list<NumberAt> numbers, std::initializer_list<TextAt> texts)
{
    // Copied by value because the elements of an initializer list are const, while the put takes
    // non-const pointers.
    for (NumberAt n : numbers) {
        // A scalar needs no clearing; the put releases what the element held.
        if (HRESULT hr = SafeArrayPutElement(record, &n.index, &n.value); FAILED(hr))
            return hr;
    }
    for (const TextAt &t : texts) {
        if (HRESULT hr = PutStringElement(t.text, record, t.index); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A record that can take a tail: one-dimensional VARIANT array, lower bound
// 0, at least the template's elements.
bool CanLengthen(SAFEARRAY *record, int kind)
{
    // The dimension test comes first, since the bounds entry read further on is meaningful only
    // for an array known to have one dimension.
    VARTYPE vt = VT_EMPTY;
    return SafeArrayGetDim(record) == 1 && SUCCEEDED(SafeArrayGetVartype(record, &vt)) && vt == VT_VARIANT &&
           record->rgsabound[0].lLbound == 0 &&
           record->rgsabound[0].cElements >= RecordTemplateElements(kind).size();
}

// The comm resource builders: a new record from the template replaces *pp.
template <class Fill> DWORD BuildFresh(SAFEARRAY **pp, int kind, Fill fill)
{
    if (!pp)
        return 1;
    RecordPtr fresh;
    if (HRESULT hr = GetRecordTemplate(kind, fresh.put()); FAILED(hr))
        return StatusOf(hr);
    if (HRESULT hr = fill(fresh.get()); FAILED(hr))
        return StatusOf(hr);
    // The old record is destroyed only after the new one is completely filled. A failure therefore
    // leaves *pp as it was, and texts that point into the old record stay readable during the
    // fill.
    DestroyRecord(*pp);
    *pp = fresh.release();
    return 0;
}

// The device and item builders: *pp, or a new record from the template when
// it is NULL, lengthened by the kind's tail; fill gets the new count.
template <class Fill> DWORD BuildLengthened(SAFEARRAY **pp, int kind, Fill fill)
{
    if (!pp)
        return 1;
    // Owns a newly made record only; a record given by the caller is never released here, whatever
    // fails.
    RecordPtr fresh;
    SAFEARRAY *record = *pp;
    if (!record) {
        if (HRESULT hr = GetRecordTemplate(kind, fresh.put()); FAILED(hr))
            return StatusOf(hr);
        record = fresh.get();
    } else if (!CanLengthen(record, kind)) {
        return HS_UNKNOWN_ERROR;
    }
    const ULONG tail = ULONG(RecordTailElements(kind).size());
    const ULONG count = record->rgsabound[0].cElements;
    // Element indexes are LONG, so the new count must fit into one; subtracting the tail from the
    // limit keeps the test itself from overflowing.
    if (count > ULONG(LONG_MAX) - tail)
        return HS_UNKNOWN_ERROR;
    // The resize keeps the existing elements and appends the tail. A device record of 40 elements
    // grows by 10 to 50, and fill then gets 50, so a tail constant of 3 addresses index 47.
    SAFEARRAYBOUND bound{count + tail, 0};
    if (HRESULT hr = SafeArrayRedim(record, &bound); FAILED(hr))
        return StatusOf(hr);
    // Elements already written are not rolled back: if the fill fails, a record given by the
    // caller stays lengthened and partly filled.
    if (HRESULT hr = fill(record, LONG(count + tail)); FAILED(hr))
        return StatusOf(hr);
    // The resize works on the same array descriptor, so *pp needs a new value only when the record
    // was made here.
    if (fresh)
        *pp = fresh.release();
    return 0;
}

} // namespace

HRESULT PutStringElement(std::string_view text, SAFEARRAY *record, LONG index)
{
    if (!record)
        return E_INVALIDARG;
    // The allocation takes a UINT length, and a larger size would be cut off by the cast below.
    if (text.size() > UINT_MAX)
        return E_OUTOFMEMORY;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The bytes are stored as they are, not widened to UTF-16, and the length is kept with them,
    // so embedded zero bytes survive. Readers must take the length in bytes.
    v.bstrVal = SysAllocStringByteLen(text.data(), UINT(text.size()));
    if (!v.bstrVal)
        return E_OUTOFMEMORY;
    const HRESULT hr = SafeArrayPutElement(record, &index, &v);
    // The array holds its own copy, so the local string is freed whether or not the put succeeded.
    VariantClear(&v);
    return hr;
}

// All indexes count from the start, because a comm record gets no tail.
DWORD BuildSerialCommRecord(SAFEARRAY **pp, SHORT version, LONG timeOutMs, std::string_view type,
                            LONG readIntervalMs, std::string_view port, std::string_view baudRate)
{
    return BuildFresh(pp, kSerialCommRecord, [&](SAFEARRAY *r) {
        return PutAll(r,
                      {{kSerialVersion, I2(version)},
                       {kSerialTimeOut, I4(timeOutMs)},
                       {kSerialParity, I4(0)},
                       {kSerialDataBits, I4(8)},
                       {kSerialStopBits, I4(0)},
                       {kSerialReadInterval, I4(readIntervalMs)}},
                      {{kSerialType, type}, {kSerialPort, port}, {kSerialBaudRate, baudRate}});
    });
}

DWORD BuildEthernetCommRecord(SAFEARRAY **pp, SHORT version, LONG timeOutMs, std::string_view type,
                              std::string_view host, LONG readIntervalMs)
{
    return BuildFresh(pp, kEthernetCommRecord, [&](SAFEARRAY *r) {
        return PutAll(r,
                      {{kEthernetVersion, I2(version)},
                       {kEthernetTimeOut, I4(timeOutMs)},
                       {kEthernetReadInterval, I4(readIntervalMs)}},
                      {{kEthernetType, type}, {kEthernetHost, host}});
    });
}

// Plain constants address the fixed leading elements, which a rebuild overwrites in place. Those
// subtracted from n address the tail just appended. CVXDevice rejects a record that lacks, among
// others, the module type id, watchdog values or channel type list of this tail.
DWORD BuildDeviceRecord(SAFEARRAY **pp, SHORT version, LONG moduleTypeId, BOOL canAddIOPoints, double adviseRateMs,
                        LONG timeOutMs, SHORT retryCount, SHORT watchdogMode, LONG watchdogDelayMs,
                        SHORT startupConfig, LONG powerupWatchdogDelayMs, std::string_view address,
                        std::string_view type, std::string_view commResource, std::string_view configurationTable,
                        std::string_view watchdogSettings, std::string_view powerupSettings,
                        std::string_view deadbandConfiguration, std::string_view channelTypeList)
{
    return BuildLengthened(pp, kDeviceRecord, [&](SAFEARRAY *r, LONG n) {
        return PutAll(r,
                      {{kDeviceVersion, I2(version)},
                       {kDeviceCanAddIOPoints, Bool(canAddIOPoints)},
                       {kDeviceAdviseRate, R8(adviseRateMs)},
                       {kDeviceTimeOut, I4(timeOutMs)},
                       {kDeviceRetryCount, I2(retryCount)},
                       {n - kDeviceModuleTypeId, I4(moduleTypeId)},
                       {n - kDeviceWatchdogDelay, I4(watchdogDelayMs)},
                       {n - kDeviceWatchdogMode, I2(watchdogMode)},
                       {n - kDeviceStartupConfig, I2(startupConfig)},
                       {n - kDevicePowerupWatchdogDelay, I4(powerupWatchdogDelayMs)}},
                      {{kDeviceAddress, address},
                       {kDeviceType, type},
                       {kDeviceCommResource, commResource},
                       {n - kDeviceConfigurationTable, configurationTable},
                       {n - kDeviceWatchdogSettings, watchdogSettings},
                       {n - kDevicePowerupSettings, powerupSettings},
                       {n - kDeviceDeadbandConfiguration, deadbandConfiguration},
                       {n - kDeviceChannelTypeList, channelTypeList}});
    });
}

// The element types must match what the CVXIOPoint record check demands, such as VT_UI1 for the
// access rights and VT_I2 for the item type; changing one here makes items refuse the record.
DWORD BuildIOPointRecord(SAFEARRAY **pp, SHORT version, BYTE accessRights, BOOL onDataChange, SHORT clientDataType,
                         SHORT canonicalDataType, double adviseRateMs, LONG count, double maxRange, double minRange,
                         LONG maxLength, SHORT itemType, std::string_view address, std::string_view device,
                         std::string_view unit)
{
    return BuildLengthened(pp, kItemRecord, [&](SAFEARRAY *r, LONG n) {
        return PutAll(r,
                      {{kItemVersion, I2(version)},
                       {kItemAccessRights, UI1(accessRights)},
                       {kItemOnDataChange, Bool(onDataChange)},
                       {kItemClientDataType, I2(clientDataType)},
                       {kItemCanonicalDataType, I2(canonicalDataType)},
                       {kItemAdviseRate, R8(adviseRateMs)},
                       {kItemCount, I4(count)},
                       {kItemMaxRange, R8(maxRange)},
                       {kItemMinRange, R8(minRange)},
                       {kItemMaxLength, I4(maxLength)},
                       {n - kItemType, I2(itemType)}},
                      {{kItemAddress, address}, {kItemDevice, device}, {kItemUnit, unit}});
    });
}
