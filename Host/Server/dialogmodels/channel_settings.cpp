// The channel dialog's range list, watchdog and power-up fields and deadband.
#include <algorithm>
#include <cstdio>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "configurators/ethernet_configurator.h"
#include "dialogmodels/channel_dialog.h"
#include "product/scaling.h"
#include "records/record_builders.h"
#include "strings/string_ids.h"
#include "ui/edit_numbers.h"

namespace vx::ui {
namespace {

// snprintf cuts a result longer than 159 characters and still terminates it.
std::string Printf(const char *format, auto... args)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Encodings 1 to 3 show their raw value as a whole number; 0 is a Boolean, and the others are
// scaled between the range's ends.
bool IntegerEncoding(WORD encoding) { return encoding >= 1 && encoding <= 3; }

// A value field's text of a raw value in the range.
std::string ValueText(const CRange &range, WORD raw)
{
    if (range.GetEncoding() == 0)
        return raw ? "1" : "0";
    // Raw 0xFFFF shows as -1 in a range from -10 to 10, but as 65535 in one that starts at 0.
    if (IntegerEncoding(range.GetEncoding()))
        // A range below zero keeps its values in two's complement.
        return range.GetMin() < 0 ? std::to_string(int16_t(raw)) : std::to_string(raw);
    return Printf("%g", RawToScaled(range.GetMin(), range.GetMax(), raw));
}

// The raw value of a value field's text in the range; nothing when it is
// not a value of the range.
std::optional<WORD> RawOf(const CRange &range, std::string_view text)
{
    const double min = range.GetMin();
    const double max = range.GetMax();
    if (range.GetEncoding() == 0 || IntegerEncoding(range.GetEncoding())) {
        const std::optional<long long> value = ParseInteger(text);
        const long long low = range.GetEncoding() == 0 ? 0 : (long long)min;
        const long long high = range.GetEncoding() == 0 ? 1 : (long long)max;
        // The bounds are compared in 64 bits before the cast: in a range up to 100, 65537 is
        // refused instead of wrapping to 1. An accepted -1 becomes 0xFFFF, which ValueText turns
        // back into -1.
        if (!value || !(low <= *value && *value <= high))
            return std::nullopt;
        return WORD(*value);
    }
    const std::optional<double> value = ParseReal(text);
    if (!value || !(min <= *value && *value <= max))
        return std::nullopt;
    long raw = 0;
    if (ScaledToRaw(range.GetMin(), range.GetMax(), float(*value), raw) != 0)
        return std::nullopt;
    return WORD(raw);
}

} // namespace

std::string CConfigureDialog::RangeText(const CRange &range) const
{
    // The encoding is the offset of the unit's string from the first unit string.
    const std::string unit = LoadText(IDS_UNIT_FIRST + range.GetEncoding());
    if (range.GetEncoding() == 0)
        return "Boolean";
    if (IntegerEncoding(range.GetEncoding()))
        return Printf("%ld to %ld ", long(range.GetMin()), long(range.GetMax())) + unit;
    return Printf("%g to %g ", double(range.GetMin()), double(range.GetMax())) + unit;
}

int CConfigureDialog::RangeIndexOf(int channel) const
{
    // Index 0 also stands for a channel without a setting, so RefreshRangeList takes such a
    // channel and one set to the first range as agreeing.
    if (m_attrib.IsChannelEmpty(channel))
        return 0;
    const auto it = std::find(m_rangeIds.begin(), m_rangeIds.end(), m_attrib.GetRange(channel));
    return it == m_rangeIds.end() ? 0 : int(it - m_rangeIds.begin());
}

const CRange *CConfigureDialog::SelectedRange() const
{
    const CChannel *channel = FirstChannel();
    const int index = Control(IDC_CH_RANGE).selection;
    if (!channel || index < 0 || size_t(index) >= m_rangeIds.size())
        return nullptr;
    // A list index means nothing to the channel; m_rangeIds, filled in step with the list's
    // entries, turns it into the range's id.
    return channel->FindRange(m_rangeIds[size_t(index)]);
}

void CConfigureDialog::RefreshRangeList()
{
    ControlState &list = Control(IDC_CH_RANGE);
    list.Clear();
    m_rangeIds.clear();
    const CChannel *channel = FirstChannel();
    if (!channel)
        return;
    for (const auto &[id, range] : channel->Ranges()) {
        m_rangeIds.push_back(id);
        list.entries.push_back(RangeText(range));
    }
    const int index = RangeIndexOf(m_selected.front());
    for (const int c : m_selected)
        if (RangeIndexOf(c) != index)
            return; // the channels disagree: no selection
    if (size_t(index) < list.entries.size()) {
        // Runs the handler as a user's choice would: the range goes into each selected channel,
        // including one that had none, and the value fields follow.
        list.selection = index;
        OnRangeChange();
    }
}

void CConfigureDialog::OnRangeChange()
{
    if (m_selected.empty() || m_rangeIds.empty())
        return;
    m_changed = true;
    const int index = Control(IDC_CH_RANGE).selection;
    // With no entry chosen, the first listed range is stored.
    const WORD range = index >= 0 && size_t(index) < m_rangeIds.size() ? m_rangeIds[size_t(index)] : m_rangeIds.front();
    for (const int c : m_selected)
        (void)m_attrib.SetRange(c, range);
    // The watchdog and power-up holders keep raw values, so a new range leaves them alone and
    // changes only the text and unit shown for them.
    RefreshValueFields();
}

void CConfigureDialog::RefreshValueFields()
{
    ControlState &watchdog = Control(IDC_CH_WD_VALUE);
    ControlState &powerup = Control(IDC_CH_PU_VALUE);
    ControlState &enable = Control(IDC_CH_WD_ENABLE);
    ControlState &watchdogLabel = Control(IDC_CH_WD_LABEL);
    ControlState &powerupLabel = Control(IDC_CH_PU_LABEL);
    // Everything is blanked before the tests, so an early return below leaves no value of the
    // previous selection behind.
    watchdog.text.clear();
    powerup.text.clear();
    enable.check = kUnchecked;
    watchdogLabel.text = LoadText(IDS_CH_WD_LABEL);
    powerupLabel.text = LoadText(IDS_CH_PU_LABEL);

    const CChannel *channel = FirstChannel();
    const CRange *range = SelectedRange();
    // Bit 0 of the kind marks an output, the only kind of channel for which these controls are
    // enabled.
    const bool output = channel && (channel->GetKind() & 1) != 0;
    const bool enabled = output && range;
    for (ControlState *c : {&watchdog, &powerup, &enable, &watchdogLabel, &powerupLabel})
        c->enabled = enabled;
    if (!output)
        return;

    // The box is drawn from the holder even when no range is selected. It starts from the first
    // channel, and one channel that differs makes it indeterminate.
    const int first = m_selected.front();
    const bool on = m_watchdog.IsChannelEnabled(first);
    enable.check = on ? kChecked : kUnchecked;
    for (const int c : m_selected)
        if (m_watchdog.IsChannelEnabled(c) != on)
            enable.check = kIndeterminate;
    if (!enabled)
        return;

    const std::string unit = LoadText(IDS_UNIT_FIRST + range->GetEncoding());
    watchdogLabel.text = Printf("%s (%s)", watchdogLabel.text.c_str(), unit.c_str());
    powerupLabel.text = Printf("%s (%s)", powerupLabel.text.c_str(), unit.c_str());

    const WORD watchdogRaw = WORD(m_watchdog.GetValue(first));
    WORD powerupRaw = 0;
    (void)m_puValues.GetValue(first, powerupRaw);
    // A field shows a value only when all selected channels hold the same raw one. Raw values 100
    // and 200 leave the edit empty, and ValueDone stores nothing for an empty edit, so the
    // difference survives leaving the field.
    bool watchdogSame = true;
    bool powerupSame = true;
    for (const int c : m_selected) {
        // Starts at 0 for each channel, as powerupRaw does, so nothing carries over from the
        // previous one.
        WORD raw = 0;
        (void)m_puValues.GetValue(c, raw);
        watchdogSame = watchdogSame && WORD(m_watchdog.GetValue(c)) == watchdogRaw;
        powerupSame = powerupSame && raw == powerupRaw;
    }
    if (watchdogSame)
        watchdog.text = ValueText(*range, watchdogRaw);
    if (powerupSame)
        powerup.text = ValueText(*range, powerupRaw);
}

void CConfigureDialog::OnWatchdogEnable()
{
    m_changed = true;
    ControlState &enable = Control(IDC_CH_WD_ENABLE);
    // A mixed box counts as off here, so after this handler the selected channels share one
    // setting.
    if (enable.check == kIndeterminate)
        enable.check = kUnchecked;
    for (const int c : m_selected)
        (void)m_watchdog.SetEnable(c, enable.check == kChecked);
}

void CConfigureDialog::Refuse(UINT edit, const std::string &message)
{
    UI().ShowMessage(message, LoadText(IDS_CAPTION_WARNING), MessageIcon::Exclamation);
    // The request stays until TakeFocusRequest reads it, so the focus moves back after the handler
    // has ended.
    m_focusRequest = edit;
}

bool CConfigureDialog::ValueDone(UINT edit, UINT message, const std::function<void(int channel, WORD raw)> &store)
{
    // The typing is dealt with from here on, even if the value is refused below; otherwise
    // FinishPendingEdit would run this handler for it again.
    if (m_pendingEdit == edit)
        m_pendingEdit = 0;
    const std::string text = Control(edit).text;
    // An empty edit is no entry: the refresh puts the stored value back, or leaves the field blank
    // where the channels differ. This comes before m_changed is set, so merely leaving such a
    // field is no change.
    if (text.empty()) {
        RefreshValueFields();
        return true;
    }
    m_changed = true;
    const CRange *range = SelectedRange();
    if (!range)
        return true;
    // The text is converted once, before the loop, so a refused value reaches none of the
    // channels.
    const std::optional<WORD> raw = RawOf(*range, text);
    if (!raw) {
        Refuse(edit, LoadText(message) + RangeText(*range));
        return false;
    }
    for (const int c : m_selected)
        store(c, *raw);
    return true;
}

void CConfigureDialog::OnWatchdogValueDone()
{
    (void)ValueDone(IDC_CH_WD_VALUE, IDS_CH_WD_OUT_OF_RANGE,
                    [this](int c, WORD raw) { (void)m_watchdog.SetValue(c, raw); });
}

void CConfigureDialog::OnPowerupValueDone()
{
    (void)ValueDone(IDC_CH_PU_VALUE, IDS_CH_PU_OUT_OF_RANGE,
                    [this](int c, WORD raw) { (void)m_puValues.SetValue(c, raw); });
}

bool CConfigureDialog::DeadbandAvailable(bool channelTest)
{
    if (!m_module)
        return false;
    // The answer is kept after the first configurator that could be made. A failure to make one is
    // not kept, so the next call tries again.
    if (!m_deadbandSupported) {
        // Without a configurator for the resource no deadband can be set.
        std::unique_ptr<CVXConfigurator> configurator = MakeConfigurator(false);
        if (!configurator)
            return false;
        m_deadbandSupported =
            IsDeadbandSupported(dynamic_cast<CVXEthernetConfigurator *>(configurator.get()) != nullptr, m_module.get());
        // The firmware check shares the configurator just made, which is gone when this block
        // ends.
        if (*m_deadbandSupported && m_deadbandCheckPending)
            CheckDeadbandFirmware(*configurator);
    }
    if (!*m_deadbandSupported)
        return false;
    if (!channelTest)
        return !m_firmwareLacksDeadband;
    // With channelTest the firmware's lack is not counted: the answer stays true for an analog or
    // count input, and RefreshDeadbandField then shows the field disabled with the update text.
    const CChannel *channel = FirstChannel();
    return channel && channel->IsAnalogOrCountInput();
}

void CConfigureDialog::CheckDeadbandFirmware(CVXConfigurator &configurator)
{
    // Cleared before the read, so the module is asked once whatever comes of it.
    m_deadbandCheckPending = false;
    if (!m_record)
        return;
    // The read stores the module's deadband in the record; the record keeps
    // the settings being edited.
    const std::optional<std::string> kept =
        CRecordReader(*m_record).Count() >= kDeviceRecordMinCount
            ? CRecordReader(*m_record).TextFromEnd(kDeviceDeadbandConfiguration)
            : std::nullopt;
    const DWORD status = configurator.ReadDeadband(m_record);
    if (kept) {
        // A new reader, because the read may have changed the array behind m_record. The field is
        // numbered from the record's end, so its index is the present count less the constant.
        const CRecordReader reader(*m_record);
        (void)PutStringElement(*kept, *m_record, reader.Count() - kDeviceDeadbandConfiguration);
    }
    // Only this status puts the firmware in doubt. Reading the module's id then separates the two
    // causes: a timeout there means that the module is silent, while another result means that it
    // answers but does not know the deadband.
    if (status != HS_UNKNOWN_ERROR)
        return;
    std::string id;
    if (configurator.ReadModuleId(m_record, id) == HS_TIMEOUT)
        m_moduleSilent = true;
    else
        m_firmwareLacksDeadband = true;
}

void CConfigureDialog::RefreshDeadbandField()
{
    const bool available = DeadbandAvailable(true);
    ControlState &deadband = Control(IDC_CH_DEADBAND);
    deadband.visible = available;
    Control(IDC_CH_DEADBAND_LABEL).visible = available;
    // The deadband takes the place of the power-up value, so exactly one of the two pairs is
    // visible.
    Control(IDC_CH_PU_VALUE).visible = !available;
    Control(IDC_CH_PU_LABEL).visible = !available;
    if (!available)
        return;
    if (m_firmwareLacksDeadband) {
        deadband.enabled = false;
        deadband.text = LoadText(IDS_CH_UPDATE_FIRMWARE);
        return;
    }
    deadband.enabled = true;
    deadband.text.clear();
    const int first = m_selected.front();
    WORD raw = 0;
    (void)m_deadband.GetRaw(first, raw);
    const bool zero = raw == 0;
    for (const int c : m_selected) {
        WORD other = 0;
        (void)m_deadband.GetRaw(c, other);
        // When some of the selected channels have a deadband and others have none, the field stays
        // empty.
        if ((other == 0) != zero)
            return;
    }
    float percent = 0;
    (void)m_deadband.GetPercent(first, percent);
    deadband.text = Printf("%g", double(percent));
}

void CConfigureDialog::OnDeadbandDone()
{
    if (m_pendingEdit == IDC_CH_DEADBAND)
        m_pendingEdit = 0;
    const std::string text = Control(IDC_CH_DEADBAND).text;
    // With firmware that lacks the deadband the edit holds the update text, which must not be
    // parsed as a number.
    if (text.empty() || m_firmwareLacksDeadband) {
        RefreshDeadbandField();
        return;
    }
    m_changed = true;
    const std::optional<double> percent = ParseReal(text);
    // Both ends are allowed: 0 and 100 pass, while 100.5 is refused before a channel is touched.
    if (!percent || !(0.0 <= *percent && *percent <= 100.0)) {
        Refuse(IDC_CH_DEADBAND, LoadText(IDS_CH_DEADBAND_OUT_OF_RANGE));
        return;
    }
    for (const int c : m_selected)
        (void)m_deadband.SetPercent(c, *percent);
}

} // namespace vx::ui
