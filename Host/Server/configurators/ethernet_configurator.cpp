/*
 * Configures modules by reading and writing named data items, each exchange on a temporary device
 * and item that live for that one call. The four item helpers do the exchange and turn exceptions
 * into statuses; the operations above them pick the item name and convert between the module's
 * fixed-width hex text and the setting holders. Reads parse the whole text into a local holder
 * before they store its result in the caller's record, so a malformed answer leaves the record as
 * it was. Writes build the same field order from a holder, which ties each read to its matching
 * write.
 */
#include "configurators/ethernet_configurator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <platform/hex.h>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "configurators/serial_exchange.h"
#include "mis/settings_attrib.h"
#include "mis/settings_deadband.h"
#include "mis/settings_puvalues.h"
#include "mis/settings_watchdog.h"
#include "records/record_builders.h"
#include "strings/status_codes.h"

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

// The data item's name travels inside the record, while the temporary object itself is named
// kItemName. A build failure is thrown, and CatchAll in the item helpers turns it into the status
// they return.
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
    // The device must be declared before the item, because the item is created on the device's
    // handle. Members are destroyed in reverse order, so the item goes before its device.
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

// A missing or unreadable record gives no value rather than an empty Address, so SetWatchdogDelay
// does not take it for "0" and PositionOf does not take it for position 0.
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
    // Address "10" is position 16 and "1A" is position 26.
    return ParseHexNumber(*address);
}

// The head of the watchdog holder's text that the module keeps apart.
constexpr size_t kWatchdogHead = 10;
// The module keeps its watchdog time-out in 10 ms units of four digits.
constexpr DWORD kMaxDelayUnits = 0xFFFF;

std::string Hex(unsigned value, int digits)
{
    // The width is a minimum, so a wider value would lengthen the field and shift all that follow;
    // callers mask to the field's width first. Hex(500, 4) gives "01F4". Sixteen characters hold
    // the eight digits of a 32-bit value and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Reads fixed-width hex fields from the front of a module's text.
class CFieldReader {
public:
    explicit CFieldReader(std::string_view text) : m_text(text) {}
    // With digits 4, "01F4" gives 500. A text that is too short leaves the position alone, while
    // characters that are not hexadecimal are still stepped over. The widths used here are 2 and
    // 4, so the WORD loses nothing.
    std::optional<WORD> Next(size_t digits)
    {
        if (m_text.size() < m_at + digits)
            return std::nullopt;
        const std::optional<DWORD> value = ParseHexNumber(m_text.substr(m_at, digits));
        m_at += digits;
        if (!value)
            return std::nullopt;
        return WORD(*value);
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// Per-point texts of power-up values and deadband: four digits a point,
// point 0 first, in both directions.
bool ParsePointFields(std::string_view text, int points, const std::function<void(int, WORD)> &take)
{
    CFieldReader fields(text);
    for (int p = 0; p < points; ++p) {
        const std::optional<WORD> value = fields.Next(4);
        // Points before the bad field have already gone to take; both callers drop their local
        // holder on false. Text after the last point is ignored.
        if (!value)
            return false;
        take(p, *value);
    }
    return true;
}

std::string PointFields(int points, const std::function<WORD(int)> &value)
{
    // Values 1 and 500 for two points give "000101F4"; a WORD never needs more than its four
    // digits.
    std::string text;
    for (int p = 0; p < points; ++p)
        text += Hex(value(p), 4);
    return text;
}

// One group of the configuration table: points first to first + count - 1
// share the channel type's range and attributes.
struct CTableGroup {
    int first = 0;
    int count = 1;
    // Borrowed, not owned: both users of the groups keep their ModulePtr until they are done with
    // them.
    const CChannel *channel = nullptr;
};

// Only a discrete channel's points share a group (their width is their
// number); any other point is a group of its own. No group reaches beyond
// the module's points or the holder's channels.
std::optional<std::vector<CTableGroup>> TableGroups(const CModule &module)
{
    const int points = std::min<int>(module.GetPointCount(), VX_CHANNELS);
    std::vector<CTableGroup> groups;
    for (int p = 0; p < points;) {
        const CChannel *channel = module.FindChannel(module.GetPointType(p));
        // The number of fields in a group depends on its channel's attributes, so one unknown type
        // makes the place of every later group unknown and the whole table fails.
        if (!channel)
            return std::nullopt;
        const WORD kind = module.GetPointKind(p);
        // A width below 1 counts as 1, or the loop would not move on.
        const int width = (kind == 0 || kind == 1) ? std::max<int>(channel->GetWidth(), 1) : 1;
        // A width of 8 starting at point 12 of 16 is cut to 4 points.
        const int count = std::min(width, points - p);
        groups.push_back({p, count, channel});
        p += count;
    }
    return groups;
}

} // namespace

DWORD CVXEthernetConfigurator::ReadNumberItem(SAFEARRAY **record, const std::string &name, DWORD *value)
{
    return CatchAll([&] {
        CTempDataItem temp(CommResource(), CopyDeviceRecord(record), name, VT_UI4, false);
        char buffer[kNumberBufferSize] = {};
        const DWORD st = ::Read(temp.item.Handle(), buffer, DWORD(sizeof buffer), nullptr);
        // The item is a VT_UI4, so the first four bytes of the buffer are the number in the host's
        // byte order. On failure the caller's value stays as it was, which is why callers
        // initialise it.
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
        // The pause follows a failed write too, and runs while the temporary item and device still
        // exist; they go at the end of this scope.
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
        // The text ends at the first zero byte, or at the buffer's end if the answer fills it, so
        // no terminator is required. On failure the caller's text is unchanged.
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
        // The length goes along without a terminator, since a string_view need not have one.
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
    // Position 2 starts at 2 + 2 * 4 = 10, so the list must have at least 14 characters.
    const size_t at = kListIdStart + size_t(*position) * kListIdWidth;
    if (list.size() < at + kListIdWidth)
        return HS_TIMEOUT; // as for a module that does not answer
    text = list.substr(at, kListIdWidth);
    return 0;
}

DWORD CVXEthernetConfigurator::ReadModuleList(int, std::string &text)
{
    return CatchAll([&] {
        // The list belongs to the network module, so the record is made for address 0 and the
        // argument is not used.
        const RecordPtr owner = NewDeviceRecord(0, 1, 5000, CommName());
        // ReadTextItem takes the address of a record variable, so it is lent a plain pointer while
        // owner keeps the record.
        SAFEARRAY *record = owner.get();
        return ReadTextItem(&record, "*Control\\AllMIDs", &text);
    });
}

DWORD CVXEthernetConfigurator::ReadModuleInfo(int moduleAddress, std::string &text)
{
    return CatchAll([&] {
        const RecordPtr owner = NewDeviceRecord(0, 1, 5000, CommName());
        SAFEARRAY *record = owner.get();
        // Asked of address 0 as well; the module's address is written in decimal as part of the
        // item name.
        return ReadTextItem(&record, "*Control\\MIS" + std::to_string(moduleAddress), &text);
    });
}

DWORD CVXEthernetConfigurator::ReadConfiguration(int count, std::span<const WORD>, SAFEARRAY **record)
{
    // Apart from this test count plays no part: the points come from the record's module, and
    // attributeCounts is not used.
    if (count == 0)
        return 0;
    const ModulePtr module = ModuleOf(record);
    if (!module)
        return HS_GENERAL_ERROR;
    const auto groups = TableGroups(*module);
    if (!groups)
        return VX_UNKNOWN_SERVER_ERROR;
    std::string table;
    if (const DWORD st = ReadTextItem(record, "*^ConfigurationTable", &table))
        return st;
    CVXAttrib attrib;
    attrib.SetUnchanged(true);
    CFieldReader fields(table);
    // Each group is two digits of range, then two for each attribute in the channel's order. A
    // group of 8 points with 3 attributes takes 8 characters and fills all 8 points with the same
    // values.
    for (const CTableGroup &g : *groups) {
        const std::optional<WORD> range = fields.Next(2);
        if (!range)
            return VX_UNKNOWN_SERVER_ERROR;
        for (int p = g.first; p < g.first + g.count; ++p)
            attrib.SetRange(p, *range);
        for (const auto &[id, attribute] : g.channel->Attributes()) {
            // Read before the index is checked, so that an attribute that is not kept still uses
            // up its field and the next ones stay aligned.
            const std::optional<WORD> value = fields.Next(2);
            if (!value)
                return VX_UNKNOWN_SERVER_ERROR;
            // Positions the holder has no bit for are not kept.
            if (attribute.GetIndex() < 0 || attribute.GetIndex() >= VX_CHANNELS)
                continue;
            for (int p = g.first; p < g.first + g.count; ++p)
                attrib.SetAttribute(p, int(attribute.GetIndex()), *value);
        }
    }
    return PutTailText(record, kDeviceConfigurationTable, attrib.BuildText()) ? 0 : DWORD(HS_GENERAL_ERROR);
}

DWORD CVXEthernetConfigurator::WriteConfiguration(std::string_view table, SAFEARRAY **record)
{
    const ModulePtr module = ModuleOf(record);
    if (!module)
        return HS_GENERAL_ERROR;
    const auto groups = TableGroups(*module);
    if (!groups)
        return VX_UNKNOWN_SERVER_ERROR;
    CVXAttrib attrib;
    attrib.SetUnchanged(true);
    // A table that does not parse is refused before anything is sent.
    if (!attrib.ParseText(table))
        return HS_GENERAL_ERROR;
    std::string text;
    for (const CTableGroup &g : *groups) {
        // The group's first point speaks for all of its points; differing settings of the others
        // are not sent. Groups and attributes run in the order ReadConfiguration expects.
        text += Hex(attrib.GetRange(g.first) & 0xFF, 2);
        for (const auto &[id, attribute] : g.channel->Attributes())
            text += Hex(attrib.GetAttribute(g.first, int(attribute.GetIndex())) & 0xFF, 2);
    }
    return WriteTextItem(record, "*^ConfigurationTable", text);
}

DWORD CVXEthernetConfigurator::ReadWatchdog(int count, std::span<const WORD>, SAFEARRAY **record)
{
    const bool ioModule = count != 0;
    // A count of 0 stands for the network module, whose item holds a time-out in ms; for an I/O
    // module the item is an on/off flag and the settings come from a second item.
    DWORD value = 0;
    if (const DWORD st = ReadNumberItem(record, ioModule ? "!^WatchdogEnable" : "!Control\\WatchdogTimeout", &value))
        return st;
    std::string settings;
    if (ioModule)
        if (const DWORD st = ReadTextItem(record, "*^WatchdogSettings", &settings))
            return st;
    // Checked once here, because the results of the stores below are not looked at.
    if (!HasDeviceTail(record))
        return HS_GENERAL_ERROR;
    // The network module's time-out is in ms, the text's delay in 10 ms
    // units; an I/O module's value is only its enable flag.
    const DWORD delayField = ioModule ? value : std::min(value / 10, kMaxDelayUnits);
    // Builds the 10-character head in front of the settings. A network module at 5000 ms gives
    // "01", "00", "01F4", "00"; an enabled module with 8 points gives "01", "00", "0001", "08".
    // Time-outs from 655350 ms up are held at FFFF.
    const std::string text = Hex(value != 0 ? 1 : 0, 2) + Hex(0, 2) + Hex(delayField & 0xFFFF, 4) +
                             Hex(unsigned(count) & 0xFF, 2) + settings;
    PutTailText(record, kDeviceWatchdogSettings, text);
    PutTailInteger(record, kDeviceWatchdogMode, VT_I2, value != 0 ? 1 : 0);
    // The delay element takes the full time-out in ms, without the rounding and limit of the text.
    if (!ioModule)
        PutTailInteger(record, kDeviceWatchdogDelay, VT_I4, long(value));
    return 0;
}

DWORD CVXEthernetConfigurator::WriteWatchdog(const CVXWatchdog *watchdog, SAFEARRAY **record, DWORD)
{
    if (!watchdog)
        return HS_GENERAL_ERROR;
    // Building the text on a copy leaves the caller's holder untouched.
    CVXWatchdog copy = *watchdog;
    const std::string text = copy.BuildText();
    if (text.size() < kWatchdogHead)
        return HS_GENERAL_ERROR;
    // The flag goes first, and the settings follow only if it was accepted.
    if (const DWORD st = WriteNumberItem(record, "!^WatchdogEnable", watchdog->GetDelay() != 0 ? 1 : 0))
        return st;
    // The head is cut off, as the flag above stands for it; a text of exactly 10 characters sends
    // empty settings.
    return WriteTextItem(record, "*^WatchdogSettings", std::string_view(text).substr(kWatchdogHead));
}

DWORD CVXEthernetConfigurator::ReadPowerupValues(SAFEARRAY **record)
{
    const ModulePtr module = ModuleOf(record);
    if (!module)
        return HS_GENERAL_ERROR;
    // A module without I/O has no such values, so this succeeds and leaves the record's element
    // alone.
    if (!module->IsIOModule())
        return 0;
    std::string text;
    if (const DWORD st = ReadTextItem(record, "*^PowerupSettings", &text))
        return st;
    CVXPUValues values;
    values.Init(module.get());
    if (!ParsePointFields(text, values.GetPointCount(), [&](int p, WORD v) { values.SetValue(p, v); }))
        return VX_UNKNOWN_SERVER_ERROR;
    // The analog and discrete parts share one element, divided by "?".
    return PutTailText(record, kDevicePowerupSettings, values.BuildAnalog() + "?" + values.BuildDiscrete())
               ? 0
               : DWORD(HS_GENERAL_ERROR);
}

DWORD CVXEthernetConfigurator::ReadDeadband(SAFEARRAY **record)
{
    const ModulePtr module = ModuleOf(record);
    if (!module)
        return HS_GENERAL_ERROR;
    std::string text;
    if (const DWORD st = ReadTextItem(record, "*^DeadbandConfiguration", &text))
        return st;
    CVXDeadband deadband;
    deadband.Init(module.get(), "");
    if (!ParsePointFields(text, deadband.GetPointCount(), [&](int p, WORD v) { deadband.SetRaw(p, v); }))
        return VX_UNKNOWN_SERVER_ERROR;
    return PutTailText(record, kDeviceDeadbandConfiguration, deadband.BuildText()) ? 0 : DWORD(HS_GENERAL_ERROR);
}

DWORD CVXEthernetConfigurator::WritePowerupValues(const CVXPUValues *values, SAFEARRAY **record)
{
    // The module is looked up just to make sure the record names one; the number of points comes
    // from the holder.
    if (!values || !ModuleOf(record))
        return HS_GENERAL_ERROR;
    return WriteTextItem(record, "*^PowerupSettings", PointFields(values->GetPointCount(), [&](int p) {
                             // Starts at 0, so a point for which GetValue stores nothing still
                             // sends its four digits and the later points keep their places.
                             WORD value = 0;
                             values->GetValue(p, value);
                             return value;
                         }));
}

DWORD CVXEthernetConfigurator::WriteDeadband(const CVXDeadband *deadband, SAFEARRAY **record)
{
    if (!deadband || !ModuleOf(record))
        return HS_GENERAL_ERROR;
    // Sends raw values in the layout that ReadDeadband hands to SetRaw, four digits a point.
    return WriteTextItem(record, "*^DeadbandConfiguration", PointFields(deadband->GetPointCount(), [&](int p) {
                             WORD raw = 0;
                             deadband->GetRaw(p, raw);
                             return raw;
                         }));
}

DWORD CVXEthernetConfigurator::ReadFactoryFlag(SAFEARRAY **record)
{
    DWORD value = 0;
    if (const DWORD st = ReadNumberItem(record, "!Control\\StartInFactoryConfig", &value))
        return st;
    // The record's sense is the reverse of the item's: 0 in the item, not starting in factory
    // configuration, is stored as 1.
    return PutTailInteger(record, kDeviceStartupConfig, VT_I2, value == 0 ? 1 : 0) ? 0 : DWORD(HS_GENERAL_ERROR);
}

DWORD CVXEthernetConfigurator::ReadFirmwareRevision(SAFEARRAY **record, std::string &text)
{
    // Set before the read, so any failure leaves "Err" in place of an old revision.
    text = "Err";
    std::string revision;
    const DWORD st = ReadTextItem(record, "*Control\\Version", &revision);
    if (st == 0)
        text = revision;
    return st;
}

DWORD CVXEthernetConfigurator::SetWatchdogDelay(DWORD delayMs, SAFEARRAY **record)
{
    // With a delay of 5000 the network module is sent 5000, an I/O module 1. A delay of 0 switches
    // the I/O module's watchdog off.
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
    // The position is written in decimal although the Address is hexadecimal: Address "1A" resets
    // through an item ending in 26.
    const DWORD st = WriteNumberItem(record, "$Control\\ResetMod" + std::to_string(*position), 1);
    if (*position != 0)
        return st;
    // For position 0 this second write decides the answer; the status of the first is dropped.
    return WriteNumberItem(record, "$Control\\Reset", 1);
}

DWORD CVXEthernetConfigurator::Snapshot(SAFEARRAY **record) { return WriteNumberItem(record, "$Control\\Snapshot", 1); }

DWORD CVXEthernetConfigurator::Persist(SAFEARRAY **record)
{
    const std::optional<DWORD> position = PositionOf(record);
    if (!position)
        return HS_GENERAL_ERROR;
    // Named by decimal position as in Reset, so Address "10" ends in 16.
    return WriteNumberItem(record, "$Control\\Persist" + std::to_string(*position), 1);
}
