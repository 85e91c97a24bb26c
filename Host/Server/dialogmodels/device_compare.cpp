/*
 * Checks a module against the dialog's idea of it, first by type and then by the settings it
 * keeps. CompareWithDevice saves the record's four setting texts, lets a configurator overwrite
 * them with the module's, and compares the two sets. If they differ, the user's answer decides
 * which set stays in the record. The saved copy is also what repairs the record when a read stops
 * half way. CheckModuleId stands apart and compares only the module's id and, for dual-point
 * bases, its slot list.
 */
#include "dialogmodels/device_compare.h"

#include <vector>

#include <platform/hex.h>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "configurators/create_configurator.h"
#include "configurators/ethernet_configurator.h"
#include "configurators/serial_exchange.h"
#include "core/export_frame.h"
#include "dialogmodels/diff_model.h"
#include "mis/module.h"
#include "mis/settings_deadband.h"
#include "mis/typeids.h"
#include "strings/status_codes.h"

namespace vx::ui {
namespace {

// The leading fields of a watchdog text up to and including its value count.
constexpr size_t kWatchdogHead = 10;

std::string_view WatchdogBody(std::string_view text)
{
    // A text shorter than the head gives an empty body; substr would throw for a start beyond the
    // end.
    return text.size() < kWatchdogHead ? std::string_view{} : text.substr(kWatchdogHead);
}

// The attribute count of each point's channel type, for the configuration read.
std::vector<WORD> AttributeCounts(const CModule &module)
{
    std::vector<WORD> counts;
    for (int p = 0; p < int(module.GetPointCount()); ++p) {
        const CChannel *channel = module.FindChannel(module.GetPointType(p));
        // A point whose channel type is unknown still takes a place, with 0 attributes, because
        // the list is indexed by point number.
        counts.push_back(channel ? WORD(channel->Attributes().size()) : WORD(0));
    }
    return counts;
}

int FirstOutputPoint(const CModule &module)
{
    // An odd point kind marks an output. The result -1 makes ReadDeviceSettings skip the watchdog
    // and power-up reads.
    for (int p = 0; p < int(module.GetPointCount()); ++p)
        if (module.GetPointKind(p) % 2 == 1)
            return p;
    return -1;
}

// The module's settings into the record; withDeadband is cleared when the
// module's firmware has no deadband.
DWORD ReadDeviceSettings(CVXConfigurator &configurator, const CModule &module, SAFEARRAY **record,
                         bool &withDeadband)
{
    const std::vector<WORD> counts = AttributeCounts(module);
    const int points = int(counts.size());
    // Each failure returns at once and can leave the record with some texts of the module and some
    // of the file; CompareWithDevice then puts the file's back.
    if (const DWORD st = configurator.ReadConfiguration(points, counts, record))
        return st;
    if (FirstOutputPoint(module) >= 0) {
        if (const DWORD st = configurator.ReadWatchdog(points, counts, record))
            return st;
        if (const DWORD st = configurator.ReadPowerupValues(record))
            return st;
    }
    if (withDeadband) {
        const DWORD st = configurator.ReadDeadband(record);
        if (st == HS_UNKNOWN_ERROR)
            withDeadband = false; // the firmware lacks it: compared without
        else if (st)
            return st;
    }
    return 0;
}

} // namespace

ConfiguratorMaker ResourceConfigurator(std::string commName)
{
    return [name = std::move(commName)] { return CreateConfigurator(name.c_str()); };
}

WORD ParseModuleIdText(std::string_view text)
{
    if (text.size() != 4)
        return 0xFFFF;
    const std::optional<DWORD> id = ParseHexNumber(text);
    return id ? WORD(*id) : WORD(0xFFFF);
}

DeviceSettingTexts DeviceSettingTexts::Of(SAFEARRAY *record)
{
    const CRecordReader reader(record);
    // The initialisers must keep the order in which the struct declares its members: table,
    // watchdog, power-up, deadband.
    return {reader.TextFromEnd(kDeviceConfigurationTable).value_or(""),
            reader.TextFromEnd(kDeviceWatchdogSettings).value_or(""),
            reader.TextFromEnd(kDevicePowerupSettings).value_or(""),
            reader.TextFromEnd(kDeviceDeadbandConfiguration).value_or("")};
}

void DeviceSettingTexts::PutInto(SAFEARRAY **record, bool withDeadband) const
{
    PutTailText(record, kDeviceConfigurationTable, configurationTable);
    PutTailText(record, kDeviceWatchdogSettings, watchdog);
    PutTailText(record, kDevicePowerupSettings, powerup);
    if (withDeadband)
        PutTailText(record, kDeviceDeadbandConfiguration, deadband);
}

bool SameDeviceSettings(const DeviceSettingTexts &file, const DeviceSettingTexts &device, bool withDeadband)
{
    return file.configurationTable == device.configurationTable && file.powerup == device.powerup &&
           WatchdogBody(file.watchdog) == WatchdogBody(device.watchdog) &&
           (!withDeadband || file.deadband == device.deadband);
}

DWORD CheckModuleId(CVXConfigurator &configurator, SAFEARRAY **record, DWORD typeId,
                    std::string_view channelTypeList, int address)
{
    std::string idText;
    if (const DWORD st = configurator.ReadModuleId(record, idText))
        return st;
    // Only the low 16 bits are compared, since four hexadecimal digits hold no more: the text
    // "0012" matches a typeId of 0x12.
    if (ParseModuleIdText(idText) != (typeId & 0xFFFF))
        return VX_MODULE_TYPE_MISMATCH;
    // For other types the id settles the matter; a dual-point base can carry different slots under
    // the same id.
    if (!IsDualPointModule(typeId))
        return 0;
    std::string info;
    if (const DWORD st = configurator.ReadModuleInfo(address, info))
        return st;
    // Information the module gives that cannot be read describes no slots
    // the dialog could hold.
    CModule reported;
    if (reported.Open(info, MIS_SOURCE_TEXT) != 0)
        return VX_MODULE_TYPE_MISMATCH;
    return reported.GetChannelTypeList() == channelTypeList ? 0 : VX_MODULE_TYPE_MISMATCH;
}

DWORD CompareWithDevice(SAFEARRAY **record, const CModule &module, const std::string &commName,
                        const ConfiguratorMaker &makeConfigurator, DialogFactory &factory)
{
    // Copied before any read, because ReadDeviceSettings overwrites these texts in the same
    // record.
    const DeviceSettingTexts file = DeviceSettingTexts::Of(*record);
    HSHandle resource = 0;
    if (const DWORD st = GetHandle(commName.c_str(), nullptr, nullptr, &resource))
        return st;
    std::unique_ptr<CVXConfigurator> configurator;
    if (const DWORD st = CatchAll([&] {
            configurator = makeConfigurator();
            return configurator ? DWORD(0) : DWORD(HS_GENERAL_ERROR);
        }))
        return st;

    // Starts as what this configurator and module type support, and ReadDeviceSettings may still
    // clear it when the firmware has no deadband.
    bool withDeadband =
        IsDeadbandSupported(dynamic_cast<CVXEthernetConfigurator *>(configurator.get()) != nullptr, &module);
    const DWORD read = CatchAll([&] { return ReadDeviceSettings(*configurator, module, record, withDeadband); });
    // Released before the question is asked, so that the configurator is not held while the user
    // decides.
    configurator.reset();
    if (read) {
        // The channel dialog may open offline on this record: the file's
        // settings, not a mixture of both.
        file.PutInto(record, true);
        return read;
    }
    if (SameDeviceSettings(file, DeviceSettingTexts::Of(*record), withDeadband))
        return 0;

    int32_t choice = CDiffModel::kChoiceCancel;
    if (const DWORD st = CatchAll([&] {
            choice = AskDeviceOrFile(factory);
            return DWORD(0);
        })) {
        // All four texts go back here, the deadband included, whatever withDeadband says.
        file.PutInto(record, true);
        return st;
    }
    switch (choice) {
    case CDiffModel::kChoiceDevice:
        return 0;
    case CDiffModel::kChoiceFile:
        // The deadband text is restored only if it took part in the comparison.
        file.PutInto(record, withDeadband);
        return 0;
    // Nothing is put back here; the record keeps the texts read from the module, and the status
    // tells the caller to stop.
    case CDiffModel::kChoiceCancel:
        return HS_CANCELLED;
    default:
        return VX_UNKNOWN_SERVER_ERROR;
    }
}

} // namespace vx::ui
