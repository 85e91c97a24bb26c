/*
 * Builds communication resources, devices and items, and answers type queries about registered
 * items. The type text in a record picks the class of a resource; a device then follows the
 * run-time class of its resource, and a configured item that of its device, so parents have to be
 * created first. Temporary items start from names instead: a registered item is copied, otherwise
 * the resource found by name decides the class. Construction runs through one helper that turns
 * exceptions into status codes and leaves the caller's pointer empty on failure.
 */
#include "product/factories.h"

#include <new>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/commmgr.h"
#include "core/commrs232.h"
#include "core/registries.h"
#include "core/status.h"
#include "product/ethernet_commmgr.h"
#include "product/ethernet_items.h"
#include "product/serial_items.h"

namespace {

// Statuses thrown while an object is built keep their value; anything else
// becomes 32839. A failed construction leaves no object behind.
template <class Out, class Make> DWORD Build(Out *out, Make make)
{
    out->reset();
    try {
        *out = make();
        return 0;
    } catch (const CHSStatusError &e) {
        out->reset();
        return e.code;
    } catch (...) {
        // Also catches std::bad_alloc, so no exception from make() reaches callers, which look at
        // the DWORD only.
        out->reset();
        return HS_UNKNOWN_ERROR;
    }
}

// A serial resource record: version, time-out, type, parity, data bits,
// stop bits, read interval, port, baud rate.
bool IsSerialRecord(const CRecordReader &rec)
{
    // The count is tested first and && stops at the first failure, so no field of a short record
    // is read. The baud rate has to be text, not an integer.
    return rec.Count() >= kSerialElementCount && rec.Integer(kSerialTimeOut) && rec.Integer(kSerialParity) &&
           rec.Integer(kSerialDataBits) && rec.Integer(kSerialStopBits) && rec.Integer(kSerialReadInterval) &&
           rec.Text(kSerialPort) && rec.Text(kSerialBaudRate);
}

// An Ethernet resource record: version, time-out, type, host, read interval.
bool IsEthernetRecord(const CRecordReader &rec)
{
    return rec.Count() >= kEthernetElementCount && rec.Integer(kEthernetTimeOut) && rec.Text(kEthernetHost) &&
           rec.Integer(kEthernetReadInterval);
}

} // namespace

// The type text is matched exactly, case included, and the record's layout is checked before any
// constructor sees it.
DWORD CreateCommResource(const char *name, SAFEARRAY *record, DWORD extra, std::shared_ptr<CCommMgr> *out)
{
    out->reset();
    if (!record)
        return HS_UNKNOWN_ERROR;
    CRecordReader rec(record);
    // A missing type becomes "", matches neither branch and ends in HS_UNKNOWN_ERROR.
    const std::string type = rec.Text(kCommType).value_or("");
    if (type == "RS232/485") {
        if (!IsSerialRecord(rec))
            return HS_UNKNOWN_ERROR;
        // Capturing by reference works because Build calls the lambda before it returns.
        return Build(out, [&] { return CCommMgr::CreateStarted<CCommRS232Mgr>(name, record, extra); });
    }
    if (type == "Ethernet") {
        if (!IsEthernetRecord(rec))
            return HS_UNKNOWN_ERROR;
        return Build(out, [&] { return CCommMgr::CreateStarted<CCommEthernetMgr>(name, record, extra); });
    }
    return HS_UNKNOWN_ERROR;
}

DWORD CreateDevice(const std::shared_ptr<CCommMgr> &resource, const char *name, SAFEARRAY *record, DWORD extra,
                   std::shared_ptr<CDevice> *out)
{
    out->reset();
    // dynamic_cast of a null pointer gives null, so an empty resource falls through both tests to
    // HS_UNKNOWN_ERROR.
    if (dynamic_cast<CCommRS232Mgr *>(resource.get()))
        return Build(out, [&] { return CHSObjectMgr::Create<CVXSerialDevice>(resource, name, record, extra); });
    if (dynamic_cast<CCommEthernetMgr *>(resource.get()))
        return Build(out, [&] { return CHSObjectMgr::Create<CVXEthernetDevice>(resource, name, record, extra); });
    return HS_UNKNOWN_ERROR;
}

DWORD CreateConfiguredIOPoint(const std::shared_ptr<CDevice> &device, const char *name, SAFEARRAY *record,
                              DWORD extra, std::shared_ptr<CIOPoint> *out)
{
    out->reset();
    if (dynamic_cast<CVXSerialDevice *>(device.get()))
        return Build(out, [&] { return CHSObjectMgr::Create<CVXSerialIOPoint>(device, name, record, extra); });
    if (dynamic_cast<CVXEthernetDevice *>(device.get()))
        return Build(out, [&] { return CHSObjectMgr::Create<CVXEthernetIOPoint>(device, name, record, extra); });
    return HS_UNKNOWN_ERROR;
}

// A registered name takes precedence over reading the text as an address. The copy then uses the
// source's count and type and ignores the arguments: asking for count 1 of an item with count 8
// gives 8.
DWORD CreateTemporaryIOPoint(const char *commName, const char *deviceName, const char *itemNameOrAddress,
                             DWORD count, DWORD itemType, std::shared_ptr<CIOPoint> *out)
{
    out->reset();
    // The name of an existing item: a nameless copy of it.
    std::shared_ptr<CIOPoint> existing;
    if (ItemRegistry().Lookup(commName, deviceName, itemNameOrAddress, &existing) == 0) {
        if (auto *eth = dynamic_cast<CVXEthernetIOPoint *>(existing.get()))
            return Build(out, [&] {
                // The local shared pointer keeps the source item alive while its definition is
                // read here.
                return CHSObjectMgr::Create<CVXEthernetIOPoint>(commName, deviceName, eth->DefinitionString(),
                                                                eth->Count(), eth->ItemType());
            });
        auto *serial = dynamic_cast<CVXSerialIOPoint *>(existing.get());
        if (!serial)
            return HS_GENERAL_ERROR;
        // The copy gets the original address text (a raw item's leading
        // reply length has been taken off; its definition string keeps it).
        return Build(out, [&] {
            return CHSObjectMgr::Create<CVXSerialIOPoint>(commName, deviceName, serial->DefinitionString(),
                                                          serial->Count(), serial->ItemType());
        });
    }
    // Reached on any nonzero lookup status; from here the text is passed on as an address, with
    // the caller's count and type.
    auto resource = CCommMgr::FindByName(commName);
    if (!resource)
        return HS_GENERAL_ERROR;
    if (dynamic_cast<CCommRS232Mgr *>(resource.get()))
        return Build(out, [&] {
            return CHSObjectMgr::Create<CVXSerialIOPoint>(commName, deviceName, itemNameOrAddress, count, itemType);
        });
    if (dynamic_cast<CCommEthernetMgr *>(resource.get()))
        return Build(out, [&] {
            return CHSObjectMgr::Create<CVXEthernetIOPoint>(commName, deviceName, itemNameOrAddress, count,
                                                            itemType);
        });
    return HS_GENERAL_ERROR;
}

// Both outputs are optional and stay untouched on failure; the unnamed DWORD is ignored.
DWORD LookupIOPointType(const char *commName, const char *deviceName, const char *itemName, DWORD, VARTYPE *type,
                        WORD *access)
{
    std::shared_ptr<CIOPoint> item;
    if (DWORD st = ItemRegistry().Lookup(commName, deviceName, itemName, &item); st != 0)
        return st;
    if (!item)
        return DWORD(E_FAIL);
    if (type)
        *type = item->NativeType();
    // Caps the rights at 2: 1 stays 1, while 3 is reported as 2.
    if (access)
        *access = item->AccessRights() <= 2 ? item->AccessRights() : 2;
    return 0;
}

DWORD TerminateServerHook() { return 0; }
