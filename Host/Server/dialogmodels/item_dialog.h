// The item dialog (142, "Item Configuration"): one item of a device, its
// name, item type, channel mask, advise rate and "On data change" flag, with
// the module's terminal block drawn for the selected channels. Items that
// stand for a channel attribute or command (item types 7 and 6) show what
// the attribute or command does instead. OK builds the item record.
//
// What the view calls is virtual or inline: the dialog library reaches the
// model only that way.
#ifndef VX_DIALOGMODELS_ITEM_DIALOG_H
#define VX_DIALOGMODELS_ITEM_DIALOG_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <platform/oleauto.h>

#include "dialogmodels/config_dialogs.h"
#include "dialogmodels/named_model.h"
#include "ui/control_tips.h"
#include "dialogmodels/terminal_board.h"
#include "mis/modulemap.h"

namespace vx::ui {

inline constexpr UINT IDC_ITEM_DEVICE = 2109;
inline constexpr UINT IDC_ITEM_ADVISE_RATE = 2106;
inline constexpr UINT IDC_ITEM_ON_CHANGE = 2169;
inline constexpr UINT IDC_ITEM_TYPE = 1026;
inline constexpr UINT IDC_ITEM_MASK = 1059;
inline constexpr UINT IDC_ITEM_OK = 2222;
inline constexpr UINT IDC_ITEM_CANCEL = 2223;
inline constexpr UINT IDC_ITEM_CHANNEL_FIRST = 2304; // + channel, 0 to 15
inline constexpr UINT IDC_ITEM_TERMINAL_FIRST = 2137; // + terminal - 1, 1 to 32
inline constexpr UINT IDC_ITEM_DESCRIPTION = 2209;
inline constexpr UINT IDC_ITEM_CONNECTIONS = 2248;
inline constexpr UINT IDC_ITEM_KEY = 2171;

inline constexpr WORD kItemTypeCommand = 6;
inline constexpr WORD kItemTypeAttribute = 7;
inline constexpr int kItemChannels = 16;

class CIOPointDialog : public CNamedDialogModel {
public:
    static constexpr ControlTip kTips[] = {
        {IDC_IOPOINT_NAME, 1273}, {IDC_ITEM_DEVICE, 1274}, {IDC_ITEM_ADVISE_RATE, 1275},
        {IDC_ITEM_ON_CHANGE, 1276},    {IDC_ITEM_TYPE, 1277},   {IDC_ITEM_MASK, 1278},
        {IDC_ITEM_CANCEL, 1279},       {IDC_ITEM_OK, 1280},
    };
    static constexpr UINT TipOf(UINT control) { return TipIn(kTips, control); }

    // itemRecord: the caller's record variable (NULL inside: a new item),
    // replaced on OK. The module is the device's, from the module map.
    CIOPointDialog(std::string_view deviceName, SAFEARRAY *deviceRecord, std::string_view itemName,
                   SAFEARRAY **itemRecord, ModulePtr module, UIServices &ui);

    // What the dialog decides before it shows: 0; 33156 when the terminal
    // drawing's registry entries cannot be read; kInvalidItem for an
    // attribute or command item that names nothing in its channel.
    static constexpr DWORD kInvalidItem = 1;
    DWORD Prepare();
    // Tells the user that the item is invalid (after Prepare said so).
    void ShowInvalid();

    bool HasHelp() const override { return true; }
    bool SetField(UINT controlId, std::string_view text) override;
    bool OnOK() override;

    // The view's state.
    const std::string &DeviceName() const { return m_deviceName; }
    double AdviseRate() const { return m_adviseRate; }
    bool OnDataChange() const { return m_onDataChange; }
    // Commands have no advise rate and report no changes.
    bool AdviseEnabled() const { return m_itemType != kItemTypeCommand; }
    const std::vector<std::string> &TypeEntries() const { return m_entries; }
    int SelectedEntry() const { return m_selected; }
    WORD ItemType() const { return m_itemType; }
    const std::string &MaskText() const { return m_maskText; }
    bool Checked(int channel) const { return m_checked[size_t(channel)]; }
    bool Enabled(int channel) const { return m_enabled[size_t(channel)]; }
    bool IsChannelItem() const { return m_itemType == kItemTypeCommand || m_itemType == kItemTypeAttribute; }
    // The terminal drawing with its legend and terminals; the description
    // static shows instead for attribute and command items.
    bool ShowsDrawing() const { return !IsChannelItem() && m_board.HasDrawing(); }
    const std::string &Description() const { return m_description; }
    const CTerminalBoard &Board() const { return m_board; }

    // The user's actions.
    virtual void SetAdviseRate(double ms) { m_adviseRate = ms; }
    virtual void SetOnDataChange(bool on) { m_onDataChange = on; }
    // The mask edit gains the focus, its text changes, it loses the focus.
    virtual void OnMaskFocus();
    virtual void OnMaskChange(std::string_view text);
    virtual void OnMaskKillFocus();
    virtual void OnChannelClick(int channel, bool checked);
    virtual void OnTypeChange(int entry);

private:
    void InitChannelItem();
    void InitPointItem();
    void SetItemType(WORD type);
    void ApplyMask(WORD mask);
    void SetBit(int channel, bool on);
    // The module's points (at most 16), and their channel bits.
    unsigned Points() const;
    WORD PointMask() const;
    std::string Describe(const CChannel &channel, int bit) const;
    void FillRange(int channel);

    ModulePtr m_module;
    SAFEARRAY **m_itemRecord;
    std::string m_configurationTable;
    CTerminalBoard m_board;

    // The item's fields.
    WORD m_version = 1;
    BYTE m_access = 2;
    bool m_onDataChange = true;
    VARTYPE m_clientType = VT_EMPTY;
    VARTYPE m_canonicalType = VT_EMPTY;
    double m_adviseRate = 0;
    std::string m_address = "0001";
    std::string m_deviceName;
    std::string m_unit;
    double m_max = 0;
    double m_min = 0;
    LONG m_maxLength = 32;
    WORD m_itemType = 0;

    // The controls' state.
    std::vector<std::string> m_entries;
    std::vector<WORD> m_entryTypes;
    int m_selected = -1;
    WORD m_mask = 0;
    std::string m_maskText;
    bool m_maskEditing = false;
    std::array<bool, kItemChannels> m_checked{};
    std::array<bool, kItemChannels> m_enabled{};
    std::string m_description;
    bool m_invalid = false;
};

} // namespace vx::ui

#endif
