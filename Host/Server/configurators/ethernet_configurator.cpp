#include "configurators/ethernet_configurator.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <platform/hex.h>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "configurators/serial_exchange.h"
#include "records/record_builders.h"

namespace {

constexpr const char *kDeviceName = "***command***# device";
constexpr const char *kItemName = "***command***#";
// The Ethernet item layer's item type for named data items.
constexpr SHORT kDataItemType = 101;
constexpr BYTE kReadWrite = 2;
constexpr double kItemAdviseRateMs = 100.0;
// A number read gets room to spare; a text read the largest buffer.
constexpr size_t kNumberBufferSize = 14;
constexpr size_t kTextBufferSize = 4096;
// The module takes a moment between writes.
constexpr auto kWritePause = std::chrono::milliseconds(1);
// A module list: two digits of count, then four per position.
constexpr size_t kListIdStart = 2;
constexpr size_t kListIdWidth = 4;

RecordPtr DataItemRecord(const std::string &name, VARTYPE vt, bool onDataChange)
{
    RecordPtr record;
    if (const DWORD st = BuildIOPointRecord(record.put(), 1, kReadWrite, onDataChange ? TRUE : FALSE, vt, vt,
                                            kItemAdviseRateMs, 1, 0.0, 0.0, 0, kDataItemType, name, kDeviceName, ""))
        ThrowStatus(st);
    return record;
}

// The temporary device and the data item on it; both go on every path.
struct CTempDataItem {
    CTempDataItem(HSHandle commResource, RecordPtr deviceRecord, const std::string &name, VARTYPE vt,
                  bool onDataChange)
        : device(vx::ui::CTempServerObject::Device(commResource, kDeviceName, std::move(deviceRecord))),
          item(vx::ui::CTempServerObject::IOPoint(device.Handle(), kItemName,
                                                  DataItemRecord(name, vt, onDataChange)))
    {
    }
    vx::ui::CTempServerObject device;
    vx::ui::CTempServerObject item;
};

std::optional<std::string> AddressOf(SAFEARRAY **record)
{
    if (!record || !*record)
        return std::nullopt;
    const CRecordReader reader(*record);
    if (!reader.Valid())
        return std::nullopt;
    return reader.Text(kDeviceAddress);
}

// The device's position: its Address read as a hexadecimal number, the way
// the item layer names the module's items.
std::optional<DWORD> PositionOf(SAFEARRAY **record)
{
    const std::optional<std::string> address = AddressOf(record);
    if (!address || address->empty())
        return std::nullopt;
    return ParseHexNumber(*address);
}

} // namespace

DWORD CVXEthernetConfigurator::ReadNumberItem(SAFEARRAY **record, const std::string &name, DWORD *value)
{
    return CatchAll([&] {
        CTempDataItem temp(CommResource(), CopyDeviceRecord(record), name, VT_UI4, false);
        char buffer[kNumberBufferSize] = {};
        const DWORD st = ::Read(temp.item.Handle(), buffer, DWORD(sizeof buffer), nullptr);
        if (st == 0 && value)
            std::memcpy(value, buffer, sizeof *value);
        return st;
    });
}

DWORD CVXEthernetConfigurator::WriteNumberItem(SAFEARRAY **record, const std::string &name, DWORD value)
{
    return CatchAll([&] {
        CTempDataItem temp(CommResource(), CopyDeviceRecord(record), name, VT_UI4, true);
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        const DWORD st = ::Write(temp.item.Handle(), bytes, DWORD(sizeof bytes));
        std::this_thread::sleep_for(kWritePause);
        return st;
    });
}

DWORD CVXEthernetConfigurator::ReadTextItem(SAFEARRAY **record, const std::string &name, std::string *text)
{
    return CatchAll([&] {
        CTempDataItem temp(CommResource(), CopyDeviceRecord(record), name, VT_EMPTY, false);
        std::vector<char> buffer(kTextBufferSize, '\0');
        const DWORD st = ::Read(temp.item.Handle(), buffer.data(), DWORD(buffer.size()), nullptr);
        if (st == 0 && text)
            text->assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return st;
    });
}

DWORD CVXEthernetConfigurator::WriteTextItem(SAFEARRAY **record, const std::string &name, std::string_view text)
{
    return CatchAll([&] {
        CTempDataItem temp(CommResource(), CopyDeviceRecord(record), name, VT_EMPTY, false);
        // The export wants a buffer even for an empty text.
        const char empty = 0;
        const DWORD st = ::Write(temp.item.Handle(), text.empty() ? &empty : text.data(), DWORD(text.size()));
        std::this_thread::sleep_for(kWritePause);
        return st;
    });
}

DWORD CVXEthernetConfigurator::ReadModuleId(SAFEARRAY **record, std::string &text)
{
    const std::optional<DWORD> position = PositionOf(record);
    if (!position)
        return HS_GENERAL_ERROR;
    std::string list;
    if (const DWORD st = ReadTextItem(record, "*Control\\AllMIDs", &list))
        return st;
    const size_t at = kListIdStart + size_t(*position) * kListIdWidth;
    if (list.size() < at + kListIdWidth)
        return HS_TIMEOUT; // as for a module that does not answer
    text = list.substr(at, kListIdWidth);
    return 0;
}

DWORD CVXEthernetConfigurator::ReadModuleList(int, std::string &text)
{
    return CatchAll([&] {
        const RecordPtr owner = NewDeviceRecord(0, 1, 5000, CommName());
        SAFEARRAY *record = owner.get();
        return ReadTextItem(&record, "*Control\\AllMIDs", &text);
    });
}

DWORD CVXEthernetConfigurator::ReadModuleInfo(int moduleAddress, std::string &text)
{
    return CatchAll([&] {
        const RecordPtr owner = NewDeviceRecord(0, 1, 5000, CommName());
        SAFEARRAY *record = owner.get();
        return ReadTextItem(&record, "*Control\\MIS" + std::to_string(moduleAddress), &text);
    });
}

DWORD CVXEthernetConfigurator::ReadFactoryFlag(SAFEARRAY **record)
{
    DWORD value = 0;
    if (const DWORD st = ReadNumberItem(record, "!Control\\StartInFactoryConfig", &value))
        return st;
    return PutTailInteger(record, kDeviceStartupConfig, VT_I2, value == 0 ? 1 : 0) ? 0 : DWORD(HS_GENERAL_ERROR);
}

DWORD CVXEthernetConfigurator::ReadFirmwareRevision(SAFEARRAY **record, std::string &text)
{
    text = "Err";
    std::string revision;
    const DWORD st = ReadTextItem(record, "*Control\\Version", &revision);
    if (st == 0)
        text = revision;
    return st;
}

DWORD CVXEthernetConfigurator::SetWatchdogDelay(DWORD delayMs, SAFEARRAY **record)
{
    if (AddressOf(record) == "0")
        return WriteNumberItem(record, "!Control\\WatchdogTimeout", delayMs);
    return WriteNumberItem(record, "!^WatchdogEnable", delayMs != 0 ? 1 : 0);
}

DWORD CVXEthernetConfigurator::SetModuleWatchdog(DWORD, SAFEARRAY **) { return 0; }

DWORD CVXEthernetConfigurator::SetPowerupWatchdogDelay(DWORD, SAFEARRAY **) { return 0; }

DWORD CVXEthernetConfigurator::SetFactoryFlag(BOOL factory, SAFEARRAY **record)
{
    return WriteNumberItem(record, "!Control\\StartInFactoryConfig", factory ? 1 : 0);
}

DWORD CVXEthernetConfigurator::Reset(SAFEARRAY **record)
{
    const std::optional<DWORD> position = PositionOf(record);
    if (!position)
        return HS_GENERAL_ERROR;
    const DWORD st = WriteNumberItem(record, "$Control\\ResetMod" + std::to_string(*position), 1);
    if (*position != 0)
        return st;
    return WriteNumberItem(record, "$Control\\Reset", 1);
}

DWORD CVXEthernetConfigurator::Snapshot(SAFEARRAY **record) { return WriteNumberItem(record, "$Control\\Snapshot", 1); }

DWORD CVXEthernetConfigurator::Persist(SAFEARRAY **record)
{
    const std::optional<DWORD> position = PositionOf(record);
    if (!position)
        return HS_GENERAL_ERROR;
    return WriteNumberItem(record, "$Control\\Persist" + std::to_string(*position), 1);
}
