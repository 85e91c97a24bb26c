/*
 * Holds the state and behaviour of the device dialog apart from any window: controls are entries
 * in a map, and user actions arrive through SetText, Select, Check, Click and the focus calls.
 * UpdateData copies between those controls and the members, and the change handlers keep dependent
 * fields in step. The type id and channel type list together form the key of the held module in
 * g_ModuleMap, which decides the visible controls, the address rules and the smallest delay. OnOK
 * validates, replaces the caller's record with a fresh one and then sends the settings to the
 * module through a configurator.
 */
#include "dialogmodels/device_dialog.h"

#include <algorithm>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "configurators/configurator.h"
#include "core/commmgr.h"
#include "core/commrs232.h"
#include "core/device.h"
#include "core/product_hooks.h"
#include "core/registries.h"
#include "core/status.h"
#include "dialogmodels/config_dialogs.h"
#include "mis/cis.h"
#include "mis/mapkey.h"
#include "mis/settings_attrib.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "strings/status_codes.h"
#include "strings/string_ids.h"
#include "ui/edit_numbers.h"
#include "ui/status_text.h"
#include "ui/temp_objects.h"

namespace vx::ui {
namespace {

constexpr char kSerialCommType[] = "RS232/485";
// Delay used when a record has none, and when a list is switched on while its delay is 0.
constexpr LONG kEnabledDelayMs = 5000;
// The two lower limits for a non-zero delay; ShowModuleControls picks the one that applies and
// stores it in m_minimumDelay.
constexpr LONG kNetworkMinimumDelayMs = 200;
constexpr LONG kOtherMinimumDelayMs = 1000;
constexpr LONG kFirmwareTimeOutMs = 100;
constexpr char kUnreadable[] = "????";

// Module type ids that take address 0 only, no power-up watchdog and no switches.
bool IsFixedAddressType(DWORD typeId) { return typeId == 6 || typeId == 7; }

std::array<WORD, 16> TypeWords(std::string_view list)
{
    std::array<WORD, 16> words{};
    ParseTypeList(list, words);
    return words;
}

// Compares the parsed words rather than the texts, so two spellings of the same sixteen types
// count as equal.
bool SameTypeList(std::string_view a, std::string_view b) { return TypeWords(a) == TypeWords(b); }

// The bitmaps of a switch.
int SwitchBitmap(bool on, UINT off, UINT onBitmap) { return int(on ? onBitmap : off); }

// Runs a configurator operation on the record a RecordPtr owns; the
// operation may replace the array.
template <class Operation> DWORD OnRecord(RecordPtr &record, Operation &&operation)
{
    // The pointer is handed out raw and taken back afterwards, so the RecordPtr ends up owning
    // whichever array the operation left in it.
    SAFEARRAY *raw = record.release();
    const DWORD status = operation(&raw);
    record.reset(raw);
    return status;
}

} // namespace

// The caller's record pointer itself must exist, while a null record behind it means a new device.
// The address of that pointer is kept, so it has to outlive the dialog: WriteRecord stores the new
// record through it.
CDeviceDialog::CDeviceDialog(std::string configuratorName, SAFEARRAY *commRecord, std::string deviceName,
                             SAFEARRAY **deviceRecord, SAFEARRAY **itemTree, UIServices &ui)
    : CNamedDialogModel(IDD_DEVICE, IDC_DEVICE_NAME, std::move(deviceName), ui),
      m_configuratorName(std::move(configuratorName)), m_commRecord(commRecord), m_deviceRecord(deviceRecord),
      m_itemTree(itemTree)
{
    if (!deviceRecord)
        ThrowStatus(HS_GENERAL_ERROR);
    AddControls();
    SAFEARRAY *record = *deviceRecord;
    if (!record) {
        // The base class version is called by name because the override would also run the name
        // change handling, which belongs to typed input.
        CNamedDialogModel::SetName(LoadText(IDS_NEW_DEVICE));
        m_typeName = LoadText(IDS_NEW_TYPE);
        m_commResourceName = m_configuratorName;
    } else {
        const CRecordReader r(record);
        m_recordVersion = SHORT(r.Integer(kDeviceVersion).value_or(1));
        m_canAddItems = SHORT(r.Integer(kDeviceCanAddIOPoints).value_or(0));
        m_adviseRate = r.Real(kDeviceAdviseRate).value_or(100.0);
        m_retryCount = LONG(r.Integer(kDeviceRetryCount).value_or(1));
        m_address = r.Text(kDeviceAddress).value_or("0");
        m_typeName = r.Text(kDeviceType).value_or("");
        m_commResourceName = r.Text(kDeviceCommResource).value_or(m_configuratorName);
        // Fields read with FromEnd are located from the tail of the array, the others from its
        // start. Each has a fallback, so a record lacking a field still opens.
        m_watchdogMode = LONG(r.IntegerFromEnd(kDeviceWatchdogMode).value_or(0));
        m_watchdogDelay = LONG(r.IntegerFromEnd(kDeviceWatchdogDelay).value_or(kEnabledDelayMs));
        m_powerupDelay = LONG(r.IntegerFromEnd(kDevicePowerupWatchdogDelay).value_or(kEnabledDelayMs));
        // The record holds no separate switch for the power-up watchdog; a delay of 0 means off.
        m_powerupOn = m_powerupDelay != 0 ? 1 : 0;
        // The sense is inverted: a stored 0 means the factory box is checked. WriteRecord and
        // BuildTemporaryRecord invert it again when they build a record.
        m_factory = r.IntegerFromEnd(kDeviceStartupConfig).value_or(0) == 0 ? 1 : 0;
        m_moduleTypeId = DWORD(r.IntegerFromEnd(kDeviceModuleTypeId).value_or(0xFFFF));
        m_channelTypeList = r.TextFromEnd(kDeviceChannelTypeList).value_or("");
        m_configurationTable = r.TextFromEnd(kDeviceConfigurationTable).value_or("");
        m_watchdogSettings = r.TextFromEnd(kDeviceWatchdogSettings).value_or("");
        m_powerupSettings = r.TextFromEnd(kDevicePowerupSettings).value_or("");
        m_deadbandSettings = r.TextFromEnd(kDeviceDeadbandConfiguration).value_or("");
    }
    // The stored values stay as the record had them, for a user who returns to the original type.
    // The last values name the type that m_configurationTable belongs to, and ResolveModule moves
    // them along.
    m_storedTypeId = m_lastTypeId = m_moduleTypeId;
    m_storedChannelTypeList = m_lastChannelTypeList = m_channelTypeList;
    m_storedConfigurationTable = m_configurationTable;

    const CRecordReader comm(commRecord);
    m_commType = comm.Text(kCommType).value_or("");
    // The baud rate may be held as text or as an integer, so the text form is tried first and the
    // integer is the fallback. It is needed only for drawing the baud switches.
    if (m_commType == kSerialCommType) {
        if (const auto baud = comm.Text(kSerialBaudRate))
            m_baudRate = LONG(DecimalValue(*baud));
        else
            m_baudRate = LONG(comm.Integer(kSerialBaudRate).value_or(0));
    }
}

CDeviceDialog::~CDeviceDialog() = default;

void CDeviceDialog::AddControls()
{
    // Naming a key in the map is enough to create its control with default state. SetField refuses
    // an id that is not in the map, so a new control has to be added here.
    for (const UINT id :
         {IDC_DEV_NAME, IDC_DEV_COMM, IDC_DEV_ADDRESS, IDC_DEV_RETRY, IDC_DEV_TYPE, IDC_DEV_WATCHDOG_DELAY,
          IDC_DEV_RESET, IDC_DEV_SNAPSHOT, IDC_DEV_WATCHDOG_MODE, IDC_DEV_POWERUP_MODE, IDC_DEV_CHANNELS,
          IDC_DEV_FACTORY, IDC_DEV_POWERUP_DELAY, IDC_DEV_NETWORK_MODULE, IDC_DEV_OK, IDC_DEV_CANCEL,
          IDC_DEV_FIRMWARE, IDC_DEV_HIDDEN_EDIT, IDC_DEV_PERFORMANCE, IDC_DEV_SWITCH_GROUP, IDC_DEV_FACTORY_NOTE,
          IDC_DEV_POWERUP_MODE_LABEL, IDC_DEV_POWERUP_DELAY_LABEL, IDC_DEV_POWERUP_DELAY_UNIT,
          IDC_DEV_WATCHDOG_DELAY_LABEL, IDC_DEV_NETWORK_MODULE_LABEL})
        m_controls[id];
    // For the switch pictures the selection holds a bitmap id, not a list index.
    for (UINT i = 0; i < 5; ++i)
        m_controls[IDC_DEV_ADDRESS_SWITCH1 + i].selection = int(IDB_ADDRESS_SWITCH_OFF);
    for (UINT i = 0; i < 3; ++i)
        m_controls[IDC_DEV_BAUD_SWITCH6 + i].selection = int(IDB_BAUD_SWITCH_OFF);
    for (UINT i = 0; i < 8; ++i)
        m_controls[IDC_DEV_SWITCH_LABEL1 + i].text = std::to_string(i + 1);
    // The slot lists start hidden; ShowModuleControls shows them for dual-point bases alone.
    for (const UINT slot : kDualPointSlotLists)
        m_controls[slot].visible = false;

    Ctl(IDC_DEV_RETRY).entries = {"0", "1", "2", "3"};
    Ctl(IDC_DEV_POWERUP_MODE).entries = {LoadText(IDS_WATCHDOG_DISABLE), LoadText(IDS_WATCHDOG_ENABLE)};
    // Read by nothing, and never shown.
    ControlState &performance = Ctl(IDC_DEV_PERFORMANCE);
    performance.entries = {"Faster response time, more network traffic", "Slower response time, less network traffic"};
    performance.visible = false;
    Show(IDC_DEV_HIDDEN_EDIT, false);
    Show(IDC_DEV_FIRMWARE, false);
}

bool CDeviceDialog::IsSerialResource() const
{
    // A registered resource is judged by the class of its manager, and the type text of the
    // communication record counts only when the name is not registered.
    if (const std::shared_ptr<CCommMgr> mgr = CommRegistry().Lookup(m_configuratorName))
        return dynamic_cast<const CCommRS232Mgr *>(mgr.get()) != nullptr;
    return m_commType == kSerialCommType;
}

ModulePtr CDeviceDialog::HeldModule() const
{
    // Gives null when the map has no module for this pair of type id and slot list, which callers
    // have to test.
    return g_ModuleMap.Lookup(CMisMapKey(m_moduleTypeId, m_channelTypeList));
}

bool CDeviceDialog::IsNetworkModule() const
{
    const ModulePtr module = HeldModule();
    return module && module->IsNetworkModule();
}

long CDeviceDialog::AddressValue() const { return DecimalValue(m_address); }

Button CDeviceDialog::Message(UINT textId, UINT captionId, MessageIcon icon, MessageButtons buttons)
{
    return UI().ShowMessage(LoadText(textId), LoadText(captionId), icon, buttons);
}

void CDeviceDialog::WarnStatus(DWORD status, UINT captionId, MessageIcon icon)
{
    std::string text = StatusText(status);
    // A status without a text of its own still gets a message, the one for a device that does not
    // respond.
    if (text.empty())
        text = LoadText(IDS_DEVICE_NOT_RESPONDING);
    UI().ShowMessage(text, LoadText(captionId), icon);
}

// ---- data exchange

std::optional<LONG> CDeviceDialog::TypedDelay(UINT id) const
{
    const std::string &text = Control(id).text;
    // A cleared edit counts as 0, meaning disabled, while an empty optional means that the digits
    // give no usable number.
    if (text.empty())
        return 0;
    return DigitsValue(text);
}

void CDeviceDialog::SetDelayText(UINT id, LONG delay) { Ctl(id).text = std::to_string(delay); }

// With false the members fill the controls; with true the controls fill the members, and the
// result is false if a delay is refused. By then the address, type, modes and factory flag have
// already been taken over; only the delays are held back.
bool CDeviceDialog::UpdateData(bool saveAndValidate)
{
    ControlState &type = Ctl(IDC_DEV_TYPE);
    ControlState &watchdog = Ctl(IDC_DEV_WATCHDOG_MODE);
    ControlState &powerup = Ctl(IDC_DEV_POWERUP_MODE);
    if (!saveAndValidate) {
        Ctl(IDC_DEV_NAME).text = Name();
        Ctl(IDC_DEV_ADDRESS).text = m_address;
        Ctl(IDC_DEV_COMM).text = m_commResourceName;
        const auto it = std::find(type.entries.begin(), type.entries.end(), m_typeName);
        // A name that is not in the list selects nothing, and the later read back then leaves
        // m_typeName alone.
        type.selection = it == type.entries.end() ? -1 : int(it - type.entries.begin());
        SetDelayText(IDC_DEV_WATCHDOG_DELAY, m_watchdogDelay);
        SetDelayText(IDC_DEV_POWERUP_DELAY, m_powerupDelay);
        watchdog.selection = m_watchdogMode;
        powerup.selection = m_powerupOn;
        Ctl(IDC_DEV_FACTORY).selection = m_factory ? 1 : 0;
        return true;
    }
    m_address = Control(IDC_DEV_ADDRESS).text;
    if (type.selection >= 0 && size_t(type.selection) < type.entries.size())
        m_typeName = type.entries[size_t(type.selection)];
    m_commResourceName = Control(IDC_DEV_COMM).text;
    // A list that has no entries yet leaves its index as held.
    if (!watchdog.entries.empty())
        m_watchdogMode = watchdog.selection;
    if (!powerup.entries.empty())
        m_powerupOn = powerup.selection;
    m_factory = Control(IDC_DEV_FACTORY).selection != 0 ? 1 : 0;
    // A delay that 32 bits cannot hold is refused, never wrapped; the held
    // delays stay.
    const std::optional<LONG> watchdogDelay = TypedDelay(IDC_DEV_WATCHDOG_DELAY);
    const std::optional<LONG> powerupDelay = TypedDelay(IDC_DEV_POWERUP_DELAY);
    // Both delays are parsed before either is stored, so one bad number leaves the pair as it was.
    if (!watchdogDelay || !powerupDelay) {
        Message(IDS_DELAY_OUT_OF_RANGE, IDS_CAPTION_WARNING, MessageIcon::Exclamation);
        return false;
    }
    m_watchdogDelay = *watchdogDelay;
    m_powerupDelay = *powerupDelay;
    return true;
}

// ---- what the window reports

void CDeviceDialog::SetText(UINT id, std::string_view text)
{
    ControlState &control = Ctl(id);
    // A limit of 0 means unlimited. The address has a limit of 3 once the dialog is initialised,
    // so "1234" is kept as "123".
    control.text = control.limit ? std::string(text.substr(0, control.limit)) : std::string(text);
    switch (id) {
    case IDC_DEV_NAME:
        // Takes the text as given; NameTyped then writes the name actually held back into the
        // control.
        SetName(text);
        break;
    case IDC_DEV_ADDRESS:
        OnAddressChange();
        break;
    case IDC_DEV_WATCHDOG_DELAY:
        OnWatchdogDelayChange();
        break;
    case IDC_DEV_POWERUP_DELAY:
        OnPowerupDelayChange();
        break;
    default:
        break;
    }
}

void CDeviceDialog::Select(UINT id, int index)
{
    ControlState &control = Ctl(id);
    // An index outside the list becomes -1, no selection, and the handlers below still run and
    // must cope with it.
    control.selection = index >= 0 && size_t(index) < control.entries.size() ? index : -1;
    switch (id) {
    case IDC_DEV_TYPE:
        OnTypeChange();
        break;
    case IDC_DEV_WATCHDOG_MODE:
        OnWatchdogModeChange();
        break;
    case IDC_DEV_POWERUP_MODE:
        OnPowerupModeChange();
        break;
    case IDC_DEV_RETRY:
        OnRetryChange();
        break;
    default:
        break;
    }
}

void CDeviceDialog::Check(UINT id, bool checked) { Ctl(id).selection = checked ? 1 : 0; }

void CDeviceDialog::Click(UINT id)
{
    // The five address switches have consecutive ids, so the distance from the first one is the
    // switch number, 0 to 4.
    if (id >= IDC_DEV_ADDRESS_SWITCH1 && id < IDC_DEV_ADDRESS_SWITCH1 + 5) {
        OnAddressSwitch(int(id - IDC_DEV_ADDRESS_SWITCH1));
        return;
    }
    switch (id) {
    case IDC_DEV_RESET:
        OnReset();
        break;
    case IDC_DEV_SNAPSHOT:
        OnSnapshot();
        break;
    case IDC_DEV_CHANNELS:
        OnChannelConfiguration();
        break;
    default:
        break;
    }
}

void CDeviceDialog::FocusIn(UINT id)
{
    if (id == IDC_DEV_ADDRESS)
        OnAddressSetFocus();
}

void CDeviceDialog::FocusOut(UINT id)
{
    switch (id) {
    case IDC_DEV_ADDRESS:
        OnAddressKillFocus();
        break;
    case IDC_DEV_WATCHDOG_DELAY:
        OnWatchdogDelayKillFocus();
        break;
    case IDC_DEV_POWERUP_DELAY:
        OnPowerupDelayKillFocus();
        break;
    default:
        break;
    }
}

// Sets a control by its text, going through the same handlers as a user's input. The result is
// false for an unknown control, a refused name or a text that is not among a list's entries.
bool CDeviceDialog::SetField(UINT controlId, std::string_view text)
{
    if (controlId == NameControl())
        return SetName(text);
    const auto it = m_controls.find(controlId);
    if (it == m_controls.end())
        return false;
    ControlState &control = it->second;
    if (controlId == IDC_DEV_FACTORY) {
        Check(controlId, text == "1");
        return true;
    }
    // The type and watchdog lists are named here so that they are treated as lists even while
    // empty; otherwise free text would be stored in them.
    if (!control.entries.empty() || controlId == IDC_DEV_TYPE || controlId == IDC_DEV_WATCHDOG_MODE) {
        const auto entry = std::find(control.entries.begin(), control.entries.end(), text);
        if (entry == control.entries.end())
            return false;
        Select(controlId, int(entry - control.entries.begin()));
        return true;
    }
    // The focus calls around the text matter, as leaving the field is what corrects the value. For
    // an I/O module on a serial resource, the address "20" becomes 21 when the focus goes.
    FocusIn(controlId);
    SetText(controlId, text);
    FocusOut(controlId);
    return true;
}

bool CDeviceDialog::NameTyped(bool accepted)
{
    // Done for a refused name too, so the edit falls back to the name still held.
    Ctl(IDC_DEV_NAME).text = Name();
    if (accepted)
        OnNameChange();
    return accepted;
}

bool CDeviceDialog::SetName(std::string_view latin1) { return NameTyped(CNamedDialogModel::SetName(latin1)); }

bool CDeviceDialog::SetName(std::u16string_view typed) { return NameTyped(CNamedDialogModel::SetName(typed)); }

// ---- opening and the type

void CDeviceDialog::FillTypeList()
{
    ControlState &list = Ctl(IDC_DEV_TYPE);
    list.entries.clear();
    std::string selected;
    for (const auto &[key, module] : g_ModuleMap.Entries()) {
        const std::string &name = module->GetName();
        const bool listed = std::find(list.entries.begin(), list.entries.end(), name) != list.entries.end();
        // A dual-point base can be in the map several times under one name, once for each slot
        // list, and is offered once. Other modules are added without this check.
        if (!(listed && IsDualPointModule(module->GetTypeId())))
            list.entries.push_back(name);
        // The first module with the held type id supplies the name, which is looked up again after
        // sorting because the positions change.
        if (selected.empty() && module->GetTypeId() == m_moduleTypeId)
            selected = name;
    }
    std::sort(list.entries.begin(), list.entries.end());
    const auto it = std::find(list.entries.begin(), list.entries.end(), selected);
    // Falls back to the first entry when the held type is not in the map, and to -1 when there are
    // no types at all.
    list.selection = list.entries.empty() ? -1 : it == list.entries.end() ? 0 : int(it - list.entries.begin());
    if (list.selection >= 0)
        m_typeName = list.entries[size_t(list.selection)];
}

// The order matters: the type list must be filled before UpdateData(false) can find the type name
// in it, and the controls must be filled before OnTypeChange, which begins by reading them back
// into the members.
void CDeviceDialog::OnInitDialog()
{
    FillTypeList();
    Ctl(IDC_DEV_ADDRESS).limit = 3;
    // The entries are "0" to "3", so the count is its own index; a count outside that range
    // selects nothing and stays as held.
    Ctl(IDC_DEV_RETRY).selection = m_retryCount >= 0 && m_retryCount <= 3 ? int(m_retryCount) : -1;
    UpdateData(false);
    OnTypeChange();

    // OnTypeChange returns early when it finds no module, so the address and the visible controls
    // are settled here for the held one in any case.
    const ModulePtr module = HeldModule();
    const bool network = module && module->IsNetworkModule();
    // The address is corrected without a message at this point, as the result is ignored; OnOK is
    // where a correction is announced.
    CheckAddress(AddressValue(), network);
    ShowModuleControls(network, m_hasOutputs);
    if (network)
        DrawBaudSwitches();
    else
        ShowNetworkModuleName(m_address);
    OnWatchdogModeChange();
    OnPowerupModeChange();
}

// Makes the module named in the type list the held one and adapts the dialog to it. An ordinary
// module is found by name alone; for a dual-point base the slot list must be chosen as well.
void CDeviceDialog::OnTypeChange()
{
    UpdateData(true);
    const std::string name = m_typeName;

    // The module of the name, in the order of the map.
    ModulePtr taken;
    std::optional<DWORD> dualPointId;
    for (const auto &[key, module] : g_ModuleMap.Entries()) {
        if (module->GetName() != name)
            continue;
        const DWORD id = module->GetTypeId();
        if (!IsDualPointModule(id)) {
            taken = module;
            break;
        }
        // While a dual-point type is held, its present slots are looked for first, so calling this
        // again for the same type does not lose them.
        if (IsDualPointModule(m_moduleTypeId)) {
            if (key == CMisMapKey(m_moduleTypeId, m_channelTypeList)) {
                taken = module;
                break;
            }
        } else if (id == m_storedTypeId) {
            // Coming back to the record's own type from an ordinary one brings back the slots the
            // record was opened with.
            if (key == CMisMapKey(m_storedTypeId, m_storedChannelTypeList)) {
                taken = module;
                break;
            }
        } else {
            // Another dual-point base has no slots of its own yet, so the search stops and the
            // default list is used.
            dualPointId = id;
            break;
        }
        // A base of this name whose stored or held slots are not in the
        // map still gets its default slots below.
        if (!dualPointId)
            dualPointId = id;
    }
    if (!taken && dualPointId) {
        const CMisMapKey key(*dualPointId, CCis::GetDefaultTypeList());
        taken = g_ModuleMap.Lookup(key);
        // The map may not hold this base with default slots yet; creating it is expected to add
        // it, hence the second lookup.
        if (!taken) {
            if (const DWORD status = CCis::CreateDualPointMis(*dualPointId, CCis::GetDefaultTypeList()))
                ThrowStatus(status);
            taken = g_ModuleMap.Lookup(key);
        }
    }
    if (!taken)
        return;

    // These members come first because ShowModuleControls, CheckAddress and the firmware read
    // below all depend on the new type.
    m_moduleTypeId = taken->GetTypeId();
    m_channelTypeList = taken->GetChannelTypeList();
    m_typeName = taken->GetName();
    const long address = AddressValue();

    const std::vector<WORD> kinds = taken->PointKinds();
    m_hasOutputs = std::any_of(kinds.begin(), kinds.end(), [](WORD kind) { return (kind & 1) != 0; });
    // The old revision belongs to the previous type and must go before a new one is read.
    HideFirmwareLine();

    if (taken->IsNetworkModule()) {
        // Comes before the mode handlers, since it fills the lists whose selection they follow.
        ShowModuleControls(true, m_hasOutputs);
        CheckAddress(address, true);
        DrawBaudSwitches();
        OnWatchdogModeChange();
        OnPowerupModeChange();
        // Nothing read (another type than the stored one) shows no line.
        if (const std::string revision = ReadFirmwareRevisionText(); !revision.empty() && revision != kUnreadable)
            ShowFirmwareLine(LoadText(IDS_FIRMWARE_REV) + " " + revision);
    } else {
        ShowModuleControls(false, m_hasOutputs);
        CheckAddress(address, false);
        ShowNetworkModuleName(m_address);
        FillDualPointLists();
    }
    // Comes after ShowModuleControls, which enables this button by module family only; here a
    // module without channels has it disabled.
    Enable(IDC_DEV_CHANNELS, !taken->Channels().empty());
    Show(IDC_DEV_HIDDEN_EDIT, false);
}

void CDeviceDialog::ShowModuleControls(bool network, bool hasOutputs)
{
    // Types 6 and 7 are network modules without a power-up watchdog or switches. They therefore
    // also get the 1000 ms minimum instead of 200 ms.
    const bool powerupAvailable = network && !IsFixedAddressType(m_moduleTypeId);
    m_minimumDelay = powerupAvailable ? kNetworkMinimumDelayMs : kOtherMinimumDelayMs;

    const bool switches = network && powerupAvailable;
    Show(IDC_DEV_SWITCH_GROUP, switches);
    for (UINT i = 0; i < 5; ++i)
        Show(IDC_DEV_ADDRESS_SWITCH1 + i, switches);
    for (UINT i = 0; i < 3; ++i)
        Show(IDC_DEV_BAUD_SWITCH6 + i, switches);
    for (UINT i = 0; i < 8; ++i)
        Show(IDC_DEV_SWITCH_LABEL1 + i, switches);

    Show(IDC_DEV_NETWORK_MODULE, !network);
    Show(IDC_DEV_NETWORK_MODULE_LABEL, !network);
    Show(IDC_DEV_SNAPSHOT, network);
    Show(IDC_DEV_FACTORY, network);
    Show(IDC_DEV_FACTORY_NOTE, network);
    Enable(IDC_DEV_CHANNELS, !network);
    const bool slots = !network && IsDualPointModule(m_moduleTypeId);
    // The slot lists go with dual-point I/O bases, so switching to another type hides them again.
    for (const UINT slot : kDualPointSlotLists)
        Show(slot, slots);
    FillWatchdogLists(network, hasOutputs, powerupAvailable);
}

void CDeviceDialog::FillWatchdogLists(bool network, bool hasOutputs, bool powerupAvailable)
{
    ControlState &list = Ctl(IDC_DEV_WATCHDOG_MODE);
    list.entries.clear();
    list.enabled = true;
    const auto showDelays = [this](bool watchdog, bool powerup) {
        Show(IDC_DEV_WATCHDOG_DELAY, watchdog);
        Show(IDC_DEV_WATCHDOG_DELAY_LABEL, watchdog);
        for (const UINT id : {IDC_DEV_POWERUP_DELAY, IDC_DEV_POWERUP_MODE, IDC_DEV_POWERUP_MODE_LABEL,
                              IDC_DEV_POWERUP_DELAY_LABEL, IDC_DEV_POWERUP_DELAY_UNIT})
            Show(id, powerup);
    };
    const auto select = [&list](LONG mode) {
        // A mode that the list does not offer selects nothing. Mode 2 for an output module on a
        // non-serial resource gives -1, since that list has only entries 0 and 1.
        list.selection = mode >= 0 && size_t(mode) < list.entries.size() ? int(mode) : -1;
    };
    if (network) {
        showDelays(true, powerupAvailable);
        // The network list has just two entries, so mode 2, enabled on use, is turned into plain
        // enabled before selecting.
        if (m_watchdogMode == 2)
            m_watchdogMode = 1;
        list.entries = {LoadText(IDS_WATCHDOG_DISABLE_FOR_BANK), LoadText(IDS_WATCHDOG_ENABLE_FOR_BANK)};
        select(m_watchdogMode);
    } else if (hasOutputs) {
        showDelays(false, false);
        list.entries = {LoadText(IDS_WATCHDOG_DISABLE), LoadText(IDS_WATCHDOG_ENABLE)};
        // The third choice, index 2, exists only for output modules on a serial resource.
        if (IsSerialResource())
            list.entries.push_back(LoadText(IDS_WATCHDOG_ENABLE_ON_USE));
        select(m_watchdogMode);
    } else {
        showDelays(false, false);
        list.entries = {LoadText(IDS_WATCHDOG_NO_OUTPUTS)};
        // A module without outputs shows one fixed entry. Being index 0, it reads back as a
        // disabled watchdog.
        list.selection = 0;
        list.enabled = false;
    }
}

void CDeviceDialog::FillDualPointLists()
{
    if (!IsDualPointModule(m_moduleTypeId))
        return;
    const std::array<WORD, 16> words = TypeWords(m_channelTypeList);
    for (const UINT slot : kDualPointSlotLists) {
        Ctl(slot).entries.clear();
        Ctl(slot).selection = -1;
    }
    // The channel types are numbered from 1, so the loop runs up to and including the count.
    for (size_t n = 1; n <= CCis::GetCisCount(); ++n) {
        WORD type = 0;
        const std::string name = CCis::GetCisTypeAt(n, type);
        for (size_t k = 0; k < kDualPointSlotLists.size(); ++k) {
            ControlState &list = Ctl(kDualPointSlotLists[k]);
            list.entries.push_back(name);
            // Each slot covers two neighbouring words of the type list, and the first of them
            // selects the entry: slot 3 looks at word 6.
            if (words[2 * k] == type)
                list.selection = int(list.entries.size() - 1);
        }
    }
}

// Fixes the module that OK works with: for a dual-point base the slots are read from the lists and
// the module is created if the map lacks it. It also decides whether the present configuration
// table still fits.
ModulePtr CDeviceDialog::ResolveModule(DWORD &status)
{
    status = 0;
    const bool dualPoint = IsDualPointModule(m_moduleTypeId);
    if (dualPoint) {
        std::array<WORD, 16> words{};
        for (size_t k = 0; k < kDualPointSlotLists.size(); ++k) {
            const ControlState &list = Control(kDualPointSlotLists[k]);
            // Both points of a slot get the same type, so slot 3 fills words 6 and 7.
            words[2 * k] = words[2 * k + 1] = CCis::FindTypeByName(list.SelectedText());
        }
        const std::string result = FormatTypeList(words);
        if (!SameTypeList(result, m_channelTypeList)) {
            // Slots that differ from both the held and the stored ones are reported through
            // status, yet the new list is taken over and its module returned.
            if (!SameTypeList(result, m_storedChannelTypeList))
                status = VX_MODULE_TYPE_MISMATCH;
            // The module must be in the map before the list is adopted, because HeldModule looks
            // it up by the new key.
            if (!g_ModuleMap.Lookup(CMisMapKey(m_moduleTypeId, result)))
                if (const DWORD created = CCis::CreateDualPointMis(m_moduleTypeId, result))
                    ThrowStatus(created);
            m_channelTypeList = result;
        }
    }
    ModulePtr module = HeldModule();
    if (m_moduleTypeId != m_lastTypeId || (dualPoint && !SameTypeList(m_channelTypeList, m_lastChannelTypeList))) {
        // The table belongs to one type and slot list. Only a dual-point base back at its stored
        // slots gets the stored table; any other change empties it, and OnOK then builds the
        // defaults.
        const bool stored = m_moduleTypeId == m_storedTypeId && dualPoint &&
                            SameTypeList(m_channelTypeList, m_storedChannelTypeList);
        m_configurationTable = stored ? m_storedConfigurationTable : std::string();
        m_lastTypeId = m_moduleTypeId;
        m_lastChannelTypeList = m_channelTypeList;
    }
    return module;
}

// ---- the address

bool CDeviceDialog::CheckAddress(long value, bool network)
{
    // Forces the address into the range of the module and tells whether it had to change. Callers
    // must have set m_moduleTypeId first, because types 6 and 7 accept only 0.
    bool changed = false;
    const auto coerce = [&](long to) {
        m_address = std::to_string(to);
        changed = true;
    };
    if (IsFixedAddressType(m_moduleTypeId)) {
        if (value != 0)
            coerce(0);
    } else {
        const bool serial = IsSerialResource();
        // On a serial resource a network module goes up to 240 and an I/O module up to 249;
        // elsewhere the limits are 0 and 9.
        const long highest = network ? (serial ? 240 : 0) : (serial ? 249 : 9);
        if (value < 0)
            coerce(0);
        else if (value > highest)
            coerce(highest);
        else if (network && value % 10 != 0)
            coerce(value - value % 10);
        else if (!network && value % 10 == 0)
            coerce(value + 1);
    }
    // Written even if nothing changed, since the switches are drawn from the control's text and
    // not from m_address.
    Ctl(IDC_DEV_ADDRESS).text = m_address;
    DrawAddressSwitches();
    return changed;
}

void CDeviceDialog::DrawAddressSwitches()
{
    // The switches show the tens of the address as five bits, highest first. Address 170 gives 17,
    // binary 10001, so the first and the last switch are on.
    const long value = DecimalValue(Control(IDC_DEV_ADDRESS).text) / 10;
    for (int i = 0; i < 5; ++i) {
        m_switches[size_t(i)] = ((value >> (4 - i)) & 1) != 0;
        Ctl(IDC_DEV_ADDRESS_SWITCH1 + UINT(i)).selection =
            SwitchBitmap(m_switches[size_t(i)], IDB_ADDRESS_SWITCH_OFF, IDB_ADDRESS_SWITCH_ON);
    }
}

void CDeviceDialog::DrawBaudSwitches()
{
    // The position of a rate in this table is the three-bit switch setting, so the order must not
    // change. 9600 has index 3, binary 011: the first switch is off and the other two are on.
    constexpr LONG kRates[] = {300, 1200, 2400, 9600, 19200, 38400, 57600, 115200};
    const auto it = std::find(std::begin(kRates), std::end(kRates), m_baudRate);
    // An unlisted rate leaves the pictures as they are.
    if (it == std::end(kRates))
        return;
    const int index = int(it - std::begin(kRates));
    for (int i = 0; i < 3; ++i)
        Ctl(IDC_DEV_BAUD_SWITCH6 + UINT(i)).selection =
            SwitchBitmap(((index >> (2 - i)) & 1) != 0, IDB_BAUD_SWITCH_OFF, IDB_BAUD_SWITCH_ON);
}

void CDeviceDialog::OnAddressSwitch(int index)
{
    if (index < 0 || index >= 5)
        return;
    // The inverse of DrawAddressSwitches: the switch is flipped and the five bits are folded back
    // into a number, so 10001 gives 17 and the text "170".
    m_switches[size_t(index)] = !m_switches[size_t(index)];
    long value = 0;
    for (const bool on : m_switches)
        value = value * 2 + (on ? 1 : 0);
    // Only the control changes; m_address follows with the next UpdateData(true). All five
    // switches on give 310, which CheckAddress later brings down to the highest address allowed.
    Ctl(IDC_DEV_ADDRESS).text = std::to_string(value * 10);
    DrawAddressSwitches();
}

void CDeviceDialog::OnAddressSetFocus() { m_addressFocus = true; }

void CDeviceDialog::OnAddressKillFocus()
{
    // The typed text must reach m_address before AddressValue is read, or the old address would be
    // checked.
    UpdateData(true);
    m_addressFocus = false;
    CheckAddress(AddressValue(), IsNetworkModule());
}

void CDeviceDialog::OnAddressChange()
{
    const std::string &text = Control(IDC_DEV_ADDRESS).text;
    const ModulePtr module = HeldModule();
    if (!module)
        return;
    // For an I/O module the address tells which network module it sits under, so that name is
    // refreshed with each change of the text.
    if (module->IsIOModule()) {
        ShowNetworkModuleName(text);
        return;
    }
    // The switches follow the text while the user types in the field; at other times the code that
    // set the address draws them itself.
    if (m_addressFocus)
        DrawAddressSwitches();
    DrawBaudSwitches();
}

void CDeviceDialog::ShowNetworkModuleName(std::string_view addressText)
{
    long base = DecimalValue(addressText);
    // Rounds down to the address of the network module: for an I/O module at 23, the device looked
    // for is the one at 20.
    base -= base % 10;
    std::string shown = LoadText(IDS_NETWORK_MODULE_UNDEFINED);
    if (const std::shared_ptr<CCommMgr> mgr = CommRegistry().Lookup(m_configuratorName)) {
        bool found = false;
        DeviceRegistry().ForEachDeviceOf(mgr.get(), [&](const std::shared_ptr<CDevice> &device) {
            // The first match wins, as found makes the callback skip the remaining devices.
            // Temporary objects are passed over because they are not configured devices.
            if (found || CTempServerObject::IsTemporaryName(device->Name()))
                return;
            // The test for an empty text keeps a device without an address from being taken for
            // the one at 0.
            if (DecimalValue(device->Address()) == base && !device->Address().empty()) {
                shown = device->Name() + " at " + std::to_string(base);
                found = true;
            }
        });
    }
    Ctl(IDC_DEV_NETWORK_MODULE).text = shown;
}

// ---- the delays

void CDeviceDialog::OnWatchdogDelayChange()
{
    const std::optional<LONG> delay = TypedDelay(IDC_DEV_WATCHDOG_DELAY);
    // While the text is not a usable number the held delay and the list stay untouched; UpdateData
    // reports it later.
    if (!delay)
        return;
    m_watchdogDelay = *delay;
    ControlState &list = Ctl(IDC_DEV_WATCHDOG_MODE);
    // A delay of 0 selects "disabled", and a non-zero one moves the list from entry 0 to entry 1.
    // A choice of entry 2 is kept, since it is an enabled mode as well.
    if (*delay == 0 && !list.entries.empty())
        list.selection = 0;
    else if (*delay != 0 && list.selection == 0 && list.entries.size() > 1)
        list.selection = 1;
    if (!list.entries.empty())
        m_watchdogMode = list.selection;
}

void CDeviceDialog::OnPowerupDelayChange()
{
    const std::optional<LONG> delay = TypedDelay(IDC_DEV_POWERUP_DELAY);
    if (!delay)
        return;
    m_powerupDelay = *delay;
    // The power-up list has no third mode, so the delay alone determines its selection.
    m_powerupOn = *delay != 0 ? 1 : 0;
    Ctl(IDC_DEV_POWERUP_MODE).selection = m_powerupOn;
}

// The opposite direction of the delay handlers: the list sets the delay. Choosing entry 0 makes it
// 0, and enabling with a delay of 0 makes it 5000, while an existing delay is kept.
void CDeviceDialog::FollowList(UINT list, UINT edit, LONG &index, LONG &delay)
{
    const int selection = Control(list).selection;
    // With nothing selected the held mode and delay survive, for example a mode that the present
    // list does not offer.
    if (selection < 0)
        return;
    index = selection;
    if (selection == 0)
        delay = 0;
    else if (delay == 0)
        delay = kEnabledDelayMs;
    // Writes the control directly and not through SetText, so the delay's change handler does not
    // run in turn.
    SetDelayText(edit, delay);
}

void CDeviceDialog::RaiseToMinimum(UINT edit, LONG &delay)
{
    // Zero is exempt because it means disabled. With a minimum of 200, a delay of 50 becomes 200
    // and 0 stays 0.
    if (delay > 0 && delay < m_minimumDelay) {
        delay = m_minimumDelay;
        SetDelayText(edit, delay);
    }
}

void CDeviceDialog::OnWatchdogModeChange()
{
    FollowList(IDC_DEV_WATCHDOG_MODE, IDC_DEV_WATCHDOG_DELAY, m_watchdogMode, m_watchdogDelay);
}

void CDeviceDialog::OnPowerupModeChange()
{
    FollowList(IDC_DEV_POWERUP_MODE, IDC_DEV_POWERUP_DELAY, m_powerupOn, m_powerupDelay);
}

void CDeviceDialog::OnWatchdogDelayKillFocus() { RaiseToMinimum(IDC_DEV_WATCHDOG_DELAY, m_watchdogDelay); }

void CDeviceDialog::OnPowerupDelayKillFocus() { RaiseToMinimum(IDC_DEV_POWERUP_DELAY, m_powerupDelay); }

void CDeviceDialog::OnRetryChange()
{
    const int selection = Control(IDC_DEV_RETRY).selection;
    if (selection >= 0)
        m_retryCount = selection;
}

// ---- the firmware line and the configurator

void CDeviceDialog::ShowFirmwareLine(std::string text)
{
    ControlState &line = Ctl(IDC_DEV_FIRMWARE);
    line.text = std::move(text);
    line.visible = true;
}

void CDeviceDialog::HideFirmwareLine() { Show(IDC_DEV_FIRMWARE, false); }

DWORD CDeviceDialog::MakeConfigurator(std::shared_ptr<CVXConfigurator> &out) const
{
    out.reset();
    const DWORD status = CreateConfigurator(m_configuratorName.c_str(), &out);
    // Success without an object is turned into a failure, so a caller that gets 0 may use the
    // pointer without testing it.
    if (status == 0 && !out)
        return HS_GENERAL_ERROR;
    return status;
}

// Builds a record from the present members for one operation, leaving the caller's record alone.
// The returned RecordPtr owns the array.
RecordPtr CDeviceDialog::BuildTemporaryRecord(SHORT version, LONG timeOutMs) const
{
    const ModulePtr module = HeldModule();
    RecordPtr record;
    const DWORD status = BuildDeviceRecord(
        record.put(), version, LONG(m_moduleTypeId), module && module->IsIOModule(), m_adviseRate, timeOutMs,
        SHORT(m_retryCount), SHORT(m_watchdogMode), m_watchdogDelay, m_factory ? 0 : 1, m_powerupDelay, m_address,
        m_typeName, m_commResourceName, m_configurationTable, m_watchdogSettings, m_powerupSettings,
        m_deadbandSettings, m_channelTypeList);
    // A builder status of 1 is replaced by the general error before it is thrown; other codes pass
    // unchanged.
    if (status)
        ThrowStatus(status == 1 ? DWORD(HS_GENERAL_ERROR) : status);
    return record;
}

std::string CDeviceDialog::ReadFirmwareRevisionText()
{
    const ModulePtr module = HeldModule();
    // The module is asked only while the selected type is the one in the record, as the hardware
    // need not match a type just picked.
    if (!module || module->IsIOModule() || m_moduleTypeId != m_storedTypeId)
        return {};
    std::shared_ptr<CVXConfigurator> configurator;
    if (MakeConfigurator(configurator))
        return kUnreadable;
    // The 100 ms time-out keeps the dialog from hanging long on a module that does not answer,
    // since this runs while the type changes.
    RecordPtr record = BuildTemporaryRecord(1, kFirmwareTimeOutMs);
    std::string text;
    if (OnRecord(record, [&](SAFEARRAY **r) { return configurator->ReadFirmwareRevision(r, text); }))
        return kUnreadable;
    return text;
}

// ---- OK and Cancel

void CDeviceDialog::BuildDefaultConfigurationTable(const CModule &module, SAFEARRAY *record)
{
    CVXAttrib attributes;
    for (int point = 0; point < int(module.GetPointCount()); ++point) {
        const CChannel *channel = module.FindChannel(module.GetPointType(point));
        // Points with an unknown channel type are left out of the table.
        if (!channel)
            continue;
        attributes.SetRange(point, channel->GetDefaultRangeId());
        const int count = int(channel->Attributes().size());
        for (int index = 0; index < count; ++index) {
            // The attributes are keyed by id but written by index, so each index is searched for;
            // one that no attribute claims is written as 0.
            unsigned value = 0;
            for (const auto &[id, attribute] : channel->Attributes())
                if (attribute.GetIndex() == index)
                    value = attribute.GetDefault();
            attributes.SetAttribute(point, index, value);
        }
    }
    m_configurationTable = attributes.BuildText();
    if (record) {
        const CRecordReader reader(record);
        // The table's position is counted from the end of the array, so it has to be worked out
        // from the record's element count.
        const HRESULT put = PutStringElement(m_configurationTable, record, reader.Count() - kDeviceConfigurationTable);
        if (put < 0)
            ThrowStatus(HS_GENERAL_ERROR);
    }
}

void CDeviceDialog::WriteRecord(const CModule &module)
{
    // Built fresh: the builder lengthens an array it is given, and a record
    // rebuilt on the same array would grow with every edit.
    RecordPtr fresh;
    // The time-out is 0 here, unlike in the temporary record for the firmware read. If building
    // fails, the throw comes before the caller's record is touched.
    const DWORD status = BuildDeviceRecord(
        fresh.put(), m_recordVersion, LONG(m_moduleTypeId), module.IsIOModule(), m_adviseRate, 0, SHORT(m_retryCount),
        SHORT(m_watchdogMode), m_watchdogDelay, m_factory ? 0 : 1, m_powerupDelay, m_address, m_typeName,
        m_commResourceName, m_configurationTable, m_watchdogSettings, m_powerupSettings, m_deadbandSettings,
        m_channelTypeList);
    if (status)
        ThrowStatus(status == 1 ? DWORD(HS_GENERAL_ERROR) : status);
    m_canAddItems = module.IsIOModule() ? 1 : 0;
    // Takes ownership of the previous array, which is freed when the function ends; by then the
    // caller's pointer already refers to the new one. A null pointer from a new device is fine
    // here.
    RecordPtr old(*m_deviceRecord);
    *m_deviceRecord = fresh.release();
}

// Returns false when a value was refused or corrected, so the user can look at it again, and true
// once the record is written, even if the module could not be reached.
bool CDeviceDialog::OnOK()
{
    WaitCursor wait(UI());
    if (!UpdateData(true))
        return false;
    DWORD resolved = 0;
    // Runs before the address check, because the resolved module decides which address rule
    // applies.
    const ModulePtr module = ResolveModule(resolved);
    if (!module)
        ThrowStatus(HS_GENERAL_ERROR);
    const bool network = module->IsNetworkModule();
    // The corrected address is already in the field, so pressing OK again accepts it.
    if (CheckAddress(AddressValue(), network)) {
        Message(network ? IDS_NETWORK_ADDRESS_COERCED : IDS_DEVICE_ADDRESS_COERCED, IDS_CAPTION_WARNING,
                MessageIcon::Exclamation);
        return false;
    }
    for (const auto &[delay, edit] : {std::pair{&m_watchdogDelay, IDC_DEV_WATCHDOG_DELAY},
                                      std::pair{&m_powerupDelay, IDC_DEV_POWERUP_DELAY}}) {
        // A zero delay passes as disabled. One that is too small is raised to the minimum after
        // the message, so the next OK gets past this check.
        if (*delay != 0 && *delay < m_minimumDelay) {
            UI().ShowMessage(
                FormatMessageText(LoadText(IDS_WATCHDOG_DELAY_TOO_SMALL), {std::to_string(m_minimumDelay)}),
                LoadText(IDS_CAPTION_WARNING), MessageIcon::Exclamation);
            *delay = m_minimumDelay;
            SetDelayText(edit, *delay);
            return false;
        }
    }

    // Configurator failures do not keep the dialog open; the first one is
    // shown once the record is written.
    DWORD failure = 0;
    // Remembers the first non-zero status and hands each one back, so a call can be wrapped and
    // tested in one expression.
    const auto note = [&failure](DWORD status) {
        if (!failure)
            failure = status;
        return status;
    };
    std::shared_ptr<CVXConfigurator> configurator;
    note(MakeConfigurator(configurator));
    // Comes before the configurator calls, which work on the record in the caller's pointer and
    // may replace it.
    WriteRecord(*module);
    SAFEARRAY **record = m_deviceRecord;
    // A network module that does not take its own settings gets nothing else.
    bool writeRest = true;
    // The second call runs only if the first succeeded, and writeRest is true only if both did.
    if (configurator && network)
        writeRest = !note(configurator->SetFactoryFlag(m_factory, record)) &&
                    !note(configurator->SetPowerupWatchdogDelay(DWORD(m_powerupDelay), record));
    if (writeRest) {
        // An empty table means a new device or a changed type. The defaults go into the member and
        // into the record just written, so that Persist finds them there.
        if (m_configurationTable.empty())
            BuildDefaultConfigurationTable(*module, *record);
        if (configurator) {
            // Mode 2 is left out, so no watchdog delay is sent for it. Modules that are neither
            // network modules nor have outputs are skipped too.
            if ((m_watchdogMode == 0 || m_watchdogMode == 1) && (m_hasOutputs || network)) {
                note(configurator->SetWatchdogDelay(DWORD(m_watchdogDelay), record));
                // Only an I/O module with outputs gets this additional setting.
                if (m_hasOutputs && !network)
                    note(configurator->SetModuleWatchdog(DWORD(m_watchdogDelay), record));
            }
            // Comes last, after the settings it follows, and runs even if one of the watchdog
            // calls failed.
            note(configurator->Persist(record));
        }
    }
    if (failure)
        WarnStatus(failure, IDS_CAPTION_WARNING, MessageIcon::Exclamation);
    return true;
}

// The field edits stay in the members and controls until OnOK writes the record, so there is
// nothing to undo.
void CDeviceDialog::OnCancel() {}

} // namespace vx::ui
