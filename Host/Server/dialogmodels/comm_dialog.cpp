/*
 * Edits one serial or Ethernet communication resource on copies of its record's fields, which OnOK
 * writes back as a new record once they pass. The constructor takes the fields from a stored
 * record or starts a new resource under a proposed name; OnInitDialog then completes the lists and
 * sets the switches. The three numeric fields live as text until SaveAndValidate turns them into
 * the numbers the record is built from. The baud rate and the three switches follow each other in
 * both directions. The default name counter and the configurator path are shared by all dialogs of
 * the process.
 */
#include "dialogmodels/comm_dialog.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <utility>

#include <common/record_access.h>
#include <common/record_tables.h>
#include <platform/registry_key.h>

#include "core/status.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "ui/edit_numbers.h"

namespace vx::ui {
namespace {

constexpr int kPortCount = 63;
constexpr SHORT kCommRecordVersion = 1;
constexpr char kSettingsKey[] = "SOFTWARE\\Korvalen\\Varnex\\2.0";
constexpr char kFirmwareSiteValue[] = "Firmware Site";

// Raised by OnOK when a default name is accepted, so that the next proposed name differs.
std::atomic<int> g_defaultNameCounter{0};

struct ConfiguratorPath {
    std::mutex lock;
    std::string path;
};

// A static inside the function is built at the first call, so it is ready even for a caller that
// runs during static initialization.
ConfiguratorPath &Configurator()
{
    static ConfiguratorPath state;
    return state;
}

std::string Trimmed(std::string_view text)
{
    // isspace is undefined for negative values, which a plain char beyond ASCII can have; hence
    // the cast.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

int IndexOf(const std::vector<std::string> &list, std::string_view text)
{
    const auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : int(it - list.begin());
}

// Where Ethernet modules' firmware is downloaded from: a setting, since no
// address is built in; empty when it is not set.
std::string FirmwareSite()
{
    CRegKey key;
    std::string site;
    // A missing key and a missing value end alike, and OnUpdateFirmware then leaves its site line
    // out.
    if (key.Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryText(kFirmwareSiteValue, site) != ERROR_SUCCESS)
        return {};
    return Trimmed(site);
}

// A new resource's name: "VX Res", followed by the counter unless it is 0.
std::string ProposedName()
{
    std::string name = LoadResourceString(IDS_COMM_DEFAULT_NAME);
    if (const int counter = g_defaultNameCounter.load())
        name += std::to_string(counter);
    return name;
}

} // namespace

CCommMgrDialog::CCommMgrDialog(std::string name, SAFEARRAY **record, SAFEARRAY **foundTree, UIServices &ui)
    : CNamedDialogModel(IDD_COMM_RESOURCE, IDC_COMM_NAME, record && *record ? std::move(name) : ProposedName(), ui),
      m_record(record),
      m_foundTree(foundTree), m_advancedText(IDS_COMM_ADVANCED_NARROW)
{
    for (int n = 1; n <= kPortCount; ++n)
        m_ports.push_back("COM" + std::to_string(n));
    m_baudRates.assign(kBaudRates.begin(), kBaudRates.end());

    const CRecordReader stored(IsStoredResource() ? *m_record : nullptr);
    // Without a valid record the members keep their initial values, and so does a single field
    // that the record does not yield.
    if (stored.Valid()) {
        if (const auto timeOut = stored.Integer(kSerialTimeOut))
            m_timeOut = LONG(*timeOut);
        if (auto type = stored.Text(kCommType))
            m_type = std::move(*type);
        // The type has to be read before this test, which decides which of the two record layouts
        // the remaining fields are taken from.
        if (IsEthernet()) {
            // A stored value below the minimum is raised here, as SaveAndValidate would otherwise
            // refuse a number that the user never typed.
            if (const auto connect = stored.Integer(kEthernetReadInterval))
                m_connectTimeOut = std::max(LONG(*connect), kMinConnectTimeOut);
            if (auto host = stored.Text(kEthernetHost))
                m_host = std::move(*host);
        } else {
            if (const auto interval = stored.Integer(kSerialReadInterval))
                m_readInterval = LONG(*interval);
            if (auto port = stored.Text(kSerialPort))
                m_port = std::move(*port);
            if (auto baud = stored.Text(kSerialBaudRate))
                m_baud = std::move(*baud);
        }
    }
    m_timeOutText = std::to_string(m_timeOut);
    m_readIntervalText = std::to_string(m_readInterval);
    m_connectTimeOutText = std::to_string(m_connectTimeOut);
    // Kept for OnTypeChange, which has to know whether a stored resource still bears the name and
    // type it was opened with.
    m_nameAsOpened = Name();
    m_typeAsOpened = m_type;
}

// The found-tree array is the caller's once handed out; one the dialog still
// holds is its own.
CCommMgrDialog::~CCommMgrDialog()
{
    if (m_foundArray && !(m_foundTree && *m_foundTree == m_foundArray))
        (void)SafeArrayDestroy(m_foundArray);
}

int CCommMgrDialog::DefaultNameCounter() { return g_defaultNameCounter.load(); }

std::string CCommMgrDialog::ConfiguratorLibrary()
{
    ConfiguratorPath &state = Configurator();
    std::lock_guard hold(state.lock);
    // The copy is made while the lock is held, so a concurrent SetConfiguratorLibrary cannot
    // change the string under the reader.
    return state.path;
}

void CCommMgrDialog::SetConfiguratorLibrary(std::string path)
{
    ConfiguratorPath &state = Configurator();
    std::lock_guard hold(state.lock);
    state.path = std::move(path);
}

void CCommMgrDialog::SetLayout(int dialogRight, int groupRight, int readIntervalLeft)
{
    // The narrow dialog ends midway between the group and the read interval field. With the
    // group's right edge at 200, the field's left at 240 and the dialog's right at 400, the middle
    // is 220 and the narrowing 180.
    const int middle = groupRight + (readIntervalLeft - groupRight) / 2;
    m_narrowing = dialogRight - middle;
}

void CCommMgrDialog::OnInitDialog()
{
    m_hostAccepted = false;
    m_wide = false;
    m_advancedText = IDS_COMM_ADVANCED_NARROW;
    // A stored port or baud rate the lists lack is added, so that it stays
    // selected and OK stores it again.
    if (IndexOf(m_ports, m_port) < 0)
        m_ports.push_back(m_port);
    if (BaudIndex() < 0)
        m_baudRates.push_back(m_baud);
    // This has to follow the addition above, which gives a rate missing from the list its index.
    SwitchesFromIndex(BaudIndex());
    // Keeps the first OnTypeChange from replacing the record's time-outs with the type's defaults.
    m_firstType = true;
    OnTypeChange(m_type);
}

void CCommMgrDialog::SwitchesFromIndex(int index)
{
    // The index in binary, highest bit first: 5 sets on, off, on. OnSwitchClick's sum is the
    // reverse of this.
    m_dips = {(index & 4) != 0, (index & 2) != 0, (index & 1) != 0};
}

void CCommMgrDialog::ResetFindDevicesForStored()
{
    // A search on a registered resource runs with the settings the server
    // holds, not with the ones edited here.
    if (IsStoredResource())
        m_findDevicesEnabled = false;
}

void CCommMgrDialog::SelectBaud(int index)
{
    // An index outside the list leaves the rate as it was.
    if (index >= 0 && size_t(index) < m_baudRates.size())
        m_baud = m_baudRates[size_t(index)];
}

bool CCommMgrDialog::SetField(UINT controlId, std::string_view text)
{
    switch (controlId) {
    case IDC_COMM_TIMEOUT:
    case IDC_COMM_READ_INTERVAL:
    case IDC_COMM_CONNECT_TIMEOUT:
        // The bounds are not tested here; a number outside them is taken now and refused by
        // SaveAndValidate.
        if (!AllDigits(text))
            return false;
        (controlId == IDC_COMM_TIMEOUT            ? m_timeOutText
         : controlId == IDC_COMM_READ_INTERVAL ? m_readIntervalText
                                                  : m_connectTimeOutText) = text;
        return true;
    case IDC_COMM_HOST:
        m_host = text;
        return true;
    case IDC_COMM_TYPE:
        if (std::find(kTypes.begin(), kTypes.end(), text) == kTypes.end())
            return false;
        // True says that the type is a known one; OnTypeChange may still go back to the type as
        // opened.
        OnTypeChange(text);
        return true;
    case IDC_COMM_PORT:
        if (IndexOf(m_ports, text) < 0)
            return false;
        OnPortChange(text);
        return true;
    case IDC_COMM_BAUD: {
        const int index = IndexOf(m_baudRates, text);
        if (index < 0)
            return false;
        // As a user choosing it in the list.
        OnBaudSetFocus();
        // Needs the focus set above, since OnBaudChange moves the switches only while the list has
        // it.
        OnBaudChange(index);
        OnBaudKillFocus();
        return true;
    }
    default:
        return CNamedDialogModel::SetField(controlId, text);
    }
}

void CCommMgrDialog::OnPortChange(std::string_view port) { m_port = port; }

void CCommMgrDialog::OnTypeChange(std::string_view type)
{
    m_type = type;
    // A stored resource can change its type only under a new name. Otherwise the old type returns,
    // and the time-outs and the Advanced button stay untouched.
    if (IsStoredResource() && m_type != m_typeAsOpened && Name() == m_nameAsOpened) {
        UI().ShowMessage(LoadText(IDS_COMM_TYPE_MISMATCH), LoadText(IDS_CAPTION_WARNING), MessageIcon::Information);
        m_type = m_typeAsOpened;
        return;
    }
    // Later choices bring the new type's default times and overwrite what was typed; the connect
    // time-out changes only for Ethernet.
    if (!m_firstType) {
        if (IsEthernet()) {
            m_timeOutText = "2000";
            m_connectTimeOutText = "5000";
        } else {
            m_timeOutText = "100";
        }
    }
    m_firstType = false;
    if (IsEthernet()) {
        // The dialog has to be narrowed before the button is disabled, because the user could not
        // do it afterwards.
        if (m_advancedText == IDS_COMM_ADVANCED_WIDE) {
            m_wide = false;
            m_advancedText = IDS_COMM_ADVANCED_NARROW;
        }
        m_advancedEnabled = false;
    } else {
        m_advancedEnabled = true;
    }
}

void CCommMgrDialog::OnAdvanced()
{
    // The button's text doubles as the state, so it and m_wide must change together, here and in
    // OnTypeChange.
    if (m_advancedText != IDS_COMM_ADVANCED_NARROW) {
        m_advancedText = IDS_COMM_ADVANCED_NARROW;
        m_wide = false;
    } else {
        m_advancedText = IDS_COMM_ADVANCED_WIDE;
        m_wide = true;
    }
}

void CCommMgrDialog::OnBaudChange(int index)
{
    if (index < 0 || size_t(index) >= m_baudRates.size())
        return;
    SelectBaud(index);
    // Without the focus the change did not come from the user's choice in the list, so the
    // switches and Find Devices stay as they are.
    if (!m_baudFocus)
        return;
    SwitchesFromIndex(index);
    ResetFindDevicesForStored();
}

void CCommMgrDialog::OnSwitchClick(UINT control)
{
    // The subtraction below relies on the three switch ids being consecutive; another id would
    // index outside m_dips.
    if (control < IDC_COMM_SWITCH_DIP6 || control > IDC_COMM_SWITCH_DIP8)
        return;
    bool &dip = m_dips[control - IDC_COMM_SWITCH_DIP6];
    dip = !dip;
    // On, off, on gives 4 + 0 + 1, the rate at index 5.
    SelectBaud(4 * m_dips[0] + 2 * m_dips[1] + m_dips[2]);
    ResetFindDevicesForStored();
}

bool CCommMgrDialog::RangeFailure(UINT control, LONG low, LONG high)
{
    UI().ShowMessage(FormatMessageText(LoadText(IDS_COMM_RANGE), {std::to_string(low), std::to_string(high)}),
                     LoadText(IDS_CAPTION_WARNING), MessageIcon::Exclamation);
    // Sends the user back to the refused field; the constant false lets SaveAndValidate report and
    // return in one statement.
    m_focusRequest = control;
    return false;
}

bool CCommMgrDialog::SaveAndValidate()
{
    // In the order of the controls; the read interval has no bounds of its
    // own but must fit its 32 bits.
    const auto timeOut = DigitsValue(m_timeOutText);
    if (!timeOut || *timeOut < kMinTimeOut || *timeOut > kMaxTimeOut)
        return RangeFailure(IDC_COMM_TIMEOUT, kMinTimeOut, kMaxTimeOut);
    const auto interval = DigitsValue(m_readIntervalText);
    if (!interval)
        return RangeFailure(IDC_COMM_READ_INTERVAL, 0, kMaxDigitsValue);
    const auto connect = DigitsValue(m_connectTimeOutText);
    if (!connect || *connect < kMinConnectTimeOut || *connect > kMaxConnectTimeOut)
        return RangeFailure(IDC_COMM_CONNECT_TIMEOUT, kMinConnectTimeOut, kMaxConnectTimeOut);
    // Assigned only after all three have passed, so a refusal leaves the earlier numbers whole.
    m_timeOut = *timeOut;
    m_readInterval = *interval;
    m_connectTimeOut = *connect;
    return true;
}

bool CCommMgrDialog::CheckHost()
{
    if (!IsEthernet())
        return true;
    WaitCursor wait(UI());
    // Does not rely on OnOK having validated before.
    if (!SaveAndValidate())
        return false;
    // Trimmed first: a host of blanks cannot open a session either.
    m_host = Trimmed(m_host);
    if (m_host.empty()) {
        UI().ShowMessage(LoadText(IDS_COMM_NO_HOST), LoadText(IDS_CAPTION_ERROR), MessageIcon::Stop);
        m_focusRequest = IDC_COMM_HOST;
        return false;
    }
    return true;
}

DWORD CCommMgrDialog::BuildCommRecord(SAFEARRAY **pp) const
{
    // The minimum is applied here too, since a caller other than OnOK may not have raised
    // m_timeOut.
    if (IsEthernet())
        return BuildEthernetCommRecord(pp, kCommRecordVersion, std::max(m_timeOut, kMinEthernetTimeOut), m_type,
                                       m_host, m_connectTimeOut);
    return BuildSerialCommRecord(pp, kCommRecordVersion, m_timeOut, m_type, m_readInterval, m_port, m_baud);
}

bool CCommMgrDialog::OnOK()
{
    if (!SaveAndValidate())
        return false;
    if (IsEthernet()) {
        // An accepted host is not checked again; OnInitDialog withdraws the acceptance.
        if (!m_hostAccepted && !CheckHost())
            return false;
        // A time-out that passed the common bounds but is too short for Ethernet is raised rather
        // than refused, and the text follows so that the field shows what is stored.
        m_timeOut = std::max(m_timeOut, kMinEthernetTimeOut);
        m_timeOutText = std::to_string(m_timeOut);
    }
    // A failed build throws before the counter and m_confirmed change, so the dialog does not
    // count as confirmed.
    if (const DWORD status = BuildCommRecord(m_record))
        ThrowStatus(status);
    const std::string &name = Name();
    // Only the part before the first digit is compared, so the default name counts both bare and
    // with a 7 behind it. Without a digit, npos makes substr take the whole name.
    const size_t digit = name.find_first_of("0123456789");
    if (name.substr(0, digit) == LoadText(IDS_COMM_DEFAULT_NAME))
        ++g_defaultNameCounter;
    m_confirmed = true;
    return true;
}

void CCommMgrDialog::OnCancel() {}

void CCommMgrDialog::OnUpdateFirmware()
{
    std::string text = LoadText(IDS_COMM_UPDATE_FIRMWARE);
    if (const std::string site = FirmwareSite(); !site.empty())
        text += "\n\n" + FormatMessageText(LoadText(IDS_COMM_FIRMWARE_SITE), {site});
    UI().ShowMessage(text, LoadText(IDS_CAPTION_STATUS), MessageIcon::Information);
}

} // namespace vx::ui
