// The device dialog's checks of the module at the device's address: whether
// it is of the type the dialog holds, and whether the settings it keeps
// (ranges and attributes, watchdog, power-up values, deadband) are the
// configuration file's, asking which side wins when they differ.
#ifndef VX_DIALOGMODELS_DEVICE_COMPARE_H
#define VX_DIALOGMODELS_DEVICE_COMPARE_H

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <hsqapi.h>

#include "configurators/configurator.h"
#include "strings/status_codes.h"
#include "ui/dialog_factory.h"

class CModule;

namespace vx::ui {

// Makes the configurator of the device's communication resource for one
// operation; throws the status when none can be made.
using ConfiguratorMaker = std::function<std::unique_ptr<CVXConfigurator>()>;

// CreateConfigurator for the resource name.
ConfiguratorMaker ResourceConfigurator(std::string commName);

// A module id text read from a module: four hexadecimal digits, anything
// else (nothing read included) counts as 0xFFFF, no module type.
WORD ParseModuleIdText(std::string_view text);

// The four setting texts of a device record, in the form the setting holders
// give them; texts the record does not hold are empty.
struct DeviceSettingTexts {
    std::string configurationTable;
    std::string watchdog;
    std::string powerup;
    std::string deadband;

    static DeviceSettingTexts Of(SAFEARRAY *record);
    // Writes them into the record's tail, the deadband text only when asked.
    void PutInto(SAFEARRAY **record, bool withDeadband) const;
};

// Whether two sets of texts describe the same settings: tables and power-up
// texts alike, watchdog texts alike past their 10-character head (which
// holds the delay and the value count), deadband texts alike when they count.
bool SameDeviceSettings(const DeviceSettingTexts &file, const DeviceSettingTexts &device, bool withDeadband);

// Whether the module at the record's address is of type typeId and, for a
// dual-point base, reports the slot list channelTypeList (its module
// information read at address): 0, VX_MODULE_TYPE_MISMATCH, or the status of a
// read that failed.
DWORD CheckModuleId(CVXConfigurator &configurator, SAFEARRAY **record, DWORD typeId,
                    std::string_view channelTypeList, int address);

// Reads the module's settings into the record (a temporary device record
// built from the file's) and compares them with the file's. Equal: 0, the
// record holds the module's. Different: the question of the factory's
// CDiffDialog: "Device" 0 with the module's, "File" 0 with the file's back,
// Cancel 32840, another answer 33152. A resource the server does not know, a
// configurator that cannot be made and a failed read give their status; a
// failed read leaves the file's texts in the record.
DWORD CompareWithDevice(SAFEARRAY **record, const CModule &module, const std::string &commName,
                        const ConfiguratorMaker &makeConfigurator, DialogFactory &factory);

} // namespace vx::ui

#endif
