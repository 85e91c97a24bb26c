// The channel dialog's attribute section. A bounded attribute of kind k
// spans k one-byte attribute slots, least significant first; the slots
// above the first belong to bounded attributes of kind 0, which are not
// listed themselves.
#include <cstdint>
#include <cstdio>

#include "dialogmodels/channel_dialog.h"
#include "strings/string_ids.h"
#include "ui/edit_numbers.h"

namespace vx::ui {
namespace {

// The attribute of channel whose index is index; null for none.
const CAttribute *AttributeAt(const CChannel &channel, LONG index)
{
    // The attributes are listed by id, not by index, hence the search. If two share an index, the
    // first one found wins.
    for (const auto &[id, attribute] : channel.Attributes())
        if (attribute.GetIndex() == index)
            return &attribute;
    return nullptr;
}

// The bounds of a bounded attribute assembled from its k slots; nothing when
// it spans more than four slots (no 32-bit value), runs past the sixteenth,
// or a slot has no attribute.
struct Bounds {
    DWORD low = 0;
    DWORD high = 0;
};
std::optional<Bounds> AssembledBounds(const CChannel &channel, const CAttribute &attribute)
{
    const unsigned k = attribute.GetKind();
    const LONG index = attribute.GetIndex();
    // The last slot used is index + k - 1, so a sum equal to VX_CHANNELS still fits.
    if (k < 1 || k > 4 || index < 0 || index + LONG(k) > VX_CHANNELS)
        return std::nullopt;
    // Summed in 64 bits so that a total beyond 32 bits is seen by the check below and does not
    // wrap. For kind 2 with high bounds 255 and 3 the result is 255 + 3 * 256 = 1023.
    uint64_t low = 0;
    uint64_t high = 0;
    for (unsigned j = 0; j < k; ++j) {
        const CAttribute *slot = AttributeAt(channel, index + LONG(j));
        if (!slot)
            return std::nullopt;
        low += uint64_t(slot->GetLowBound()) << (8 * j);
        high += uint64_t(slot->GetHighBound()) << (8 * j);
    }
    if (high > UINT32_MAX)
        return std::nullopt;
    return Bounds{DWORD(low), DWORD(high)};
}

} // namespace

// Finds the attribute by the text shown in the list. The entry for "none" is not in the map and
// gives null. The pointers lead into the channel's own attributes, so the map must be rebuilt when
// that channel changes or goes away.
const CAttribute *CConfigureDialog::SelectedAttribute() const
{
    const auto it = m_attributeByName.find(Control(IDC_CH_ATTR_LIST).SelectedText());
    return it == m_attributeByName.end() ? nullptr : it->second;
}

void CConfigureDialog::RefreshAttributeSection()
{
    ControlState &list = Control(IDC_CH_ATTR_LIST);
    // Kept as text, because the attribute may sit at another position once the list is rebuilt for
    // a different channel.
    const std::string remembered = list.SelectedText();
    list.Clear();
    Control(IDC_CH_ATTR_VALUES).Clear();
    m_attributeIds.clear();
    m_attributeByName.clear();
    m_attributeValues.clear();

    const CChannel *channel = FirstChannel();
    const bool any = channel && !channel->Attributes().empty();
    for (const UINT id : {IDC_CH_ATTR_LIST, IDC_CH_ATTR_VALUES, IDC_CH_ATTR_EDIT, IDC_CH_ATTR_LABEL, IDC_CH_ATTR_CREATE})
        Control(id).enabled = any;
    if (!any) {
        list.entries.push_back(LoadText(IDS_CH_NONE));
        list.selection = 0;
        Control(IDC_CH_ATTR_VALUES).visible = true;
        Control(IDC_CH_ATTR_EDIT).visible = false;
        Control(IDC_CH_ATTR_EDIT).text.clear();
        Control(IDC_CH_ATTR_LABEL).text = LoadText(IDS_CH_VALUE);
        return;
    }
    // Going by index and not by id puts the list in slot order; indexes without an attribute are
    // skipped.
    const LONG count = LONG(channel->Attributes().size());
    for (LONG index = 0; index < count; ++index) {
        const CAttribute *attribute = AttributeAt(*channel, index);
        if (!attribute)
            continue;
        // Attributes whose bounds cannot be assembled are left out as well, so OnAttributeChange
        // finds bounds for each bounded attribute listed here.
        if (attribute->HasBounds() && (attribute->GetKind() == 0 || !AssembledBounds(*channel, *attribute)))
            continue;
        m_attributeIds.push_back(attribute->GetId());
        m_attributeByName.emplace(attribute->GetName(), attribute);
        list.entries.push_back(attribute->GetName());
    }
    // The first entry is the fallback; the loop then returns to the remembered attribute if it is
    // still listed.
    list.selection = list.entries.empty() ? -1 : 0;
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i] == remembered)
            list.selection = int(i);
    OnAttributeChange();
}

// Shows the selected attribute's value across the selected channels: a list of settings for an
// attribute without bounds, an edit field for one with bounds. The limits stored in m_attrLow and
// m_attrHigh are the ones OnAttributeValueDone checks against, so this has to run whenever the
// attribute changes.
void CConfigureDialog::OnAttributeChange()
{
    ControlState &values = Control(IDC_CH_ATTR_VALUES);
    ControlState &edit = Control(IDC_CH_ATTR_EDIT);
    ControlState &label = Control(IDC_CH_ATTR_LABEL);
    const CChannel *channel = FirstChannel();
    const CAttribute *attribute = SelectedAttribute();
    if (!channel || !attribute || m_selected.empty())
        return;
    const int first = m_selected.front();
    const int index = int(attribute->GetIndex());

    if (!attribute->HasBounds()) {
        values.visible = true;
        edit.visible = false;
        label.text = LoadText(IDS_CH_VALUE);
        values.Clear();
        m_attributeValues.clear();
        // Names and ids are both inserted at the front, which reverses the order but keeps them
        // parallel. OnAttributeValueChange relies on entry i having its id at position i.
        for (const auto &[id, setting] : attribute->Settings()) {
            values.entries.insert(values.entries.begin(), setting.GetName());
            m_attributeValues.insert(m_attributeValues.begin(), setting.GetId());
        }
        m_attrLow = 0;
        m_attrHigh = 255;
        const WORD value = m_attrib.GetAttribute(first, index);
        // The first channel is checked again along with the others, because it may be empty
        // itself.
        for (const int c : m_selected)
            if (m_attrib.IsChannelEmpty(c) || m_attrib.GetAttribute(c, index) != value)
                return; // no selection
        for (size_t i = 0; i < m_attributeValues.size(); ++i)
            if (m_attributeValues[i] == value)
                values.selection = int(i);
        return;
    }

    values.visible = false;
    edit.visible = true;
    const std::optional<Bounds> bounds = AssembledBounds(*channel, *attribute);
    if (!bounds)
        return;
    m_attrLow = bounds->low;
    m_attrHigh = bounds->high;
    char text[96];
    std::snprintf(text, sizeof text, "%s (%u to %u)", LoadText(IDS_CH_VALUE).c_str(), unsigned(m_attrLow),
                  unsigned(m_attrHigh));
    label.text = text;

    const unsigned k = attribute->GetKind();
    // Puts a channel's value together from its slots, least significant byte first: 0xE8 and 0x03
    // give 1000. An empty channel, or one whose mask lacks the bit of the attribute's first slot,
    // counts as the low bound.
    const auto valueOf = [&](int c) -> DWORD {
        if (m_attrib.IsChannelEmpty(c) || !(m_attrib.GetAttributeMask(c) & (1u << index)))
            return m_attrLow;
        DWORD v = 0;
        for (unsigned j = 0; j < k; ++j)
            v |= DWORD(m_attrib.GetAttribute(c, index + int(j)) & 0xFF) << (8 * j);
        return v;
    };
    const DWORD value = valueOf(first);
    edit.text.clear();
    for (const int c : m_selected)
        if (valueOf(c) != value)
            return; // the channels differ: nothing shown
    edit.text = std::to_string(value);
}

// Writes the id of the chosen setting to each selected channel. With no valid choice, as when the
// channels differ, nothing is written or marked as changed.
void CConfigureDialog::OnAttributeValueChange()
{
    const CAttribute *attribute = SelectedAttribute();
    const int choice = Control(IDC_CH_ATTR_VALUES).selection;
    if (!attribute || choice < 0 || size_t(choice) >= m_attributeValues.size())
        return;
    m_changed = true;
    for (const int c : m_selected)
        (void)m_attrib.SetAttribute(c, int(attribute->GetIndex()), m_attributeValues[size_t(choice)]);
}

void CConfigureDialog::OnAttributeValueDone()
{
    if (m_pendingEdit == IDC_CH_ATTR_EDIT)
        m_pendingEdit = 0;
    const CAttribute *attribute = SelectedAttribute();
    const std::string text = Control(IDC_CH_ATTR_EDIT).text;
    // An emptied field is not an error: the current value is shown again and nothing is written.
    if (text.empty()) {
        OnAttributeChange();
        return;
    }
    if (!attribute || !attribute->HasBounds())
        return;
    m_changed = true;
    const std::optional<long long> value = ParseInteger(text);
    // Compared as long long, so a negative entry stays below the low bound and does not turn into
    // a large unsigned number, and bounds up to 4294967295 still fit.
    if (!value || !((long long)m_attrLow <= *value && *value <= (long long)m_attrHigh)) {
        Refuse(IDC_CH_ATTR_EDIT, LoadText(IDS_CH_ATTR_OUT_OF_RANGE));
        return;
    }
    const int index = int(attribute->GetIndex());
    // The reverse of the assembly in OnAttributeChange: 1000 puts 0xE8 in the first slot and 0x03
    // in the second, for each selected channel.
    for (unsigned j = 0; j < attribute->GetKind(); ++j)
        for (const int c : m_selected)
            (void)m_attrib.SetAttribute(c, index + int(j), unsigned(*value >> (8 * j)) & 0xFFu);
}

} // namespace vx::ui
