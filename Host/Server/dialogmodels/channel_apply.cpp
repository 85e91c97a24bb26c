// The channel dialog's Apply: the record's setting texts, the items' ranges
// and the module's settings.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "dialogmodels/channel_dialog.h"
#include "records/record_builders.h"
#include "strings/status_codes.h"
#include "strings/string_ids.h"
#include "ui/status_text.h"

namespace vx::ui {
namespace {

// Item types that UpdateItems passes over, leaving the limits and unit in their records as they
// are.
constexpr WORD kChannelCommandItem = 6;
constexpr WORD kChannelAttributeItem = 7;

// SafeArrayPutElement copies the VARIANT into the array, so a local one is enough; a double needs
// no VariantClear.
HRESULT PutReal(double value, SAFEARRAY *record, LONG index)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return SafeArrayPutElement(record, &index, &v);
}

// The channel of a one-value item: the highest set bit of its address's
// leading hexadecimal mask; -1 without one.
int ChannelOfAddress(const std::string &address)
{
    // A text made up of hexadecimal digits alone gives npos, which the minimum turns into its
    // length.
    const size_t digits = std::min(address.find_first_not_of("0123456789abcdefABCDEF"), address.size());
    // No digits covers an empty address too; more than eight would not fit the 32 bits searched
    // below.
    if (digits == 0 || digits > 8)
        return -1;
    const unsigned long mask = std::strtoul(address.substr(0, digits).c_str(), nullptr, 16);
    // For "0005:0001" the mask is 5 with bits 0 and 2 set, so the result is channel 2. A mask of 0
    // falls through to -1.
    for (int bit = 31; bit >= 0; --bit)
        if (mask & (1ul << bit))
            return bit;
    return -1;
}

} // namespace

// Builds the four setting texts, keeps them in members and then copies them into the record. The
// members are set even without a usable record, and WriteModule passes m_configTable on to the
// configurator, so this has to run before it.
void CConfigureDialog::StoreTexts()
{
    const std::string watchdog = m_watchdog.BuildText();
    const std::string table = m_attrib.BuildText();
    const std::string powerup = m_puValues.BuildAnalog() + "?" + m_puValues.BuildDiscrete();
    const std::string deadband = m_deadband.BuildText();
    m_configTable = table;
    m_watchdogText = watchdog;
    m_powerupText = powerup;
    m_deadbandText = deadband;
    if (!m_record || !*m_record)
        return;
    // The setting positions count back from the end of the record, so a record that is too short
    // is left alone before any index is formed.
    const LONG n = CRecordReader(*m_record).Count();
    if (n < kDeviceRecordMinCount)
        return;
    (void)PutStringElement(table, *m_record, n - kDeviceConfigurationTable);
    (void)PutStringElement(watchdog, *m_record, n - kDeviceWatchdogSettings);
    (void)PutStringElement(powerup, *m_record, n - kDevicePowerupSettings);
    (void)PutStringElement(deadband, *m_record, n - kDeviceDeadbandConfiguration);
}

// Writes range limits and unit into the item records below the first communication entry. An item
// with exactly one value takes them from the range chosen for its channel; any other gets 0, 0 and
// an empty unit. Items without a matching range keep their old record and lead to a single message
// after the loop, however many there are.
void CConfigureDialog::UpdateItems()
{
    if (!m_itemTree || !*m_itemTree || !m_module)
        return;
    CDNH tree;
    if (tree.Attach(m_itemTree) != 0)
        return;
    bool invalid = false;
    const int count = tree.GetDeviceCount(0);
    for (int j = 0; j < count; ++j) {
        std::string name;
        RecordPtr record;
        if (tree.GetDeviceName(0, j, name) != 0 || tree.GetDeviceRecord(0, j, record.put()) != 0)
            continue;
        const CRecordReader reader(record.get());
        if (reader.Count() < kItemRecordMinCount)
            continue;
        // A record without a readable type gets -1 and is treated as an ordinary item.
        const long itemType = reader.IntegerFromEnd(kItemType).value_or(-1);
        if (itemType == kChannelCommandItem || itemType == kChannelAttributeItem)
            continue;
        double max = 0;
        double min = 0;
        std::string unit;
        if (reader.Integer(kItemCount).value_or(0) == 1) {
            // A missing address ends as channel -1. The channel is checked against the module's
            // point count before its point type is asked for, and either failure leaves the range
            // null.
            const int channel = ChannelOfAddress(reader.Text(kItemAddress).value_or(""));
            const CChannel *record16 =
                channel >= 0 && channel < m_module->GetPointCount() ? m_module->FindChannel(m_module->GetPointType(channel))
                                                                    : nullptr;
            const CRange *range = record16 ? record16->FindRange(m_attrib.GetRange(channel)) : nullptr;
            if (!range) {
                invalid = true;
                continue;
            }
            max = range->GetMax();
            min = range->GetMin();
            // The range's encoding is an offset into the unit strings, which therefore have to
            // stay consecutive and in encoding order from IDS_UNIT_FIRST.
            unit = LoadText(IDS_UNIT_FIRST + range->GetEncoding());
        }
        // The record goes back into the tree only when all three elements were stored, so the tree
        // gets no half-updated item from here.
        if (FAILED(PutStringElement(unit, record.get(), kItemUnit)) || FAILED(PutReal(max, record.get(), kItemMaxRange)) ||
            FAILED(PutReal(min, record.get(), kItemMinRange)))
            continue;
        (void)tree.SetDevice(0, j, name.c_str(), record.get());
    }
    if (invalid)
        UI().ShowMessage(LoadText(IDS_CH_INVALID_ITEM), LoadText(IDS_CAPTION_ERROR), MessageIcon::Stop);
}

// Sends the settings in a fixed order and stops at the first nonzero status, so Persist is reached
// only after the writes before it succeeded. The flag in the result is true only for a failed
// deadband write, which lets OnApply choose its own message for that case.
CConfigureDialog::WriteResult CConfigureDialog::WriteModule(CVXConfigurator &configurator)
{
    if (const DWORD status = configurator.WriteConfiguration(m_configTable, m_record))
        return {status, false};
    const std::vector<WORD> kinds = m_module ? m_module->PointKinds() : std::vector<WORD>{};
    // One point kind with bit 0 set is enough: kinds 2 and 3 lead to both writes, kinds 2 and 4
    // skip them.
    if (std::any_of(kinds.begin(), kinds.end(), [](WORD kind) { return (kind & 1) != 0; })) {
        if (const DWORD status = configurator.WriteWatchdog(&m_watchdog, m_record, 0))
            return {status, false};
        if (const DWORD status = configurator.WritePowerupValues(&m_puValues, m_record))
            return {status, false};
    }
    if (DeadbandAvailable(false))
        if (const DWORD status = configurator.WriteDeadband(&m_deadband, m_record))
            return {status, true};
    return {configurator.Persist(m_record), false};
}

// Stores everything in the record and the item tree first and only then turns to the device, so a
// failed write does not lose the settings. m_changed is cleared before the write and stays cleared
// if it fails. m_closing is reset on the two failing paths, but not when offline or after success.
void CConfigureDialog::OnApply()
{
    WaitCursor wait(UI());
    // The edit that had the focus is done before the texts are built.
    FinishPendingEdit();
    StoreTexts();
    UpdateItems();
    m_changed = false;
    if (m_offline) {
        UI().ShowMessage(LoadText(IDS_CH_SAVED_OFFLINE), LoadText(IDS_CAPTION_DEVICE_NOT_FOUND),
                         MessageIcon::Information);
        return;
    }
    // No configurator (a resource the server does not know): the texts stay
    // in the record and the status is shown.
    const std::unique_ptr<CVXConfigurator> configurator = MakeConfigurator(true);
    if (!configurator) {
        m_closing = false;
        return;
    }
    const WriteResult result = WriteModule(*configurator);
    if (result.status == 0)
        return;
    std::string text;
    if (result.status == HS_TIMEOUT)
        text = LoadText(IDS_DEVICE_NOT_RESPONDING);
    else if (result.deadband && result.status == VX_WRITE_NOT_CHANGED) {
        text = LoadText(IDS_CH_DEADBAND_WRITE_FAILED);
        // The placeholder is replaced by search, not by printf, so a text without it is shown as
        // it stands.
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, m_module ? m_module->GetName() : std::string());
    } else
        text = StatusText(result.status);
    UI().ShowMessage(text, LoadText(IDS_CAPTION_ERROR), MessageIcon::Information);
    m_closing = false;
}

} // namespace vx::ui
