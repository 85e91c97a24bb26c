// The channel configuration dialog (dialog 132): channel by channel, the
// ranges and attributes, the watchdog and power-up output values and the
// percent deadband of one I/O module, held in the four setting holders and
// written to the record and the module by Apply; channel commands sent at
// once and items made for a command or an attribute.
//
// The model keeps what every control shows (ControlState); the Qt dialog
// draws that after each handler and hands the user's typing, choices and
// clicks back through SetText, Select and SetCheck before the handler runs.
// The dialog library reaches the model only through virtual functions and
// the inline ones here.
#ifndef VX_DIALOGMODELS_CHANNEL_DIALOG_H
#define VX_DIALOGMODELS_CHANNEL_DIALOG_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <platform/oleauto.h>

#include "configurators/configurator.h"
#include "dialogmodels/channel_controls.h"
#include "mis/channel.h"
#include "mis/modulemap.h"
#include "mis/settings_attrib.h"
#include "mis/settings_deadband.h"
#include "mis/settings_puvalues.h"
#include "mis/settings_watchdog.h"
#include "ui/control_tips.h"
#include "ui/dialog_model.h"

namespace vx::ui {

class CConfigureDialog : public CVxDialogModel {
public:
    // Makes the configurator of a communication resource; throws its status.
    using ConfiguratorMaker = std::function<std::unique_ptr<CVXConfigurator>(const std::string &commName)>;

    // Every control's tooltip string.
    static constexpr ControlTip kTips[] = {
        {IDC_CH_TYPE_LIST, 1281},   {IDC_CH_ONE_AT_A_TIME, 1282}, {IDC_CH_ALL, 1283},
        {ChannelBox(0), 1284},      {ChannelBox(1), 1285},        {ChannelBox(2), 1286},
        {ChannelBox(3), 1287},      {ChannelBox(4), 1288},        {ChannelBox(5), 1289},
        {ChannelBox(6), 1290},      {ChannelBox(7), 1291},        {ChannelBox(8), 1292},
        {ChannelBox(9), 1293},      {ChannelBox(10), 1294},       {ChannelBox(11), 1295},
        {ChannelBox(12), 1296},     {ChannelBox(13), 1297},       {ChannelBox(14), 1298},
        {ChannelBox(15), 1299},     {IDC_CH_RANGE, 1300},         {IDC_CH_WD_ENABLE, 1301},
        {IDC_CH_WD_VALUE, 1302},    {IDC_CH_PU_VALUE, 1303},      {IDC_CH_DEADBAND, 1346},
        {IDC_CH_ATTR_LIST, 1304},   {IDC_CH_ATTR_VALUES, 1305},   {IDC_CH_ATTR_EDIT, 1306},
        {IDC_CH_ATTR_CREATE, 1312}, {IDC_CH_CMD_LIST, 1307},      {IDC_CH_CMD_ACTIONS, 1308},
        {IDC_CH_CMD_EDIT, 1309},    {IDC_CH_SEND, 1310},          {IDC_CH_CMD_CREATE, 1311},
        {IDC_CH_OK, 1313},          {IDC_CH_CANCEL, 1314},        {IDC_CH_APPLY, 1315},
    };
    // The tooltip string of a control; 0 for none.
    static constexpr UINT TipOf(UINT control) { return TipIn(kTips, control); }

    // record: the caller's device record variable, read here and rewritten
    // by Apply; itemTree: the caller's tree of the device's items (may be
    // null, or point to null, for a device the server does not know yet);
    // offline: the module did not answer, so Apply writes nothing to it.
    CConfigureDialog(UIServices &ui, std::string commName, std::string deviceName, SAFEARRAY **record,
                     SAFEARRAY **itemTree, bool offline);
    ~CConfigureDialog() override;

    bool HasHelp() const override { return true; }

    // Tests script the configurator; the default makes the resource's own.
    void SetConfiguratorMaker(ConfiguratorMaker maker) { m_makeConfigurator = std::move(maker); }

    // "Channel Configuration [device]" once the dialog has opened.
    const std::string &Title() const { return m_title; }

    // What a control shows. Unknown ids read as an empty enabled control.
    const ControlState &Control(UINT id) const
    {
        static const ControlState none;
        const auto it = m_controls.find(id);
        return it == m_controls.end() ? none : it->second;
    }
    ControlState &Control(UINT id) { return m_controls[id]; }
    // The user's input, before the control's handler runs: typed text (the
    // edit's "done" handler then runs when it loses the focus, at the latest
    // when Apply runs), a list entry chosen, a box checked.
    virtual void SetText(UINT id, std::string_view text);
    virtual void Select(UINT id, int index);
    virtual void SetCheck(UINT id, int state);
    // The control that a handler gave the focus back to; 0 for none. Reading
    // it forgets it.
    UINT TakeFocusRequest() { return std::exchange(m_focusRequest, 0u); }

    // A scripted run's edit: the text, then its "done" handler; false when
    // the value was refused (the handler said why).
    bool SetField(UINT controlId, std::string_view text) override;
    // A click on a channel box: toggles it, then OnChannelClick.
    virtual void ClickChannel(int channel);

    // Opening: title, lists, holders, the first channel type selected. A
    // run without a window opens on its first field or on OK.
    virtual void OnInitDialog();

    // Channel selection.
    virtual void OnTypeListChange();
    // channel: the box that was clicked (it has the focus).
    virtual void OnChannelClick(int channel);
    virtual void OnOneAtATime();
    virtual void OnAllChannels();

    // Settings of the selected channels.
    virtual void OnRangeChange();
    virtual void OnWatchdogEnable();
    virtual void OnWatchdogValueDone();
    virtual void OnPowerupValueDone();
    virtual void OnDeadbandDone();
    virtual void OnAttributeChange();
    virtual void OnAttributeValueChange();
    virtual void OnAttributeValueDone();

    // The command section, Send and the two "Create Item" buttons
    // (channel_commands.cpp).
    virtual void RefreshCommandSection();
    virtual void OnCommandChange();
    virtual void OnSend();
    virtual void OnCreateCommandItem();
    virtual void OnCreateAttributeItem();

    // Apply: the record's four setting texts and the items' ranges, then,
    // online, the module. OK applies when something changed and closes
    // unless that failed.
    virtual void OnApply();
    bool OnOK() override;
    void OnCancel() override {}

    // Whether a deadband can be set: the resource's configurator and the
    // module support it and the firmware does (checked with the module once);
    // channelTest: also the first selected channel is an analog or count input.
    bool DeadbandAvailable(bool channelTest);

    // State the sections read.
    const std::string &CommName() const { return m_commName; }
    const std::string &DeviceName() const { return m_deviceName; }
    SAFEARRAY **Record() const { return m_record; }
    SAFEARRAY **ItemTree() const { return m_itemTree; }
    bool IsOffline() const { return m_offline; }
    const CModule *Module() const { return m_module.get(); }
    // The checked boxes, ascending; never empty once the dialog has opened.
    const std::vector<int> &SelectedChannels() const { return m_selected; }
    bool OneAtATime() const { return Control(IDC_CH_ONE_AT_A_TIME).check == kChecked; }
    // The channel type chosen in the type list; 0xFFFF for none.
    WORD SelectedChannelType() const;
    // The channel record of the first selected channel's type; null for none.
    const CChannel *FirstChannel() const;
    // The attribute chosen in the attribute list; null for none.
    const CAttribute *SelectedAttribute() const;
    // Low and high of the bounded attribute value (0 and 255 for a list).
    DWORD AttributeLow() const { return m_attrLow; }
    DWORD AttributeHigh() const { return m_attrHigh; }
    const CVXAttrib &Attributes() const { return m_attrib; }
    const CVXWatchdog &Watchdog() const { return m_watchdog; }
    const CVXPUValues &PowerupValues() const { return m_puValues; }
    const CVXDeadband &Deadband() const { return m_deadband; }
    bool Changed() const { return m_changed; }
    bool Closing() const { return m_closing; }
    bool FirmwareLacksDeadband() const { return m_firmwareLacksDeadband; }
    bool ModuleSilent() const { return m_moduleSilent; }

private:
    // Refreshes of the sections.
    void RefreshRangeList();
    void RefreshValueFields();
    void RefreshDeadbandField();
    void RefreshAttributeSection();
    // The range of channel's setting in the holder as an entry of the range
    // list: its index, 0 when unset or not listed.
    int RangeIndexOf(int channel) const;
    // The range selected in the range list; null for none.
    const CRange *SelectedRange() const;
    // The range list's text of range.
    std::string RangeText(const CRange &range) const;
    // A value edit's "done": the common part of the watchdog and power-up edits.
    bool ValueDone(UINT edit, UINT message, const std::function<void(int channel, WORD raw)> &store);
    // A refused input: message (caption "Warning", exclamation), focus back.
    void Refuse(UINT edit, const std::string &message);
    // Runs the "done" handler of an edit that was typed into and not left yet.
    void FinishPendingEdit();
    // Runs the "done" handler of edit; false when it has none.
    bool RunDoneHandler(UINT edit);
    // Makes the resource's configurator; null (status shown when show) when none can be made.
    std::unique_ptr<CVXConfigurator> MakeConfigurator(bool show);
    // Apply's texts into the record and its ranges into the item tree.
    void StoreTexts();
    void UpdateItems();
    // Apply's writes: the first failing step's status (0 when all
    // succeeded) and whether it was the deadband's.
    struct WriteResult {
        DWORD status = 0;
        bool deadband = false;
    };
    WriteResult WriteModule(CVXConfigurator &configurator);
    // The firmware check of DeadbandAvailable.
    void CheckDeadbandFirmware(CVXConfigurator &configurator);

    std::string m_commName;
    std::string m_deviceName;
    SAFEARRAY **m_record = nullptr;
    SAFEARRAY **m_itemTree = nullptr;
    bool m_offline = false;

    std::string m_address;
    DWORD m_typeId = 0;
    std::string m_configTable;
    std::string m_watchdogText;
    std::string m_powerupText;
    std::string m_deadbandText;
    std::string m_channelTypeList;
    ModulePtr m_module;

    CVXAttrib m_attrib;
    CVXWatchdog m_watchdog;
    CVXPUValues m_puValues;
    CVXDeadband m_deadband;

    std::vector<int> m_selected;
    std::vector<WORD> m_rangeIds;
    std::vector<WORD> m_attributeIds;
    std::map<std::string, const CAttribute *> m_attributeByName;
    DWORD m_attrLow = 0;
    DWORD m_attrHigh = 255;
    std::vector<WORD> m_attributeValues; // the value list's setting values
    // The command section's (channel_commands.cpp).
    std::vector<WORD> m_commandIds;
    std::map<std::string, const CCommandReg *> m_commandByName;
    DWORD m_commandLow = 0;
    DWORD m_commandHigh = 255;
    // Send's and Create Item's own steps (channel_commands.cpp): the register
    // chosen, 1212 for a device without an item tree, and the item's making.
    const CCommandReg *SelectedCommandReg() const;
    bool RefuseWithoutItemTree() const;
    void CreateChannelItem(std::string_view baseName, WORD selectorMask, bool attribute, DWORD low, DWORD high);

    bool m_opened = false;
    bool m_changed = false;
    bool m_closing = false;
    std::optional<bool> m_deadbandSupported; // by the resource's configurator and the module
    bool m_deadbandCheckPending = true;
    bool m_firmwareLacksDeadband = false;
    bool m_moduleSilent = false;

    std::string m_title;
    std::map<UINT, ControlState> m_controls;
    UINT m_focusRequest = 0;
    UINT m_pendingEdit = 0;
    ConfiguratorMaker m_makeConfigurator;
};

} // namespace vx::ui

#endif
