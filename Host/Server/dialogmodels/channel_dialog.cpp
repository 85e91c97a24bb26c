/*
 * Holds the dialog's state without a window: it reads the device record, lists the module's
 * channel types and keeps the set of selected channels that the sections work on. The constructor
 * only parses; OnInitDialog fills the controls and selects the first type. From there a change of
 * type leads to OnTypeListChange, then to OnChannelClick, which rebuilds m_selected and refreshes
 * the range, deadband, value, command and attribute parts. SetField and OnOK open the dialog
 * themselves if that has not happened yet, so they also work without a window. A null m_module is
 * allowed and counts as a module with no points.
 */
#include "dialogmodels/channel_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "configurators/create_configurator.h"
#include "mis/mapkey.h"
#include "strings/string_ids.h"

namespace vx::ui {
namespace {

// The dialog resource's own title.
constexpr char kTitle[] = "Channel Configuration";
// Spaces between a type entry's name and its id, which keep the id out of sight.
constexpr size_t kTypeIdGap = 54;


// Cuts its result at 127 characters, so only short pieces go through it; OnInitDialog joins the
// type name, the gap and the id outside it, where nothing can be cut off.
std::string Printf(const char *format, auto... args)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

CConfigureDialog::CConfigureDialog(UIServices &ui, std::string commName, std::string deviceName, SAFEARRAY **record,
                                   SAFEARRAY **itemTree, bool offline)
    : CVxDialogModel(IDD_CHANNEL_CONFIG, ui), m_commName(std::move(commName)), m_deviceName(std::move(deviceName)),
      m_record(record), m_itemTree(itemTree), m_offline(offline),
      m_makeConfigurator([](const std::string &name) { return CreateConfigurator(name.c_str()); })
{
    // A null record pointer gives the reader a null array. The record and tree addresses
    // themselves are stored, so the caller's pointers must outlive the dialog.
    const CRecordReader reader(record ? *record : nullptr);
    m_address = reader.Text(kDeviceAddress).value_or("");
    // The fields below are counted from the record's end, so they are read only when the record is
    // long enough; otherwise the texts stay empty and no module is looked up.
    if (reader.Count() >= kDeviceRecordMinCount) {
        m_typeId = DWORD(reader.IntegerFromEnd(kDeviceModuleTypeId).value_or(0xFFFF));
        m_configTable = reader.TextFromEnd(kDeviceConfigurationTable).value_or("");
        m_watchdogText = reader.TextFromEnd(kDeviceWatchdogSettings).value_or("");
        m_powerupText = reader.TextFromEnd(kDevicePowerupSettings).value_or("");
        m_deadbandText = reader.TextFromEnd(kDeviceDeadbandConfiguration).value_or("");
        m_channelTypeList = reader.TextFromEnd(kDeviceChannelTypeList).value_or("");
        // The key combines the type id and the channel type list, so both must have been read by
        // now.
        m_module = g_ModuleMap.Lookup(CMisMapKey(m_typeId, m_channelTypeList));
    }
    if (!m_configTable.empty())
        (void)m_attrib.ParseText(m_configTable);
    if (!m_watchdogText.empty())
        (void)m_watchdog.ParseText(m_watchdogText);
    else
        (void)m_watchdog.Init(m_module ? m_module->GetPointCount() : 0);
}

CConfigureDialog::~CConfigureDialog() = default;

void CConfigureDialog::SetText(UINT id, std::string_view text)
{
    Control(id).text = text;
    // These four edits have a done handler that still has to run. Only the latest is remembered,
    // and the command edit is left out because OnSend reads its text directly.
    if (id == IDC_CH_WD_VALUE || id == IDC_CH_PU_VALUE || id == IDC_CH_DEADBAND || id == IDC_CH_ATTR_EDIT)
        m_pendingEdit = id;
}

void CConfigureDialog::Select(UINT id, int index)
{
    ControlState &list = Control(id);
    // An index outside the list becomes -1, so later code sees no choice instead of a bad index.
    list.selection = index >= 0 && size_t(index) < list.entries.size() ? index : -1;
}

void CConfigureDialog::SetCheck(UINT id, int state) { Control(id).check = state; }

// The result says whether the control has a done handler, not whether the value was accepted;
// callers that need the latter look at m_focusRequest.
bool CConfigureDialog::RunDoneHandler(UINT edit)
{
    switch (edit) {
    case IDC_CH_WD_VALUE:
        OnWatchdogValueDone();
        return true;
    case IDC_CH_PU_VALUE:
        OnPowerupValueDone();
        return true;
    case IDC_CH_DEADBAND:
        OnDeadbandDone();
        return true;
    case IDC_CH_ATTR_EDIT:
        OnAttributeValueDone();
        return true;
    default:
        return false;
    }
}

bool CConfigureDialog::SetField(UINT controlId, std::string_view text)
{
    if (!m_opened)
        OnInitDialog();
    SetText(controlId, text);
    // The handler is run directly below, so the pending mark that SetText just made is dropped to
    // keep it from running again.
    m_pendingEdit = 0;
    // Cleared so that a focus request seen afterwards can only come from the handler; opening the
    // dialog may have left one for the type list.
    m_focusRequest = 0;
    if (controlId == IDC_CH_CMD_EDIT)
        return true; // Send reads it
    // A handler that asks for the focus back on its own edit has refused the text, and that counts
    // as failure.
    return RunDoneHandler(controlId) && m_focusRequest != controlId;
}

// The mark is cleared before the handler runs, so a nested call finds 0 and does nothing.
void CConfigureDialog::FinishPendingEdit() { (void)RunDoneHandler(std::exchange(m_pendingEdit, 0u)); }

void CConfigureDialog::ClickChannel(int channel)
{
    if (channel < 0 || channel >= kChannelBoxes || !Control(ChannelBox(channel)).enabled)
        return;
    ControlState &box = Control(ChannelBox(channel));
    // Flips the box first, as a real check box does, because OnChannelClick reads the new state.
    box.check = box.check == kChecked ? kUnchecked : kChecked;
    OnChannelClick(channel);
}

void CConfigureDialog::OnInitDialog()
{
    // Set at the start so that SetField and OnOK do not open the dialog a second time.
    m_opened = true;
    m_title = std::string(kTitle) + " [" + m_deviceName + "]";
    // Counts as changed from the beginning, so OK runs OnApply even if the user edits nothing.
    m_changed = true;
    Control(IDC_CH_ONE_AT_A_TIME).check = kChecked;
    Control(IDC_CH_ALL).enabled = false;

    ControlState &types = Control(IDC_CH_TYPE_LIST);
    types.Clear();
    std::vector<WORD> listed;
    const int points = m_module ? m_module->GetPointCount() : 0;
    for (int p = 0; p < points; ++p) {
        const WORD type = m_module->GetPointType(p);
        // Each type is listed once, in the order of its first point: points of types A, A, B give
        // two entries, numbered 1 and 2.
        if (std::find(listed.begin(), listed.end(), type) != listed.end())
            continue;
        listed.push_back(type);
        const CChannel *channel = m_module->FindChannel(type);
        // The channel's record decides the kind; the module's own value for the point is used when
        // no record is found.
        const WORD kind = channel ? channel->GetKind() : m_module->GetPointKind(p);
        // The entry must end in exactly four hex digits, since SelectedChannelType reads the type
        // back from them; 0x12 is written as "0012".
        types.entries.push_back(Printf("%s %d: ", LoadText(IDS_CH_TYPE).c_str(), int(listed.size())) +
                              LoadText(IDS_ITEM_TYPE_FIRST + kind) + std::string(kTypeIdGap, ' ') +
                              Printf("%04X", unsigned(type)));
    }

    for (int c = 0; c < kChannelBoxes; ++c) {
        ControlState &box = Control(ChannelBox(c));
        box.text = Printf("Channel %d", c);
        box.check = kUnchecked;
        box.enabled = false;
    }
    Control(IDC_CH_DEADBAND).visible = false;
    Control(IDC_CH_DEADBAND_LABEL).visible = false;
    // The value lists show until a bounded attribute or register needs the edit.
    Control(IDC_CH_ATTR_EDIT).visible = false;
    Control(IDC_CH_CMD_EDIT).visible = false;

    (void)m_puValues.ParseElement(m_module.get(), m_powerupText);
    (void)m_deadband.Init(m_module.get(), m_deadbandText);

    // Comes last because selecting a type refreshes the fields, which needs the boxes set up and
    // the power-up and deadband texts parsed.
    if (!types.entries.empty()) {
        types.selection = 0;
        OnTypeListChange();
    }
}

// Recovers the type from the last four characters of the entry, so "0012" gives 0x12. A short
// entry or one that does not end in hex digits gives 0xFFFF, used as "no type".
WORD CConfigureDialog::SelectedChannelType() const
{
    const std::string entry = Control(IDC_CH_TYPE_LIST).SelectedText();
    if (entry.size() < 4)
        return 0xFFFF;
    char *end = nullptr;
    const std::string digits = entry.substr(entry.size() - 4);
    const unsigned long id = std::strtoul(digits.c_str(), &end, 16);
    return end == digits.c_str() + 4 ? WORD(id) : WORD(0xFFFF);
}

// Stands for the whole selection: only boxes of the chosen type are enabled, so the selected
// channels share one channel record. Null without a module, a selection or a record.
const CChannel *CConfigureDialog::FirstChannel() const
{
    if (!m_module || m_selected.empty())
        return nullptr;
    return m_module->FindChannel(m_module->GetPointType(m_selected.front()));
}

void CConfigureDialog::OnTypeListChange()
{
    const WORD type = SelectedChannelType();
    const int points = m_module ? m_module->GetPointCount() : 0;
    int first = -1;
    for (int c = 0; c < kChannelBoxes; ++c) {
        ControlState &box = Control(ChannelBox(c));
        box.check = kUnchecked;
        // The point count is tested first, so the module is neither used when null nor asked for a
        // point it does not have.
        box.enabled = c < points && m_module->GetPointType(c) == type;
        if (box.enabled && first < 0)
            first = c;
    }
    m_selected.clear();
    // The box is not ticked yet, but OnChannelClick ticks it in both modes: directly for one at a
    // time, otherwise through its rule against an empty selection.
    if (first >= 0)
        OnChannelClick(first);
    // Set after the refreshes so that it replaces any request they made.
    m_focusRequest = IDC_CH_TYPE_LIST;
}

void CConfigureDialog::OnChannelClick(int channel)
{
    if (channel < 0 || channel >= kChannelBoxes)
        return;
    if (OneAtATime()) {
        for (int c = 0; c < kChannelBoxes; ++c)
            Control(ChannelBox(c)).check = kUnchecked;
        Control(ChannelBox(channel)).check = kChecked;
    }
    // Rebuilt from the boxes in rising order, which makes front() the lowest channel. With 2 and 5
    // ticked, clearing 2 leaves {5}; clearing 5 as well empties the list, and 5 is put back.
    m_selected.clear();
    for (int c = 0; c < kChannelBoxes; ++c)
        if (Control(ChannelBox(c)).check == kChecked)
            m_selected.push_back(c);
    if (m_selected.empty()) {
        // The selection is never empty: the box just cleared comes back.
        Control(ChannelBox(channel)).check = kChecked;
        m_selected.push_back(channel);
    }
    // The refreshes read m_selected, so they have to follow its rebuild.
    RefreshRangeList();
    RefreshDeadbandField();
    RefreshValueFields();
    RefreshCommandSection();
    RefreshAttributeSection();
}

void CConfigureDialog::OnOneAtATime()
{
    const bool one = OneAtATime();
    Control(IDC_CH_ALL).enabled = !one;
    // Returning to single mode keeps the lowest channel: {2, 5, 7} becomes {2}. Leaving it changes
    // no selection.
    if (one && !m_selected.empty())
        OnChannelClick(m_selected.front());
}

void CConfigureDialog::OnAllChannels()
{
    // In single mode the OnChannelClick below would cut the selection back to one channel.
    if (OneAtATime())
        return;
    const WORD type = SelectedChannelType();
    const int points = m_module ? m_module->GetPointCount() : 0;
    int first = -1;
    for (int c = 0; c < kChannelBoxes; ++c) {
        const bool same = c < points && m_module->GetPointType(c) == type;
        Control(ChannelBox(c)).check = same ? kChecked : kUnchecked;
        if (same && first < 0)
            first = c;
    }
    if (first >= 0)
        OnChannelClick(first);
}

// Any exception becomes a null result, so callers must test for it; show decides whether the user
// also sees the failure.
std::unique_ptr<CVXConfigurator> CConfigureDialog::MakeConfigurator(bool show)
{
    try {
        return m_makeConfigurator(m_commName);
    } catch (...) {
        if (!show)
            return nullptr;
        ShowFailure(std::current_exception());
        return nullptr;
    }
}

bool CConfigureDialog::OnOK()
{
    if (!m_opened)
        OnInitDialog(); // a run without a window
    // Set before OnApply and read again afterwards, so clearing it in between keeps the dialog
    // open.
    m_closing = true;
    if (m_changed)
        OnApply();
    return m_closing;
}

} // namespace vx::ui
