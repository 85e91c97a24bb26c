/*
 * Turns a network module's list reply into devices and items of the found tree. AddFoundModules
 * drives it: ParseModuleList yields the occupied positions, each type is looked up in g_ModuleMap
 * or learned through LoadUnknownModule, ReadSettings fills a fresh device record, and the item
 * records are derived from the configuration table just read. The first step that fails ends the
 * run; devices completed before it are not taken out again.
 */
#include "dialogmodels/found_devices.h"

#include <memory>
#include <optional>

#include <platform/hex.h>

#include "configurators/serial_exchange.h"
#include "core/status.h"
#include "mis/mapkey.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "mis/settings_attrib.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "strings/status_codes.h"
#include "strings/string_ids.h"

#include <common/record_access.h>
#include <common/record_tables.h>

namespace vx::ui {
namespace {

constexpr WORD kEmptyPosition = 0xFFFF;

// Point kinds.
constexpr WORD kDiscreteIn = 0, kDiscreteOut = 1, kAnalogIn = 2, kAnalogOut = 3;

// Output kinds are the odd numbers, as 1 and 3 above; a new kind must keep to that numbering.
bool IsOutput(WORD kind) { return kind % 2 == 1; }

// Count outputs carry counts, like count inputs.
SHORT ChannelDataType(WORD kind)
{
    if (kind == kAnalogIn || kind == kAnalogOut)
        return VT_R4;
    if (kind == kDiscreteIn || kind == kDiscreteOut)
        return VT_BOOL;
    // Kinds above 3 all end here, so an unknown one is treated as a count.
    return VT_UI2;
}

void Check(DWORD status)
{
    if (status)
        ThrowStatus(status);
}

// The range a configuration table sets for a point, else the channel's default.
const CRange *PointRange(const CChannel &channel, int point, std::string_view configurationTable)
{
    CVXAttrib attrib;
    if (attrib.ParseText(configurationTable) && attrib.HasRange(point))
        if (const CRange *range = channel.FindRange(attrib.GetRange(point)))
            return range;
    // Reached when the table does not parse, sets no range for the point or names one the channel
    // lacks. May be null, so the caller tests it.
    return channel.FindRange(channel.GetDefaultRangeId());
}

// The working device record of a module at an address, built fresh.
RecordPtr NewDeviceRecord(const CModule &module, const FoundPosition &position, std::string_view commName,
                          std::string_view channelTypeList)
{
    RecordPtr record;
    Check(BuildDeviceRecord(record.put(), 1, LONG(position.typeId), module.IsIOModule() ? TRUE : FALSE, 100.0, 100, 1,
                            0, 5000, 1, 0, std::to_string(position.address), module.GetName(), commName, "", "",
                            "", "", channelTypeList));
    return record;
}

// Reads the module's settings into its device record: the first failure
// that counts, else 0.
DWORD ReadSettings(CVXConfigurator &configurator, const CModule &module, SAFEARRAY **record)
{
    const int count = module.GetPointCount();
    // One entry per point; it stays 0 where the module does not describe the point's channel type.
    std::vector<WORD> attributeCounts(size_t(count), 0);
    bool hasOutput = false;
    for (int p = 0; p < count; ++p) {
        if (const CChannel *channel = module.FindChannel(module.GetPointType(p)))
            attributeCounts[size_t(p)] = WORD(channel->Attributes().size());
        hasOutput = hasOutput || IsOutput(module.GetPointKind(p));
    }
    if (const DWORD st = configurator.ReadConfiguration(count, attributeCounts, record))
        return st;
    // A module with inputs alone is not asked for watchdog or power-up values, so it cannot fail
    // on them.
    if (hasOutput || module.IsNetworkModule()) {
        if (const DWORD st = configurator.ReadWatchdog(count, attributeCounts, record))
            return st;
        if (const DWORD st = configurator.ReadPowerupValues(record))
            return st;
    }
    // Network modules end with the factory flag and are not asked for a deadband.
    if (module.IsNetworkModule())
        return configurator.ReadFactoryFlag(record);
    (void)configurator.ReadDeadband(record); // a module without deadband still counts
    return 0;
}

} // namespace

// On failure out may hold the positions parsed so far, so it counts only when 0 is returned.
DWORD ParseModuleList(std::string_view reply, int networkAddress, bool ethernet, std::vector<FoundPosition> &out)
{
    out.clear();
    const std::optional<DWORD> count = reply.size() >= 2 ? ParseHexNumber(reply.substr(0, 2)) : std::nullopt;
    // Two digits count to 255 at most, so the length needed is at most 1022 and cannot overflow.
    // From here on each substr lies inside the reply.
    if (!count || reply.size() < 2 + size_t(*count) * 4)
        return VX_MODULE_IDENTIFY_ERROR;
    for (DWORD i = 0; i < *count; ++i) {
        const std::optional<DWORD> id = ParseHexNumber(reply.substr(2 + size_t(i) * 4, 4));
        if (!id)
            return VX_MODULE_IDENTIFY_ERROR;
        // A skipped position still advances i, which keeps later addresses right: with network
        // address 20, the reply 02FFFF0123 gives one module, at 21.
        if (*id == kEmptyPosition)
            continue;
        const int address = ethernet ? int(i) : networkAddress + int(i);
        // Tested after the empty check, so a list may run past the bound as long as nothing sits
        // there. At network address 240, position 9 is 249 and passes; an occupied position 10
        // fails the whole list.
        if (address > (ethernet ? kMaxEthernetPosition : kMaxSerialDeviceAddress))
            return VX_MODULE_IDENTIFY_ERROR;
        out.push_back({address, WORD(*id)});
    }
    return 0;
}

DWORD LoadUnknownModule(int address, CVXConfigurator &configurator, std::string &channelTypeList)
{
    std::string text;
    (void)configurator.ReadModuleInfo(address, text); // an empty text fails to parse
    auto module = std::make_shared<CModule>();
    DWORD st = module->Open(text, MIS_SOURCE_TEXT);
    if (st == 0)
        st = module->Close(text, MIS_SOURCE_TEXT);
    if (st)
        return st;
    channelTypeList = module->GetChannelTypeList();
    // The key and the list are taken before the pointer moves into the map, since module is null
    // afterwards. The map is filled before the file is saved, so a failed save is reported with
    // the module already entered.
    const CMisMapKey key(module->GetTypeId(), channelTypeList);
    g_ModuleMap.SetAt(key, std::move(module));
    return key.SaveMisFile(text);
}

RecordPtr BuildChannelItemRecord(const CModule &module, int point, std::string_view configurationTable,
                                 std::string_view device)
{
    const WORD kind = module.GetPointKind(point);
    const CChannel *channel = module.FindChannel(module.GetPointType(point));
    const CRange *range = channel ? PointRange(*channel, point, configurationTable) : nullptr;
    // Without a range the unit is empty and both limits below are 0.
    const std::string unit = range ? LoadResourceString(IDS_UNIT_FIRST + range->GetEncoding()) : std::string();
    const SHORT vt = ChannelDataType(kind);
    RecordPtr record;
    // The address is a mask with the point's bit alone: point 3 gives 0008. Outputs get access 2,
    // inputs 0.
    Check(BuildIOPointRecord(record.put(), 1, IsOutput(kind) ? 2 : 0, TRUE, vt, vt, 100.0, 1,
                             range ? double(range->GetMax()) : 0.0, range ? double(range->GetMin()) : 0.0, 16,
                             SHORT(kind), Hex4(1u << point), device, unit));
    return record;
}

RecordPtr BuildAllItemRecord(const CModule &module, std::string_view device)
{
    const int count = module.GetPointCount();
    if (count < 1)
        return {};
    // The last point's kind is the measure the others are compared with.
    const WORD kind = module.GetPointKind(count - 1);
    for (int p = 0; p < count; ++p)
        if (module.GetPointKind(p) != kind)
            return {};
    // Discrete points together make one 16-bit word, hence VT_UI2 with a count of 1; the other
    // kinds give one element per point.
    const bool discrete = kind == kDiscreteIn || kind == kDiscreteOut;
    const SHORT vt = discrete ? SHORT(VT_UI2) : ChannelDataType(kind);
    RecordPtr record;
    // One bit for each point: 8 points give 00FF, and 16 fill the four digits.
    Check(BuildIOPointRecord(record.put(), 1, IsOutput(kind) ? 2 : 0, TRUE, vt, vt, 100.0, discrete ? 1 : count, 0.0,
                             0.0, 16, SHORT(kind), Hex4((1u << count) - 1), device, ""));
    return record;
}

DWORD AddFoundModules(FoundTreeSink &sink, std::string_view reply, int networkAddress, int &deviceCount)
{
    std::vector<FoundPosition> positions;
    // The whole list is parsed before the tree is touched, so a malformed reply adds no device.
    if (const DWORD st = ParseModuleList(reply, networkAddress, sink.ethernet, positions))
        return st;
    for (const FoundPosition &position : positions) {
        // Stays empty for a type found under its id alone; otherwise LoadUnknownModule fills it
        // for the second lookup and the device record.
        std::string channelTypeList;
        ModulePtr module = g_ModuleMap.Lookup(CMisMapKey(position.typeId, ""));
        if (!module) {
            if (const DWORD st = LoadUnknownModule(position.address, sink.configurator, channelTypeList))
                return st;
            // The module was entered under the id its own text gives; if that differs from the
            // listed id, this finds nothing.
            module = g_ModuleMap.Lookup(CMisMapKey(position.typeId, channelTypeList));
            if (!module)
                return HS_UNKNOWN_ERROR;
        }
        RecordPtr record = NewDeviceRecord(*module, position, sink.commName, channelTypeList);
        // record keeps ownership and working is a bare copy of its pointer, so a read that
        // replaced the array would leave record stale.
        SAFEARRAY *working = record.get(); // the reads write its elements in place
        if (const DWORD st = ReadSettings(sink.configurator, *module, &working))
            return st;
        const std::string &name = module->GetName();
        Check(sink.tree.SetDevice(0, deviceCount, name.c_str(), record.get()));
        // Taken after ReadSettings, as the items need the ranges the hardware reported.
        const std::string table =
            CRecordReader(record.get()).TextFromEnd(kDeviceConfigurationTable).value_or(std::string());
        const int count = module->GetPointCount();
        for (int p = 0; p < count; ++p) {
            const RecordPtr item = BuildChannelItemRecord(*module, p, table, name);
            const std::string itemName = "Channel " + std::to_string(p);
            Check(sink.tree.SetIOPoint(0, deviceCount, p, itemName.c_str(), item.get()));
        }
        // Index count is the first one free after the channels' 0 to count - 1.
        if (const RecordPtr all = BuildAllItemRecord(*module, name))
            Check(sink.tree.SetIOPoint(0, deviceCount, count, "All", all.get()));
        // Advanced only when the device and its items are all set, so a failure midway leaves this
        // device uncounted.
        ++deviceCount;
    }
    return 0;
}

} // namespace vx::ui
