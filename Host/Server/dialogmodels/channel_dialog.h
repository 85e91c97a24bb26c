// The channel configuration dialog (dialog 132): channel by channel, the
// ranges and attributes, the watchdog and power-up output values and the
// percent deadband of one I/O module, held in the four setting holders and
// written to the record and the module by Apply; channel commands sent at
// once and items made for a command or an attribute.
//
// The model keeps what every control shows (ChannelControl); the Qt dialog
// draws that after each handler and hands the user's typing, choices and
// clicks back through SetText, Select and SetCheck before the handler runs.
#ifndef VX_DIALOGMODELS_CHANNEL_DIALOG_H
#define VX_DIALOGMODELS_CHANNEL_DIALOG_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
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
#include "ui/dialog_model.h"

namespace vx::ui {

class CConfigureDialog : public CVxDialogModel {
public:
    // Makes the configurator of a communication resource; throws its status.
    using ConfiguratorMaker = std::function<std::unique_ptr<CVXConfigurator>(const std::string &commName)>;

    // Every control's tooltip string.
    static std::span<const ChannelTip> Tips();
    // The tooltip string of a control; 0 for none.
    static UINT TipOf(UINT control);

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
    const ChannelControl &Control(UINT id) const;
    ChannelControl &Control(UINT id);
    // The user's input, before the control's handler runs: typed text (the
    // edit's "done" handler then runs when it loses the focus, at the latest
    // when Apply runs), a list entry chosen, a box checked.
    void SetText(UINT id, std::string_view text);
    void Select(UINT id, int index);
    void SetCheck(UINT id, int state);
    // The control that a handler gave the focus back to; 0 for none. Reading
    // it forgets it.
    UINT TakeFocusRequest();

    // A scripted run's edit: the text, then its "done" handler; false when
    // the value was refused (the handler said why).
    bool SetField(UINT controlId, std::string_view text) override;
    // A click on a channel box: toggles it, then OnChannelClick.
    void ClickChannel(int channel);

    // Opening: title, lists, holders, the first channel type selected.
    void OnInitDialog();

    // Channel selection.
    void OnTypeListChange();
    // channel: the box that was clicked (it has the focus).
    void OnChannelClick(int channel);
    void OnOneAtATime();
    void OnAllChannels();

    // Settings of the selected channels.
    void OnRangeChange();
    void OnWatchdogEnable();
    void OnWatchdogValueDone();
    void OnPowerupValueDone();
    void OnDeadbandDone();
    void OnAttributeChange();
    void OnAttributeValueChange();
    void OnAttributeValueDone();

    // The command section, Send and the two "Create Item" buttons
    // (channel_commands.cpp).
    void RefreshCommandSection();
    void OnCommandChange();
    void OnSend();
    void OnCreateCommandItem();
    void OnCreateAttributeItem();

    // Apply: the record's four setting texts and the items' ranges, then,
    // online, the module. OK applies when something changed and closes
    // unless that failed.
    void OnApply();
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

    bool m_changed = false;
    bool m_closing = false;
    std::optional<bool> m_deadbandSupported; // by the resource's configurator and the module
    bool m_deadbandCheckPending = true;
    bool m_firmwareLacksDeadband = false;
    bool m_moduleSilent = false;

    std::string m_title;
    std::map<UINT, ChannelControl> m_controls;
    UINT m_focusRequest = 0;
    UINT m_pendingEdit = 0;
    ConfiguratorMaker m_makeConfigurator;
};

} // namespace vx::ui

#endif
