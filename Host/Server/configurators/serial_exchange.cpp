/*
 * Sends raw commands to a serial module by way of the server's own Read and Write exports, and
 * edits the elements at the end of device records. RawCommand packs a command into an item
 * address. CTempSerialDevice adds one device for its lifetime and, for each call, an item tied to
 * it by handle and name, which goes when the call returns. A caller that must keep its record
 * intact passes a CopyDeviceRecord result, because the constructor takes the record over.
 */
#include "configurators/serial_exchange.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "records/record_builders.h"

namespace {

// Raw command items are never advised; the rate only fills the record.
constexpr double kRawItemAdviseRateMs = 100.0;
constexpr SHORT kRawItemType = SHORT(0xFFFF);
constexpr BYTE kReadWrite = 2;

RecordPtr RawItemRecord(const std::string &address, const std::string &device, bool onDataChange)
{
    RecordPtr record;
    if (const DWORD st = BuildIOPointRecord(record.put(), 1, kReadWrite, onDataChange ? TRUE : FALSE, VT_EMPTY,
                                            VT_EMPTY, kRawItemAdviseRateMs, 1, 0.0, 0.0, 0, kRawItemType, address,
                                            device, ""))
        ThrowStatus(st);
    return record;
}

// Turns k, counted from the end, into an element index: n elements and k = 1 give n - 1. A null,
// invalid or too short record, or a k outside the tail, gives -1, which callers must test before
// they write.
LONG TailIndex(SAFEARRAY **record, long k)
{
    if (!record || !*record)
        return -1;
    const CRecordReader reader(*record);
    if (!reader.Valid() || reader.Count() < kDeviceRecordMinCount || k < 1 || k > kDeviceTailCount)
        return -1;
    return LONG(reader.Count() - k);
}

} // namespace

std::string RawCommand(std::string_view lengthField, char letter, std::string_view data)
{
    std::string address;
    // The 4 covers both asterisks, the exclamation mark and the letter: "0010", 'F' and "ab" make
    // "*0010*!Fab", 4 + 2 + 4 = 10 characters.
    address.reserve(lengthField.size() + data.size() + 4);
    address += '*';
    address += lengthField;
    address += "*!";
    address += letter;
    address += data;
    return address;
}

std::string ReplyLength(size_t length)
{
    char text[16];
    // The remainder keeps the field at four digits: 58 becomes "0058", but 12345 becomes "2345".
    std::snprintf(text, sizeof text, "%.4u", unsigned(length % 10000));
    return text;
}

std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%.4X", value & 0xFFFFu);
    return text;
}

CTempSerialDevice::CTempSerialDevice(HSHandle commResource, const std::string &deviceName, RecordPtr record,
                                     std::string itemName)
    : m_device(vx::ui::CTempServerObject::Device(commResource, deviceName, std::move(record))),
      m_deviceName(deviceName), m_itemName(std::move(itemName))
{
}

vx::ui::CTempServerObject CTempSerialDevice::Item(const std::string &address, bool onDataChange) const
{
    return vx::ui::CTempServerObject::IOPoint(m_device.Handle(), m_itemName,
                                              RawItemRecord(address, m_deviceName, onDataChange));
}

DWORD CTempSerialDevice::Read(const std::string &address, size_t size, bool onDataChange, std::string &reply)
{
    // The item must outlive the call below, which uses its handle; the destructor removes it on
    // return or on an exception.
    const vx::ui::CTempServerObject item = Item(address, onDataChange);
    std::vector<char> buffer(size, '\0');
    // The global qualifier picks the export; a bare Read would find this member. On failure the
    // caller's reply stays as it was.
    const DWORD st = ::Read(item.Handle(), buffer.data(), DWORD(size), nullptr);
    if (st == 0)
        // A reply that fills the buffer comes without a terminator.
        reply.assign(buffer.data(), strnlen(buffer.data(), size));
    return st;
}

DWORD CTempSerialDevice::Write(const std::string &address)
{
    const vx::ui::CTempServerObject item = Item(address, false);
    // The export wants a buffer; a raw command's write sends none of it.
    const char unused = 0;
    return ::Write(item.Handle(), &unused, 1);
}

RecordPtr CopyDeviceRecord(SAFEARRAY **record)
{
    if (!record || !*record)
        ThrowStatus(HS_GENERAL_ERROR);
    RecordPtr copy;
    if (FAILED(SafeArrayCopy(*record, copy.put())))
        ThrowStatus(HS_GENERAL_ERROR);
    return copy;
}

RecordPtr NewDeviceRecord(int address, short startupConfig, long watchdogDelayMs, std::string_view commResource)
{
    RecordPtr record;
    if (const DWORD st = BuildDeviceRecord(record.put(), 1, 0, TRUE, 100.0, 100, 1, 0, watchdogDelayMs,
                                           startupConfig, 0, std::to_string(address), "", commResource, "", "", "",
                                           "", ""))
        ThrowStatus(st);
    return record;
}

ModulePtr ModuleOf(SAFEARRAY **record)
{
    if (!record || !*record)
        return nullptr;
    const CRecordReader reader(*record);
    if (!reader.Valid() || reader.Count() < kDeviceRecordMinCount)
        return nullptr;
    const std::optional<long> typeId = reader.IntegerFromEnd(kDeviceModuleTypeId);
    if (!typeId)
        return nullptr;
    // An absent channel type list is looked up as an empty one, whereas an absent type id has
    // already ended in null.
    return g_ModuleMap.Lookup(CMisMapKey(DWORD(*typeId), reader.TextFromEnd(kDeviceChannelTypeList).value_or("")));
}

// Testing k = 1 is enough, since TailIndex holds the record to the same minimum count whatever k
// is.
bool HasDeviceTail(SAFEARRAY **record) { return TailIndex(record, 1) >= 0; }

bool PutTailInteger(SAFEARRAY **record, long k, VARTYPE vt, long value)
{
    LONG index = TailIndex(record, k);
    if (index < 0)
        return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // VT_I2 keeps the low 16 bits, so 65535 is stored as -1. Any other vt goes through lVal and so
    // must be a type that reads a 32-bit integer.
    if (vt == VT_I2)
        v.iVal = SHORT(value);
    else
        v.lVal = LONG(value);
    return SUCCEEDED(SafeArrayPutElement(*record, &index, &v));
}

bool PutTailText(SAFEARRAY **record, long k, std::string_view text)
{
    const LONG index = TailIndex(record, k);
    return index >= 0 && SUCCEEDED(PutStringElement(text, *record, index));
}
