/*
 * Edits one item of a device: it loads the item record or the defaults of a new item, keeps mask
 * text, check boxes and m_mask in step during editing, and on OK puts a freshly built record into
 * the caller's slot. Prepare has to run after construction, because it fills the controls for one
 * of two modes. Point items can change type and channels, and m_board follows them; channel items
 * stand for an attribute or command register and are valid only if the module describes it. Typed
 * masks may briefly name channels of the wrong kind, which are dropped when the edit loses focus.
 */
#include "dialogmodels/item_dialog.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "core/status.h"
#include "mis/settings_attrib.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"

namespace vx::ui {
namespace {

// The kind given to channels beyond the module's points, so that they match no item type on offer.
constexpr WORD kNoKind = 0xFFFF;

// The hexadecimal number text begins with, as strtoul reads it (leading
// blanks and "0x" allowed, the first other character ends it); only its
// 16 low bits are channels.
WORD ParseMask(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
        at += 2;
    unsigned value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Cutting to 16 bits at each digit keeps the last four, so 12345 reads as 2345 and a long
        // text cannot overflow.
        value = ((value << 4) | unsigned(digit)) & 0xFFFFu;
    }
    return WORD(value);
}

// format must convert exactly one unsigned; the two in use, %04X and %x, fit the buffer easily.
std::string Hex(const char *format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "%d" of a limit truncated to an integer; 0 for one no 32-bit integer holds.
std::string WholeNumber(double value)
{
    // NaN has to go first: both comparisons below are false for it, so it would reach the cast.
    if (!std::isfinite(value))
        return "0";
    // Truncated before the test, so 2147483647.5 still counts as fitting and -3.7 becomes -3.
    const double whole = std::trunc(value);
    if (whole < -2147483648.0 || whole > 2147483647.0)
        return "0";
    return std::to_string(int32_t(whole));
}

// The "%d -- %s\r\n" lines of named items, ids 0 to 254 until count are written.
template <class Find> std::string NamedLines(unsigned count, Find find)
{
    std::string lines;
    unsigned written = 0;
    // Unused ids are skipped without being counted: with items at 0 and 5 and a count of 2, the
    // loop ends after 5.
    for (WORD id = 0; id <= 254 && written < count; ++id) {
        if (const CNamedItem *named = find(id)) {
            lines += std::to_string(id) + " -- " + named->GetName() + "\r\n";
            ++written;
        }
    }
    return lines;
}

// The description of the attribute or command register at position bit:
// its bounds (the item's limits as whole numbers), or the list of what it
// takes; empty when none is there.
template <class Owner, class Lines>
std::string DescribeAt(const std::map<WORD, Owner> &owners, int bit, const std::string &bounded,
                       const std::string &listed, double min, double max, Lines lines)
{
    // The position is not the map's key, so the entries are searched for it; should two share a
    // position, the one with the lower key is described.
    for (const auto &entry : owners) {
        const Owner &owner = entry.second;
        if (owner.GetIndex() != bit)
            continue;
        if (owner.HasBounds())
            return FormatMessageText(bounded, {owner.GetName(), WholeNumber(min), WholeNumber(max)});
        return FormatMessageText(listed, {owner.GetName()}) + lines(owner);
    }
    return {};
}

} // namespace

// itemRecord is the caller's slot, kept so that OnOK can replace the record in it. A null record
// there means a new item: it is named from the string table and takes its device name and advise
// rate from the device.
CIOPointDialog::CIOPointDialog(std::string_view deviceName, SAFEARRAY *deviceRecord, std::string_view itemName,
                               SAFEARRAY **itemRecord, ModulePtr module, UIServices &ui)
    : CNamedDialogModel(IDD_IOPOINT, IDC_IOPOINT_NAME,
                        *itemRecord ? std::string(itemName) : LoadResourceString(IDS_NEW_IOPOINT), ui),
      m_module(std::move(module)), m_itemRecord(itemRecord)
{
    const CRecordReader device(deviceRecord);
    m_configurationTable = device.TextFromEnd(kDeviceConfigurationTable).value_or("");
    if (!*itemRecord) {
        m_deviceName = deviceName;
        m_adviseRate = device.Real(kDeviceAdviseRate).value_or(0);
        return;
    }
    // The export checked the record's elements and their VARTYPEs.
    const CRecordReader item(*itemRecord);
    m_version = WORD(item.Integer(kItemVersion).value_or(1));
    m_access = BYTE(item.Integer(kItemAccessRights).value_or(2));
    m_onDataChange = item.Integer(kItemOnDataChange).value_or(0) != 0;
    m_clientType = VARTYPE(item.Integer(kItemClientDataType).value_or(VT_EMPTY));
    m_canonicalType = VARTYPE(item.Integer(kItemCanonicalDataType).value_or(VT_EMPTY));
    m_adviseRate = item.Real(kItemAdviseRate).value_or(0);
    m_address = item.Text(kItemAddress).value_or("");
    m_deviceName = item.Text(kItemDevice).value_or("");
    m_unit = item.Text(kItemUnit).value_or("");
    m_max = item.Real(kItemMaxRange).value_or(0);
    m_min = item.Real(kItemMinRange).value_or(0);
    m_maxLength = LONG(item.Integer(kItemMaxLength).value_or(0));
    m_itemType = WORD(item.IntegerFromEnd(kItemType).value_or(0));
}

// Chooses the mode and returns 0 when the dialog can be shown. A channel item that cannot be
// described gives kInvalidItem, and a point item passes on the status of a failed board read.
DWORD CIOPointDialog::Prepare()
{
    if (IsChannelItem()) {
        InitChannelItem();
        return m_invalid ? kInvalidItem : 0;
    }
    // The board is read before InitPointItem, which already applies channel states to it. Channel
    // items never read it, so SetBit and ApplyMask leave it alone for them.
    if (const DWORD status = m_board.Read(m_module->GetTypeId(), m_module->GetSlotCount()))
        return status;
    InitPointItem();
    return 0;
}

void CIOPointDialog::ShowInvalid()
{
    UI().ShowMessage(LoadText(IDS_ITEM_INVALID), LoadText(IDS_CAPTION_ERROR), MessageIcon::Stop);
}

// Limited to kItemChannels, so a module with more points cannot carry the loops past the boxes or
// the shift in PointMask past the mask.
unsigned CIOPointDialog::Points() const { return std::min<unsigned>(m_module->GetPointCount(), kItemChannels); }

// 8 points give 00FF. The shift is done in unsigned, so 16 points give FFFF and not 0.
WORD CIOPointDialog::PointMask() const { return WORD((1u << Points()) - 1u); }

void CIOPointDialog::InitPointItem()
{
    const unsigned points = Points();
    const auto kindOf = [&](int c) { return unsigned(c) < points ? m_module->GetPointKind(c) : kNoKind; };
    // Every item type the string table names, offered when a point has it.
    for (WORD type = 0;; ++type) {
        const std::string name = LoadText(IDS_ITEM_TYPE_FIRST + type);
        // The first id without a text ends the list, so the type names must have consecutive
        // string ids.
        if (name.empty())
            break;
        for (unsigned c = 0; c < points; ++c) {
            if (kindOf(int(c)) == type) {
                // Both lists grow together: an entry's index in the box is also the index of its
                // type.
                m_entries.push_back(name);
                m_entryTypes.push_back(type);
                break;
            }
        }
    }
    // The first four digits are the channels; OnOK carries over whatever follows them.
    m_mask = ParseMask(std::string_view(m_address).substr(0, 4));
    int entry = 0;
    if (m_mask) {
        // The lowest channel decides the type: mask 0030 goes by channel 4. If its kind is not on
        // offer, the first entry stays selected.
        const WORD kind = kindOf(std::countr_zero(m_mask));
        for (size_t i = 0; i < m_entryTypes.size(); ++i)
            if (m_entryTypes[i] == kind)
                entry = int(i);
    }
    if (!m_entries.empty()) {
        m_selected = entry;
        // Comes before the text is written, because it takes channels of other kinds out of
        // m_mask.
        SetItemType(m_entryTypes[size_t(entry)]);
    } else {
        m_enabled.fill(false);
    }
    // The edit shows the mask the boxes hold.
    m_maskText = Hex("%04X", m_mask);
    // The boxes are still unset at this point; this ticks them and updates the board from the
    // filtered mask.
    ApplyMask(m_mask);
}

void CIOPointDialog::InitChannelItem()
{
    m_entries = {LoadText(IDS_ITEM_TYPE_FIRST + m_itemType)};
    m_entryTypes = {m_itemType};
    m_selected = 0;
    // The digits are shown as stored, not formatted anew from the number.
    m_maskText = m_address.substr(0, 4);
    m_mask = ParseMask(m_maskText);
    for (int c = 0; c < kItemChannels; ++c)
        m_checked[size_t(c)] = (m_mask >> c) & 1u;
    // Assumed invalid until a description is found, so each early return below leaves the item
    // refused.
    m_invalid = true;
    if (!m_mask)
        return;
    const int lowest = std::countr_zero(m_mask);
    const WORD channelType = m_module->GetPointType(lowest);
    const unsigned points = Points();
    // Channels are compared by point type with the lowest one selected, not by kind as for point
    // items, since the description holds for that channel type.
    for (unsigned c = 0; c < unsigned(kItemChannels); ++c)
        m_enabled[c] = c < points && m_module->GetPointType(int(c)) == channelType;

    const std::string_view address(m_address);
    // The last four digits pick the attribute or register by its bit: 00010004 is channel 0,
    // position 2. In an address of four digits or fewer the same digits serve as both parts.
    const WORD bits = ParseMask(address.substr(address.size() > 4 ? address.size() - 4 : 0));
    const CChannel *channel = m_module->FindChannel(channelType);
    if (!bits || !channel)
        return;
    m_description = Describe(*channel, std::countr_zero(bits));
    // An empty description means the channel has nothing at that position.
    m_invalid = m_description.empty();
}

std::string CIOPointDialog::Describe(const CChannel &channel, int bit) const
{
    if (m_itemType == kItemTypeAttribute)
        return DescribeAt(channel.Attributes(), bit, LoadText(IDS_ATTRIBUTE_BOUNDS), LoadText(IDS_ATTRIBUTE_SETTINGS),
                          m_min, m_max, [](const CAttribute &a) {
                              return NamedLines(a.GetSettingCount(), [&](WORD id) { return a.FindSetting(id); });
                          });
    // Any type but the attribute one is described as a command register, so this must be called
    // for channel items only.
    return DescribeAt(channel.CommandRegs(), bit, LoadText(IDS_COMMAND_BOUNDS), LoadText(IDS_COMMAND_ACTIONS), m_min,
                      m_max, [](const CCommandReg &r) {
                          return NamedLines(r.GetCommandCount(), [&](WORD id) { return r.FindCommand(id); });
                      });
}

// Makes type current and takes every channel not of that kind out of boxes, mask and board.
// Channels of the kind keep their state.
void CIOPointDialog::SetItemType(WORD type)
{
    m_itemType = type;
    const unsigned points = Points();
    bool removed = false;
    for (unsigned c = 0; c < unsigned(kItemChannels); ++c) {
        m_enabled[c] = c < points && m_module->GetPointKind(int(c)) == type;
        if (m_enabled[c])
            continue;
        // Boxes and mask are looked at separately because InitPointItem sets the mask before the
        // boxes.
        removed = removed || m_checked[c] || ((m_mask >> c) & 1u);
        m_checked[c] = false;
        m_mask = WORD(m_mask & ~(1u << c));
        m_board.Apply(int(c), false);
    }
    // The text is rewritten only if a channel was dropped, and then without leading zeros: 0013
    // losing channel 4 becomes 3.
    if (removed)
        m_maskText = Hex("%x", m_mask);
}

// Takes the mask as it is, disabled channels included, and leaves the text alone, so a number
// being typed is not changed under the user's hands.
void CIOPointDialog::ApplyMask(WORD mask)
{
    m_mask = mask;
    for (int c = 0; c < kItemChannels; ++c) {
        m_checked[size_t(c)] = (mask >> c) & 1u;
        if (!IsChannelItem())
            m_board.Apply(c, m_checked[size_t(c)]);
    }
}

// The way back from a box to the mask: unlike ApplyMask it also rewrites the text, always with
// four digits.
void CIOPointDialog::SetBit(int channel, bool on)
{
    m_checked[size_t(channel)] = on;
    m_mask = on ? WORD(m_mask | (1u << channel)) : WORD(m_mask & ~(1u << channel));
    m_maskText = Hex("%04X", m_mask);
    if (!IsChannelItem())
        m_board.Apply(channel, on);
}

void CIOPointDialog::OnMaskFocus() { m_maskEditing = true; }

void CIOPointDialog::OnMaskChange(std::string_view text)
{
    m_maskText = text;
    // Outside editing the text is stored but moves no box; SetBit, for one, has then set mask and
    // boxes itself.
    if (m_maskEditing)
        ApplyMask(ParseMask(text));
}

void CIOPointDialog::OnMaskKillFocus()
{
    // Cleared before SetBit rewrites the text, so that a change notice for it is not taken for
    // typing.
    m_maskEditing = false;
    // With channels 0 to 3 enabled, a typed 00FF ticks eight boxes; here channels 4 to 7 go again
    // and the text becomes 000F.
    for (int c = 0; c < kItemChannels; ++c)
        if (!m_enabled[size_t(c)] && (m_checked[size_t(c)] || ((m_mask >> c) & 1u)))
            SetBit(c, false);
}

void CIOPointDialog::OnChannelClick(int channel, bool checked)
{
    // Only the index is checked, to stay within the arrays; whether the box is enabled is for the
    // caller to know.
    if (channel >= 0 && channel < kItemChannels)
        SetBit(channel, checked);
}

void CIOPointDialog::OnTypeChange(int entry)
{
    if (entry < 0 || size_t(entry) >= m_entryTypes.size())
        return;
    const WORD type = m_entryTypes[size_t(entry)];
    // The two channel item types are refused, leaving the selection and the item type as they
    // were.
    if (type == kItemTypeCommand || type == kItemTypeAttribute)
        return;
    m_selected = entry;
    SetItemType(type);
    // SetItemType touched the board only for disabled channels; this brings it in line for those
    // that stay ticked.
    for (int c = 0; c < kItemChannels; ++c)
        m_board.Apply(c, m_checked[size_t(c)]);
}

// Sets a control from text, going through the same handlers as the user's input. False means the
// text or the control's state does not allow it, and nothing has changed.
bool CIOPointDialog::SetField(UINT controlId, std::string_view text)
{
    switch (controlId) {
    case IDC_ITEM_ADVISE_RATE: {
        double ms = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
        // The number must take up the whole text: 100 is accepted, 100 ms is not.
        if (error != std::errc() || end != text.data() + text.size())
            return false;
        SetAdviseRate(ms);
        return true;
    }
    case IDC_ITEM_ON_CHANGE:
        SetOnDataChange(text == "1");
        return true;
    case IDC_ITEM_MASK:
        // Focus, change and leaving in the order a user causes them, so the text reaches the
        // boxes, disabled channels are dropped and no editing state is left behind.
        OnMaskFocus();
        OnMaskChange(text);
        OnMaskKillFocus();
        return true;
    case IDC_ITEM_TYPE:
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i] == text) {
                OnTypeChange(int(i));
                return true;
            }
        }
        return false;
    default:
        break;
    }
    if (controlId >= IDC_ITEM_CHANNEL_FIRST && controlId < IDC_ITEM_CHANNEL_FIRST + kItemChannels) {
        const int channel = int(controlId - IDC_ITEM_CHANNEL_FIRST);
        // Tested here because OnChannelClick would tick a disabled box.
        if (!m_enabled[size_t(channel)])
            return false;
        OnChannelClick(channel, text == "1");
        return true;
    }
    return CNamedDialogModel::SetField(controlId, text);
}

// Sets access, limits and unit of a point item with a single channel, using the range the device's
// configuration table gives it.
void CIOPointDialog::FillRange(int channel)
{
    CVXAttrib attrib;
    attrib.ParseText(m_configurationTable);
    const CChannel *record = m_module->FindChannel(m_module->GetPointType(channel));
    const CRange *range = nullptr;
    if (record) {
        if (attrib.HasRange(channel))
            range = record->FindRange(attrib.GetRange(channel));
        if (!range) // no range set, or one the channel lacks: its default
            range = record->FindRange(record->GetDefaultRangeId());
    }
    // An odd kind is an output and gets access 2; an input or an unknown channel type gets 0.
    m_access = record && (record->GetKind() & 1u) ? 2 : 0;
    m_max = range ? range->GetMax() : 0.0;
    m_min = range ? range->GetMin() : 0.0;
    m_unit = range ? LoadText(IDS_UNIT_FIRST + range->GetEncoding()) : std::string();
}

bool CIOPointDialog::OnOK()
{
    // Return in the mask edit ends its editing as leaving it would.
    if (m_maskEditing)
        OnMaskKillFocus();
    // Read from the text and cut to the points the module has: on a module with 8 points, 01FF
    // becomes 00FF.
    const WORD mask = WORD(ParseMask(m_maskText) & PointMask());
    // Digits after the fourth, which name a channel item's attribute or register, are kept
    // unchanged.
    const std::string address = Hex("%04X", mask) + (m_address.size() > 4 ? m_address.substr(4) : std::string());
    const int bits = std::popcount(mask);
    if (!bits) {
        UI().ShowMessage(LoadText(IDS_NO_CHANNEL_SELECTED), LoadText(IDS_CAPTION_ADDRESS_ERROR),
                         MessageIcon::Exclamation);
        // Nothing has been written to the caller's record yet.
        return false;
    }
    // Discrete channels form one value however many there are; other types hold one element per
    // channel, so three channels of type 2 give 3.
    const LONG count = m_itemType == 0 || m_itemType == 1 ? 1 : bits;
    if (!IsChannelItem()) {
        // Limits and unit belong to one channel, so a selection of several has none; its access
        // right stays as it was.
        if (bits == 1) {
            FillRange(std::countr_zero(mask));
        } else {
            m_unit.clear();
            m_max = m_min = 0;
        }
        // Several discrete channels are delivered as one VT_UI2 word, a single one as VT_BOOL.
        // Channel items skip this and keep the types from their record.
        if (m_itemType == 2 || m_itemType == 3)
            m_clientType = VT_R4;
        else if (m_itemType == 4 || m_itemType == 5 || bits > 1)
            m_clientType = VT_UI2;
        else
            m_clientType = VT_BOOL;
        m_canonicalType = m_clientType;
    }
    // Built fresh: the builder would lengthen a record it is given.
    RecordPtr fresh;
    // A failure throws before m_address or the caller's slot changes, so the old record stays in
    // place.
    if (const DWORD status = BuildIOPointRecord(fresh.put(), SHORT(m_version), m_access, m_onDataChange,
                                                SHORT(m_clientType), SHORT(m_canonicalType), m_adviseRate, count,
                                                m_max, m_min, m_maxLength, SHORT(m_itemType), address,
                                                m_deviceName, m_unit))
        ThrowStatus(status);
    m_address = address;
    // Takes over the old array, none for a new item, and frees it on return, when the slot already
    // holds the new one.
    const RecordPtr old(*m_itemRecord);
    *m_itemRecord = fresh.release();
    return true;
}

} // namespace vx::ui
