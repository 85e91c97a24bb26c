/*
 * Turns a channel's record into a list of registers, tracks which one is chosen, and writes a
 * value through it or adds an item for it to the tree. Refresh must run first and again whenever
 * the first selected channel changes; it ends in OnCommandChange, which settles the actions or
 * bounds that Send and CreateCommandItem later read. Both of those, and the static
 * CreateAttributeItem, start by checking for a device node and report their result as an Outcome
 * after showing any message. Failures thrown while building or sending are turned into a status by
 * CatchAll, so they end in a message box.
 */
#include "dialogmodels/channel_command_section.h"

#include <algorithm>
#include <cstdio>

#include "core/export_frame.h"
#include "dialogmodels/channel_command_items.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "ui/status_text.h"

namespace vx::ui {
namespace {

// The texts the channel dialog's attribute section shares with this one.
constexpr UINT kNoneText = 33493;
constexpr UINT kValueLabel = 33494;

void Say(UIServices &ui, std::string_view text, UINT caption, MessageIcon icon)
{
    ui.ShowMessage(text, LoadResourceString(caption), icon);
}

// True means the message was shown and the caller must stop. It runs ahead of any other check, so
// a device without a tree is reported even when no register is chosen.
bool RefuseWithoutItemTree(const CommandTarget &target)
{
    if (HasItemTree(target.itemTree))
        return false;
    Say(target.ui, LoadResourceString(IDS_DEVICE_NOT_CREATED), IDS_CAPTION_ERROR, MessageIcon::Exclamation);
    return true;
}

} // namespace

void CCommandSection::Refresh(const CChannel *channel)
{
    // Taken before m_registers is replaced, because Enabled() reads it. While the section is
    // disabled the list holds just the placeholder text, which must not be remembered as a
    // register name.
    const std::string remembered = m_selected >= 0 && size_t(m_selected) < m_names.size() && Enabled()
                                       ? m_names[size_t(m_selected)]
                                       : std::string();
    m_channel = channel;
    // The section keeps plain pointers into the channel's record, so that record has to stay alive
    // until the next Refresh.
    m_registers = channel ? OfferedCommandRegisters(*channel) : std::vector<const CCommandReg *>();
    m_names.clear();
    for (const CCommandReg *reg : m_registers)
        m_names.push_back(reg->GetName());
    if (m_names.empty()) {
        // The placeholder has no partner in m_registers, so index 0 is a valid list choice while
        // SelectedRegister still gives null.
        m_names.push_back(LoadResourceString(kNoneText));
        m_selected = 0;
    } else {
        // Matching goes by name because the same register may sit at another index in the new
        // channel's list; with equal names the first one wins.
        const auto it = std::find(m_names.begin(), m_names.end(), remembered);
        m_selected = it == m_names.end() ? 0 : int(it - m_names.begin());
    }
    OnCommandChange();
}

const CCommandReg *CCommandSection::SelectedRegister() const
{
    return m_selected >= 0 && size_t(m_selected) < m_registers.size() ? m_registers[size_t(m_selected)] : nullptr;
}

// Everything that depends on the register is reset first, so a half-typed value or an action index
// from the previous register cannot reach Send.
void CCommandSection::OnCommandChange()
{
    m_actions.clear();
    m_actionValues.clear();
    m_action = -1;
    m_valueText.clear();
    // Back to 0 to 255, which CreateCommandItem also passes on for a register without bounds.
    m_bounds = {};
    const CCommandReg *reg = SelectedRegister();
    m_bounded = reg && reg->HasBounds();
    if (!m_bounded) {
        m_label = LoadResourceString(IDS_COMMAND_ACTION_LABEL);
        if (reg)
            for (const auto &[id, command] : reg->Commands()) {
                // Names and ids are pushed in pairs: the index chosen in m_actions is used as it
                // is to read m_actionValues.
                m_actions.push_back(command.GetName());
                m_actionValues.push_back(id);
            }
        m_action = m_actions.empty() ? -1 : 0;
        return;
    }
    m_bounds = CommandBounds(*m_channel, *reg);
    char label[300];
    std::snprintf(label, sizeof label, "%s (%u to %u)", LoadResourceString(kValueLabel).c_str(), m_bounds.low,
                  m_bounds.high);
    m_label = label;
}

CCommandSection::Outcome CCommandSection::Send(const CommandTarget &target)
{
    if (RefuseWithoutItemTree(target))
        return Outcome::NotCreated;
    const CCommandReg *reg = SelectedRegister();
    if (!reg)
        return Outcome::NoValue;
    // With channels 0 and 2 the channel mask is 0x0005; a register at index 3 of kind 2 gives bits
    // 3 and 4, 0x0018, so the address is "0005:0018".
    const std::string address = SelectorAddress(ChannelMask(target.channels), CommandMask(*reg));
    DWORD value = 0;
    if (m_bounded) {
        if (m_valueText.empty())
            return Outcome::NoValue;
        const std::optional<DWORD> typed = ParseBoundedValue(m_valueText, m_bounds);
        if (!typed) {
            Say(target.ui, LoadResourceString(IDS_COMMAND_OUT_OF_RANGE), IDS_CAPTION_WARNING,
                MessageIcon::Exclamation);
            // Nothing has been sent at this point, and the typed text is kept so that the user can
            // correct it.
            return Outcome::OutOfRange;
        }
        value = *typed;
    } else {
        // m_action comes unchecked from SelectAction, so its range is tested here before it is
        // used as an index.
        if (m_action < 0 || size_t(m_action) >= m_actionValues.size())
            return Outcome::NoValue;
        value = m_actionValues[size_t(m_action)];
    }
    const DWORD count = DWORD(target.channels.size());
    // The record is built inside the lambda as well, so a failed build and a failed write both
    // arrive as a status.
    const DWORD status = CatchAll([&]() -> DWORD {
        SendChannelCommand(target.commName, target.deviceName,
                           CommandItemRecord(LONG(count), m_bounds, address, target.deviceName), value, count);
        return 0;
    });
    if (status) {
        Say(target.ui, StatusText(status), IDS_CAPTION_ERROR, MessageIcon::Stop);
        return Outcome::Failed;
    }
    Say(target.ui, LoadResourceString(IDS_COMMAND_SENT), IDS_CAPTION_SUCCESS, MessageIcon::Information);
    return Outcome::Done;
}

CCommandSection::Outcome CCommandSection::CreateCommandItem(const CommandTarget &target)
{
    if (RefuseWithoutItemTree(target))
        return Outcome::NotCreated;
    const CCommandReg *reg = SelectedRegister();
    if (!reg)
        return Outcome::NoValue;
    return CreateItem(target, reg->GetName(), CommandMask(*reg), false, m_bounds);
}

CCommandSection::Outcome CCommandSection::CreateAttributeItem(const CommandTarget &target, const CChannel &channel,
                                                              const CAttribute &attribute)
{
    if (RefuseWithoutItemTree(target))
        return Outcome::NotCreated;
    return CreateItem(target, attribute.GetName(), AttributeMask(attribute), true,
                      AttributeBounds(channel, attribute));
}

CCommandSection::Outcome CCommandSection::CreateItem(const CommandTarget &target, std::string_view baseName,
                                                     WORD selectorMask, bool attribute, ValueBounds bounds)
{
    std::string name;
    // The name is declared outside the lambda because the success message needs it afterwards.
    const DWORD status = CatchAll([&]() -> DWORD {
        // The names are read from the tree at each call, so creating the same item twice for
        // channel 3 gives "X @Ch3" and then "X @Ch3 0".
        name = CreatedItemName(baseName, target.channels, ItemNames(target.itemTree));
        const std::string address = SelectorAddress(ChannelMask(target.channels), selectorMask);
        const LONG count = LONG(target.channels.size());
        const RecordPtr record = attribute ? AttributeItemRecord(count, bounds, address, target.deviceName)
                                           : CommandItemRecord(count, bounds, address, target.deviceName);
        // AppendItem stores a copy, so the record may be released when the lambda ends. It takes
        // the address of the tree pointer because the array itself may be replaced.
        return AppendItem(target.itemTree, name, record.get());
    });
    if (status) {
        Say(target.ui, LoadResourceString(IDS_ITEM_NOT_CREATED), IDS_CAPTION_ERROR, MessageIcon::Exclamation);
        return Outcome::Failed;
    }
    const UINT made = attribute ? IDS_ATTRIBUTE_ITEM_CREATED : IDS_COMMAND_ITEM_CREATED;
    Say(target.ui, FormatMessageText(LoadResourceString(made), {name}), IDS_CAPTION_SUCCESS,
        MessageIcon::Information);
    return Outcome::Done;
}

} // namespace vx::ui
