// The communication resource dialog (template 140): one serial port or one
// Ethernet network module, edited here and handed back to the caller of
// ConfigureCommResource as a comm resource record on OK. The model holds the
// state the controls show (edits as typed, the selected list entries, the
// window form, the switch pictures) so that the thin Qt dialog only draws it.
// The dialog library reaches the model only through its virtual and inline
// members.
#ifndef VX_DIALOGMODELS_COMM_DIALOG_H
#define VX_DIALOGMODELS_COMM_DIALOG_H

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <common/dnh.h>
#include <platform/oleauto.h>

#include "dialogmodels/config_dialogs.h"
#include "dialogmodels/named_model.h"
#include "ui/control_tips.h"

class CVXConfigurator; // Find Devices

namespace vx::ui {

// Controls of the dialog (the name edit is IDC_COMM_NAME).
inline constexpr UINT IDC_COMM_TYPE = 2009;
inline constexpr UINT IDC_COMM_PORT = 2008;
inline constexpr UINT IDC_COMM_BAUD = 2007;
inline constexpr UINT IDC_COMM_TIMEOUT = 1007;
inline constexpr UINT IDC_COMM_READ_INTERVAL = 2006;
inline constexpr UINT IDC_COMM_HOST = 2290;
inline constexpr UINT IDC_COMM_CONNECT_TIMEOUT = 1010;
inline constexpr UINT IDC_COMM_ADVANCED = 1008;
inline constexpr UINT IDC_COMM_BROWSE = 2297;
inline constexpr UINT IDC_COMM_FIND_DEVICES = 1009;
inline constexpr UINT IDC_COMM_SWITCH_FIRST = 2210; // switch pictures 1 to 8: 2210 to 2217
inline constexpr UINT IDC_COMM_SWITCH_DIP6 = 2215;
inline constexpr UINT IDC_COMM_SWITCH_DIP7 = 2216;
inline constexpr UINT IDC_COMM_SWITCH_DIP8 = 2217;
inline constexpr UINT IDC_COMM_OK = 2218;
inline constexpr UINT IDC_COMM_CANCEL = 2219;
inline constexpr UINT IDC_COMM_UPDATE_FIRMWARE = 2220;
// Labels and the group.
inline constexpr UINT IDC_COMM_HOST_LABEL = 2289;
inline constexpr UINT IDC_COMM_PORT_LABEL = 2291;
inline constexpr UINT IDC_COMM_BAUD_LABEL = 2292;
inline constexpr UINT IDC_COMM_CONNECT_LABEL = 2321;
inline constexpr UINT IDC_COMM_READ_INTERVAL_LABEL = 1033;
inline constexpr UINT IDC_COMM_SWITCHES_LABEL = 2280;
inline constexpr UINT IDC_COMM_SWITCH_NUMBER_FIRST = 2281; // "1" to "8": 2281 to 2288
inline constexpr UINT IDC_COMM_ATTRIBUTES = 2208;

// Switch pictures: an address switch (never changes here), a clear and a
// set baud switch.
inline constexpr UINT IDB_SWITCH_ADDRESS = 173;
inline constexpr UINT IDB_SWITCH_CLEAR = 174;
inline constexpr UINT IDB_SWITCH_SET = 175;

inline constexpr char kCommTypeSerial[] = "RS232/485";
inline constexpr char kCommTypeEthernet[] = "Ethernet";

class CCommMgrDialog : public CNamedDialogModel {
public:
    // Bounds of the checked edits.
    static constexpr LONG kMinTimeOut = 100;
    static constexpr LONG kMaxTimeOut = 360000;
    static constexpr LONG kMinConnectTimeOut = 1000;
    static constexpr LONG kMaxConnectTimeOut = 3600000;
    static constexpr LONG kMinEthernetTimeOut = 1000;

    static constexpr std::array<const char *, 2> kTypes{kCommTypeSerial, kCommTypeEthernet};
    static constexpr std::array<const char *, 8> kBaudRates{"300",   "1200",  "2400",  "9600",
                                                            "19200", "38400", "57600", "115200"};

    // Tooltips: control id and string id.
    static constexpr std::array<ControlTip, 21> kTips{{
        {IDC_COMM_TYPE, 1227},         {IDC_COMM_PORT, 1228},          {IDC_COMM_NAME, 1229},
        {IDC_COMM_BAUD, 1230},         {IDC_COMM_TIMEOUT, 1231},       {IDC_COMM_CONNECT_TIMEOUT, 1232},
        {IDC_COMM_READ_INTERVAL, 1233}, {IDC_COMM_ADVANCED, 1234},     {IDC_COMM_HOST, 1235},
        {IDC_COMM_BROWSE, 1236},       {IDC_COMM_FIND_DEVICES, 1237},  {2210, 1238},
        {2211, 1239},                  {2212, 1240},                   {2213, 1241},
        {2214, 1242},                  {2215, 1243},                   {2216, 1244},
        {2217, 1245},                  {IDC_COMM_CANCEL, 1246},        {IDC_COMM_OK, 1247},
    }};
    // The tooltip string of a control; 0 for none ("Update Firmware").
    static constexpr UINT TipOf(UINT control) { return TipIn(kTips, control); }

    // name: the caller's; record: the caller's record variable (NULL: a new
    // resource); foundTree: the caller's found-tree variable.
    CCommMgrDialog(std::string name, SAFEARRAY **record, SAFEARRAY **foundTree, UIServices &ui);
    ~CCommMgrDialog() override;

    bool HasHelp() const override { return true; }

    // The process-wide default name counter.
    static int DefaultNameCounter();

    // The file Browse loads: libvxeconfig.so beside this library unless a
    // test named another (empty: that default again).
    static std::string ConfiguratorLibrary();
    static void SetConfiguratorLibrary(std::string path);

    // The layout the narrow form comes from: the dialog's right edge, the
    // right edge of the "Attributes" group and the left edge of the read
    // interval edit, in the dialog's coordinates. Before OnInitDialog.
    virtual void SetLayout(int dialogRight, int groupRight, int readIntervalLeft);

    // Opening: narrow form, list selections, switches, the type handling.
    virtual void OnInitDialog();

    // Fields as the controls hold them.
    const std::string &Type() const { return m_type; }
    bool IsEthernet() const { return m_type == kCommTypeEthernet; }
    const std::vector<std::string> &Ports() const { return m_ports; }
    const std::string &Port() const { return m_port; }
    const std::vector<std::string> &BaudRates() const { return m_baudRates; }
    const std::string &BaudRate() const { return m_baud; }
    int BaudIndex() const // -1 when the list lacks the text
    {
        for (size_t i = 0; i < m_baudRates.size(); ++i)
            if (m_baudRates[i] == m_baud)
                return int(i);
        return -1;
    }
    const std::string &TimeOutText() const { return m_timeOutText; }
    const std::string &ReadIntervalText() const { return m_readIntervalText; }
    const std::string &ConnectTimeOutText() const { return m_connectTimeOutText; }
    const std::string &Host() const { return m_host; }

    // The numbers of the last successful data exchange.
    LONG TimeOut() const { return m_timeOut; }
    LONG ReadInterval() const { return m_readInterval; }
    LONG ConnectTimeOut() const { return m_connectTimeOut; }

    const std::string &NameAsOpened() const { return m_nameAsOpened; }
    const std::string &TypeAsOpened() const { return m_typeAsOpened; }
    // Whether the caller's record variable holds a record.
    bool IsStoredResource() const { return m_record && *m_record; }

    // The window: wide (read interval shown) or narrow; the "Advanced"
    // button's text id and whether it can be pressed.
    bool IsWide() const { return m_wide; }
    int NarrowingAmount() const { return m_narrowing; }
    UINT AdvancedTextId() const { return m_advancedText; }
    bool AdvancedEnabled() const { return m_advancedEnabled; }
    bool FindDevicesEnabled() const { return m_findDevicesEnabled; }
    // The bitmap a switch picture (2210 to 2217) shows.
    UINT SwitchBitmap(UINT control) const
    {
        if (control >= IDC_COMM_SWITCH_DIP6 && control <= IDC_COMM_SWITCH_DIP8)
            return m_dips[control - IDC_COMM_SWITCH_DIP6] ? IDB_SWITCH_SET : IDB_SWITCH_CLEAR;
        return IDB_SWITCH_ADDRESS;
    }
    // DIP 6, 7 or 8.
    bool Dip(int number) const { return number >= 6 && number <= 8 && m_dips[size_t(number - 6)]; }

    // The control that should get the keyboard focus after a handler (0:
    // none); asking clears it.
    UINT TakeFocusRequest() { return std::exchange(m_focusRequest, 0); }

    // Edits and selections as the user makes them. Digits-only edits refuse
    // other characters; a list refuses a text it does not hold.
    bool SetField(UINT controlId, std::string_view text) override;
    virtual void OnPortChange(std::string_view port);

    // Type list selection change (and once at opening).
    virtual void OnTypeChange(std::string_view type);
    virtual void OnAdvanced();
    // The baud list's focus and selection change.
    void OnBaudSetFocus() { m_baudFocus = true; }
    void OnBaudKillFocus() { m_baudFocus = false; }
    virtual void OnBaudChange(int index);
    // A click on a switch picture; only 2215 to 2217 do anything.
    virtual void OnSwitchClick(UINT control);
    virtual void OnFindDevices();
    virtual void OnBrowse();
    virtual void OnUpdateFirmware();

    // Ethernet: the host trimmed and written back, refused with 1207 when
    // empty. RS232/485: true.
    virtual bool CheckHost();

    // Data from the controls: the edits' numbers, each in its range; false
    // after the range message, with the focus requested for the field.
    virtual bool SaveAndValidate();

    // Into *pp (replaced), the comm record OK builds from the fields as
    // exchanged last: the record builder's status.
    virtual DWORD BuildCommRecord(SAFEARRAY **pp) const;

    // Set by Find Devices just before it confirms the dialog: OK skips the
    // host check.
    bool HostAccepted() const { return m_hostAccepted; }
    void SetHostAccepted(bool accepted) { m_hostAccepted = accepted; }

    // The caller's found-tree variable, the dialog's own tree array and its
    // wrapper.
    SAFEARRAY **CallerFoundTree() const { return m_foundTree; }
    SAFEARRAY *&FoundArray() { return m_foundArray; }
    CDNH &FoundTree() { return m_tree; }

    // OK: the record replaced, the dialog may close (also when Find Devices
    // ran it). Confirmed() tells whether it did.
    bool OnOK() override;
    void OnCancel() override;
    bool Confirmed() const { return m_confirmed; }

    // ---- Find Devices ----
    // The modules of one network module's list into the found tree, which
    // goes to the caller once they are all in: 0, or the first failure.
    DWORD AddFoundModules(std::string_view reply, int networkAddress, CVXConfigurator &configurator,
                          int &deviceCount);
    // A module type the map lacks, read from the module at position.
    DWORD LoadUnknownModule(int position, CVXConfigurator &configurator, std::string &channelTypeList);
    // The time-out a serial search needs at a baud rate (0: none known).
    static LONG MinimumSearchTimeOut(std::string_view baudRate);
    // ---- end of Find Devices ----

private:
    bool RangeFailure(UINT control, LONG low, LONG high);
    void SwitchesFromIndex(int index);
    void ResetFindDevicesForStored();
    void SelectBaud(int index);

    SAFEARRAY **m_record;
    SAFEARRAY **m_foundTree;
    SAFEARRAY *m_foundArray = nullptr;
    CDNH m_tree;

    std::string m_type = kCommTypeSerial;
    std::vector<std::string> m_ports;
    std::string m_port = "COM1";
    std::vector<std::string> m_baudRates;
    std::string m_baud = "115200";
    std::string m_timeOutText = "100";
    std::string m_readIntervalText = "100";
    std::string m_connectTimeOutText = "5000";
    std::string m_host;
    LONG m_timeOut = 100;
    LONG m_readInterval = 100;
    LONG m_connectTimeOut = 5000;

    std::string m_nameAsOpened;
    std::string m_typeAsOpened;

    std::array<bool, 3> m_dips{}; // DIP 6, 7, 8
    bool m_wide = false;
    int m_narrowing = 0;
    UINT m_advancedText;
    bool m_advancedEnabled = true;
    bool m_findDevicesEnabled = true;
    UINT m_focusRequest = 0;

    bool m_hostAccepted = false;
    bool m_firstType = false;
    bool m_baudFocus = false;
    bool m_confirmed = false;

    // ---- Find Devices ----
    bool TooShortForSearch() const;
    void SearchFailed();
    bool m_searching = false;
    // ---- end of Find Devices ----
};

} // namespace vx::ui

#endif
