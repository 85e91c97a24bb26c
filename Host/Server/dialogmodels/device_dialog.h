// The "Device Configuration" dialog (141): one module on a network, its
// name, address, type, retries and watchdog settings, written into the
// device record on OK and, for a network module, into the module itself
// through the configurator of its communication resource.
//
// The model holds what the dialog's controls show (text, list entries,
// selection, visibility) beside the dialog's own state; the handlers move
// one into the other the way the window's data exchange would. The thin Qt
// dialog draws the controls and calls the handlers; scripted runs and tests
// call them directly.
#ifndef VX_DIALOGMODELS_DEVICE_DIALOG_H
#define VX_DIALOGMODELS_DEVICE_DIALOG_H

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/oleauto.h>

#include "dialogmodels/config_dialogs.h"
#include "dialogmodels/device_compare.h"
#include "dialogmodels/named_model.h"
#include "mis/modulemap.h"
#include "ui/control_state.h"
#include "ui/control_tips.h"
#include "ui/ui_services.h"

class CVXConfigurator;
class RecordPtr;

namespace vx::ui {

// Controls of dialog 141.
inline constexpr UINT IDC_DEV_NAME = 2055;
inline constexpr UINT IDC_DEV_COMM = 2056;
inline constexpr UINT IDC_DEV_ADDRESS = 2051;
inline constexpr UINT IDC_DEV_RETRY = 2057;
inline constexpr UINT IDC_DEV_TYPE = 2050;
inline constexpr UINT IDC_DEV_WATCHDOG_DELAY = 1003;
inline constexpr UINT IDC_DEV_RESET = 2191;
inline constexpr UINT IDC_DEV_SNAPSHOT = 2246;
inline constexpr UINT IDC_DEV_WATCHDOG_MODE = 2244;
inline constexpr UINT IDC_DEV_POWERUP_MODE = 2245;
inline constexpr UINT IDC_DEV_CHANNELS = 1042;
inline constexpr UINT IDC_DEV_FACTORY = 2235;
inline constexpr UINT IDC_DEV_POWERUP_DELAY = 2239;
inline constexpr UINT IDC_DEV_ADDRESS_SWITCH1 = 2126; // to 2130
inline constexpr UINT IDC_DEV_BAUD_SWITCH6 = 2123;    // to 2125
inline constexpr UINT IDC_DEV_NETWORK_MODULE = 2202;
inline constexpr UINT IDC_DEV_OK = 2220;
inline constexpr UINT IDC_DEV_CANCEL = 2221;
inline constexpr UINT IDC_DEV_FIRMWARE = 2332;
inline constexpr UINT IDC_DEV_HIDDEN_EDIT = 2247;
inline constexpr UINT IDC_DEV_PERFORMANCE = 2299;
inline constexpr UINT IDC_DEV_SWITCH_GROUP = 2201;
inline constexpr UINT IDC_DEV_SWITCH_LABEL1 = 2267; // to 2274, "1" to "8"
inline constexpr UINT IDC_DEV_FACTORY_NOTE = 2236;
inline constexpr UINT IDC_DEV_POWERUP_MODE_LABEL = 2240;
inline constexpr UINT IDC_DEV_POWERUP_DELAY_LABEL = 2241;
inline constexpr UINT IDC_DEV_POWERUP_DELAY_UNIT = 2242;
inline constexpr UINT IDC_DEV_WATCHDOG_DELAY_LABEL = 2243;
inline constexpr UINT IDC_DEV_NETWORK_MODULE_LABEL = 2203;
// The channel types of dual-point slots 1 to 6.
inline constexpr std::array<UINT, 6> kDualPointSlotLists{2053, 2052, 2061, 2062, 2063, 2070};

// The switch pictures: address switch off/on, baud switch off/on.
inline constexpr UINT IDB_ADDRESS_SWITCH_OFF = 174;
inline constexpr UINT IDB_ADDRESS_SWITCH_ON = 175;
inline constexpr UINT IDB_BAUD_SWITCH_OFF = 176;
inline constexpr UINT IDB_BAUD_SWITCH_ON = 177;

// The tooltip string of a control of dialog 141; 0 for none.
constexpr UINT DeviceTipOf(UINT control)
{
    constexpr ControlTip kTips[] = {
        {IDC_DEV_NAME, 1248},           {IDC_DEV_COMM, 1249},          {IDC_DEV_ADDRESS, 1250},
        {IDC_DEV_RETRY, 1251},          {IDC_DEV_TYPE, 1252},          {IDC_DEV_WATCHDOG_DELAY, 1253},
        {IDC_DEV_RESET, 1254},          {IDC_DEV_SNAPSHOT, 1255},      {IDC_DEV_WATCHDOG_MODE, 1256},
        {IDC_DEV_POWERUP_MODE, 1257},   {IDC_DEV_CHANNELS, 1258},      {IDC_DEV_FACTORY, 1259},
        {IDC_DEV_POWERUP_DELAY, 1260},  {IDC_DEV_NETWORK_MODULE, 1270}, {IDC_DEV_OK, 1271},
        {IDC_DEV_CANCEL, 1272},         {IDC_DEV_FIRMWARE, 1347},
    };
    if (const UINT tip = TipIn(kTips, control))
        return tip;
    if (control >= IDC_DEV_ADDRESS_SWITCH1 && control < IDC_DEV_ADDRESS_SWITCH1 + 5)
        return 1261 + (control - IDC_DEV_ADDRESS_SWITCH1);
    if (control >= IDC_DEV_BAUD_SWITCH6 && control < IDC_DEV_BAUD_SWITCH6 + 3)
        return 1267 + (control - IDC_DEV_BAUD_SWITCH6);
    for (const UINT slot : kDualPointSlotLists)
        if (slot == control)
            return 1343;
    return 0;
}

class CDeviceDialog : public CNamedDialogModel {
public:
    // configuratorName names the configurator and the registry look-ups;
    // *deviceRecord null: a new device. The records stay the caller's; OK
    // replaces *deviceRecord.
    CDeviceDialog(std::string configuratorName, SAFEARRAY *commRecord, std::string deviceName,
                  SAFEARRAY **deviceRecord, SAFEARRAY **itemTree, UIServices &ui);
    ~CDeviceDialog() override;

    bool HasHelp() const override { return true; }

    // The controls as the dialog shows them; every control id of the
    // dialog has one. The check box keeps its state (0 or 1) and a switch
    // picture its bitmap in selection.
    const std::map<UINT, ControlState> &Controls() const { return m_controls; }
    const ControlState &Control(UINT id) const { return m_controls.at(id); }

    // The user's actions, as the window reports them. SetText: an edit's
    // text changed; Select: a list's selection; Check: the check box;
    // Click: a button or an address switch; FocusIn/FocusOut: the address
    // and delay edits. Each runs the control's handler.
    virtual void SetText(UINT id, std::string_view text);
    virtual void Select(UINT id, int index);
    virtual void Check(UINT id, bool checked);
    virtual void Click(UINT id);
    virtual void FocusIn(UINT id);
    virtual void FocusOut(UINT id);

    // Scripted runs: an edit's text as the user left it (the change, then
    // the focus leaving), a list's entry by its text, the check box by "0"
    // or "1".
    bool SetField(UINT controlId, std::string_view text) override;
    bool SetName(std::string_view latin1) override;
    bool SetName(std::u16string_view typed) override;

    // The dialog's handlers.
    virtual void OnInitDialog();
    bool OnOK() override;
    void OnCancel() override;
    virtual void OnTypeChange();
    virtual void OnAddressSetFocus();
    virtual void OnAddressKillFocus();
    virtual void OnAddressChange();
    virtual void OnWatchdogDelayChange();
    virtual void OnPowerupDelayChange();
    virtual void OnWatchdogModeChange();
    virtual void OnPowerupModeChange();
    virtual void OnWatchdogDelayKillFocus();
    virtual void OnPowerupDelayKillFocus();
    virtual void OnRetryChange();
    // A click on address switch 1 to 5 (index 0 to 4).
    virtual void OnAddressSwitch(int index);

    // The hardware buttons and the name keyword (device_hardware.cpp).
    virtual void OnReset();
    virtual void OnSnapshot();
    virtual void OnChannelConfiguration();
    virtual void OnNameChange();

    // The dialog's state.
    const std::string &AddressText() const { return m_address; }
    const std::string &TypeName() const { return m_typeName; }
    const std::string &CommResourceName() const { return m_commResourceName; }
    const std::string &ConfiguratorName() const { return m_configuratorName; }
    SAFEARRAY *CommRecord() const { return m_commRecord; }
    SAFEARRAY **DeviceRecordSlot() const { return m_deviceRecord; }
    SAFEARRAY **ItemTree() const { return m_itemTree; }
    DWORD ModuleTypeId() const { return m_moduleTypeId; }
    const std::string &ChannelTypeList() const { return m_channelTypeList; }
    const std::string &ConfigurationTable() const { return m_configurationTable; }
    const std::string &WatchdogSettings() const { return m_watchdogSettings; }
    const std::string &PowerupSettings() const { return m_powerupSettings; }
    const std::string &DeadbandSettings() const { return m_deadbandSettings; }
    SHORT RecordVersion() const { return m_recordVersion; }
    LONG RetryCount() const { return m_retryCount; }
    LONG WatchdogMode() const { return m_watchdogMode; }
    LONG WatchdogDelay() const { return m_watchdogDelay; }
    LONG PowerupOn() const { return m_powerupOn; }
    LONG PowerupDelay() const { return m_powerupDelay; }
    BOOL FactoryConfiguration() const { return m_factory; }
    LONG MinimumDelay() const { return m_minimumDelay; }
    bool HasOutputs() const { return m_hasOutputs; }
    const std::string &CommType() const { return m_commType; }
    LONG BaudRate() const { return m_baudRate; }

    // Whether the communication resource counts as serial: the manager the
    // running server registered under the name decides; for a name it does
    // not know, the resource record's type.
    bool IsSerialResource() const;

    // The module of the held (type id, channel-type list); null when the
    // map has none.
    ModulePtr HeldModule() const;

    // Reads the controls into the state (true) or shows the state (false);
    // false when a control's text is refused (and the user was told).
    bool UpdateData(bool saveAndValidate);

    // The module for OK and Channel Configuration, with status 33158 when
    // the dual-point slots chose a list that neither the held nor the stored
    // record has, else 0.
    ModulePtr ResolveModule(DWORD &status);

    // Coerces the address by the module kind's rules; true when it changed
    // the text. Shows the text and redraws the address switches.
    bool CheckAddress(long value, bool network);

    // The network module's firmware revision as its configurator reads it;
    // empty for an I/O module or a type other than the stored one, "????"
    // when it cannot be read.
    std::string ReadFirmwareRevisionText();
    void ShowFirmwareLine(std::string text);
    void HideFirmwareLine();

    // The configurator of the resource: 0, or the status that stopped it.
    DWORD MakeConfigurator(std::shared_ptr<CVXConfigurator> &out) const;
    // A device record of the dialog's state, for one configurator operation.
    RecordPtr BuildTemporaryRecord(SHORT version, LONG timeOutMs) const;
    // The module's default attributes and ranges as a configuration table,
    // held and written into record (when given).
    void BuildDefaultConfigurationTable(const CModule &module, SAFEARRAY *record);

    // A message of the string table with a caption of it.
    Button Message(UINT textId, UINT captionId, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);
    // A configurator's status as a warning: its status text, 1217 when it
    // has none.
    void WarnStatus(DWORD status, UINT captionId, MessageIcon icon);

    // ---- the hardware buttons' own (device_hardware.cpp)
    // Where Reset, Snapshot, Channel Configuration and the name keyword get
    // their configurator; by default the resource's. Tests give scripted ones.
    void SetHardwareConfigurator(ConfiguratorMaker make) { m_hardwareConfigurator = std::move(make); }
    ConfiguratorMaker HardwareConfigurator() const;
    // Whether the module at the address is of the held type (and slots): 0,
    // 33158, or the configurator's status.
    DWORD CheckModuleId(CVXConfigurator &configurator, SAFEARRAY **record);
    // The module's settings against the temporary record's (the file's).
    DWORD CompareWithDevice(SAFEARRAY **record);
    // The control a handler asked to have the focus (0: none), taken once.
    UINT TakeFocusRequest() { return std::exchange(m_focusRequest, 0u); }

protected:
    ControlState &Ctl(UINT id) { return m_controls.at(id); }
    void Show(UINT id, bool visible) { Ctl(id).visible = visible; }
    void Enable(UINT id, bool enabled) { Ctl(id).enabled = enabled; }

    // The parts of the type handling and the controls of a module kind.
    void ShowModuleControls(bool network, bool hasOutputs);
    void FillWatchdogLists(bool network, bool hasOutputs, bool powerupAvailable);
    void FillDualPointLists();
    void FillTypeList();
    void ShowNetworkModuleName(std::string_view addressText);
    void DrawAddressSwitches();
    void DrawBaudSwitches();
    void ApplyTypeHandling(bool runModeHandlers);
    bool IsNetworkModule() const;

private:
    void AddControls();
    // The name edit shows the name held; an accepted name runs OnNameChange.
    bool NameTyped(bool accepted);
    void SetDelayText(UINT id, LONG delay);
    // A delay list's choice: 0 disables (delay 0), another index enables
    // (a zero delay becomes 5000). A delay below the minimum is raised.
    void FollowList(UINT list, UINT edit, LONG &index, LONG &delay);
    void RaiseToMinimum(UINT edit, LONG &delay);
    std::optional<LONG> TypedDelay(UINT id) const;
    long AddressValue() const;
    void WriteRecord(const CModule &module);

    std::map<UINT, ControlState> m_controls;

    std::string m_configuratorName;
    SAFEARRAY *m_commRecord = nullptr;
    SAFEARRAY **m_deviceRecord = nullptr;
    SAFEARRAY **m_itemTree = nullptr;

    std::string m_address = "0";
    std::string m_typeName;
    std::string m_commResourceName;
    SHORT m_recordVersion = 1;
    SHORT m_canAddItems = 0;
    double m_adviseRate = 100.0;
    LONG m_retryCount = 1;
    LONG m_watchdogMode = 0;
    LONG m_watchdogDelay = 5000;
    LONG m_powerupOn = 1;
    LONG m_powerupDelay = 5000;
    BOOL m_factory = 1;
    DWORD m_moduleTypeId = 0xFFFF;
    std::string m_channelTypeList;
    std::string m_configurationTable;
    std::string m_watchdogSettings;
    std::string m_powerupSettings;
    std::string m_deadbandSettings;

    DWORD m_storedTypeId = 0xFFFF;
    std::string m_storedChannelTypeList;
    std::string m_storedConfigurationTable;
    DWORD m_lastTypeId = 0xFFFF;
    std::string m_lastChannelTypeList;

    std::string m_commType;
    LONG m_baudRate = 0;
    LONG m_minimumDelay = 1000;
    bool m_addressFocus = false;
    std::array<bool, 5> m_switches{};
    bool m_hasOutputs = false;

    // The hardware buttons' own.
    ConfiguratorMaker m_hardwareConfigurator;
    UINT m_focusRequest = 0;
};

} // namespace vx::ui

#endif
