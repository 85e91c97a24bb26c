// The channel dialog's command section, Send and the two "Create Item"
// buttons.
#include "dialogmodels/channel_dialog.h"

#include <algorithm>
#include <cstdio>

#include "core/export_frame.h"
#include "dialogmodels/channel_command_items.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "ui/status_text.h"

namespace vx::ui {
namespace {

// The section's controls, enabled only for a channel with registers.
constexpr UINT kCommandControls[] = {IDC_CH_CMD_LIST,  IDC_CH_CMD_ACTIONS, IDC_CH_CMD_EDIT,
                                     IDC_CH_CMD_LABEL, IDC_CH_SEND,        IDC_CH_CMD_CREATE};

} // namespace

// Maps the list index to a register id and looks that up in the first selected channel.
// m_commandIds runs parallel to the list entries; when the list shows only its placeholder the ids
// are empty, so index 0 yields null.
const CCommandReg *CConfigureDialog::SelectedCommandReg() const
{
    const int index = Control(IDC_CH_CMD_LIST).selection;
    const CChannel *channel = FirstChannel();
    if (!channel || index < 0 || size_t(index) >= m_commandIds.size())
        return nullptr;
    return channel->FindCommandReg(m_commandIds[size_t(index)]);
}

// Runs after m_selected has been rebuilt, since FirstChannel reads it. The list is filled from the
// first selected channel alone; the other selected channels share its type.
void CConfigureDialog::RefreshCommandSection()
{
    ControlState &list = Control(IDC_CH_CMD_LIST);
    // Must be read before Clear, which drops the entries it comes from.
    const std::string remembered = list.SelectedText();
    list.Clear();
    m_commandIds.clear();
    m_commandByName.clear();
    if (const CChannel *channel = FirstChannel())
        for (const CCommandReg *reg : OfferedCommandRegisters(*channel)) {
            m_commandIds.push_back(reg->GetId());
            // emplace keeps the first register if two have the same name.
            m_commandByName.emplace(reg->GetName(), reg);
            list.entries.push_back(reg->GetName());
        }
    const bool any = !m_commandIds.empty();
    for (UINT id : kCommandControls)
        Control(id).enabled = any;
    // The placeholder goes into the list but not into m_commandIds, so it can be shown and
    // selected without standing for a register.
    if (!any)
        list.entries.push_back(LoadText(IDS_CH_NONE));
    const auto it = std::find(list.entries.begin(), list.entries.end(), remembered);
    // A register that is still offered stays chosen when the user moves to another channel;
    // otherwise the choice falls back to the first entry.
    list.selection = any && it != list.entries.end() ? int(it - list.entries.begin()) : 0;
    // Setting the selection in code runs no handler, so the actions, value edit and bounds are
    // brought in line here.
    OnCommandChange();
}

void CConfigureDialog::OnCommandChange()
{
    ControlState &actions = Control(IDC_CH_CMD_ACTIONS);
    ControlState &edit = Control(IDC_CH_CMD_EDIT);
    ControlState &label = Control(IDC_CH_CMD_LABEL);
    // Both inputs are emptied whichever one will show, so no action or typed text survives from
    // the previous register.
    actions.Clear();
    edit.text.clear();
    m_commandLow = 0;
    m_commandHigh = 255;
    const CCommandReg *reg = SelectedCommandReg();
    const bool bounded = reg && reg->HasBounds();
    // Exactly one of the two is visible; OnSend makes the same choice through HasBounds when it
    // decides which one to read.
    actions.visible = !bounded;
    edit.visible = bounded;
    if (!bounded) {
        label.text = LoadText(IDS_COMMAND_ACTION_LABEL);
        if (reg)
            for (const auto &[id, command] : reg->Commands())
                actions.entries.push_back(command.GetName());
        actions.selection = actions.entries.empty() ? -1 : 0;
        return;
    }
    // Offered registers have their bounds.
    const ValueBounds bounds = CommandBounds(*FirstChannel(), *reg).value_or(ValueBounds{});
    // Kept for OnSend and OnCreateCommandItem, which take their bounds from these members and not
    // from the register. For a register with bounds 0 to 1000 the label ends in "(0 to 1000)".
    m_commandLow = bounds.low;
    m_commandHigh = bounds.high;
    char text[300];
    std::snprintf(text, sizeof text, "%s (%u to %u)", LoadText(IDS_CH_VALUE).c_str(), unsigned(bounds.low),
                  unsigned(bounds.high));
    label.text = text;
}

// Returns true after showing the message, meaning that the handler has to return. The three button
// handlers call it before they look at the selection.
bool CConfigureDialog::RefuseWithoutItemTree() const
{
    if (HasItemTree(m_itemTree))
        return false;
    UI().ShowMessage(LoadText(IDS_DEVICE_NOT_CREATED), LoadText(IDS_CAPTION_ERROR), MessageIcon::Exclamation);
    return true;
}

// Gathers address, value and count first and touches the device last, so an early return leaves
// the device as it was. A missing register, an empty edit or no chosen action ends it silently; a
// number out of range gets a warning.
void CConfigureDialog::OnSend()
{
    if (RefuseWithoutItemTree())
        return;
    const CCommandReg *reg = SelectedCommandReg();
    if (!reg)
        return;
    // Channels 1 and 3 give the mask 0x000A; together with a register of kind 0 at index 2, mask
    // 0x0004, the address is "000A:0004".
    const std::string address = SelectorAddress(ChannelMask(m_selected), CommandMask(*reg));
    const ValueBounds bounds{m_commandLow, m_commandHigh};
    DWORD value = 0;
    if (reg->HasBounds()) {
        const std::string &typed = Control(IDC_CH_CMD_EDIT).text;
        if (typed.empty())
            return;
        const std::optional<DWORD> parsed = ParseBoundedValue(typed, bounds);
        if (!parsed) {
            UI().ShowMessage(LoadText(IDS_COMMAND_OUT_OF_RANGE), LoadText(IDS_CAPTION_WARNING),
                             MessageIcon::Exclamation);
            // Sends the user back to the edit, whose text is left as typed; "300" against bounds 0
            // to 255 ends here.
            m_focusRequest = IDC_CH_CMD_EDIT;
            return;
        }
        value = *parsed;
    } else {
        // The list keeps names only, so the value is found by searching the register's commands
        // for the chosen name; the first match supplies its id.
        const std::string action = Control(IDC_CH_CMD_ACTIONS).SelectedText();
        const auto &commands = reg->Commands();
        const auto it = std::find_if(commands.begin(), commands.end(),
                                     [&](const auto &entry) { return entry.second.GetName() == action; });
        if (action.empty() || it == commands.end())
            return;
        value = it->second.GetId();
    }
    // At least 1 here: a register was found, which needs a first selected channel.
    const DWORD count = DWORD(m_selected.size());
    DWORD status = 0;
    {
        // The inner block ends the wait cursor before a message box opens.
        WaitCursor wait(UI());
        status = CatchAll([&]() -> DWORD {
            SendChannelCommand(m_commName, m_deviceName, CommandItemRecord(LONG(count), bounds, address, m_deviceName),
                               value, count);
            return 0;
        });
    }
    if (status)
        UI().ShowMessage(StatusText(status), LoadText(IDS_CAPTION_ERROR), MessageIcon::Stop);
    else
        UI().ShowMessage(LoadText(IDS_COMMAND_SENT), LoadText(IDS_CAPTION_SUCCESS), MessageIcon::Information);
}

void CConfigureDialog::OnCreateCommandItem()
{
    if (RefuseWithoutItemTree())
        return;
    // The bounds are those OnCommandChange stored for this register, so it must have run since the
    // last change of selection.
    if (const CCommandReg *reg = SelectedCommandReg())
        CreateChannelItem(reg->GetName(), CommandMask(*reg), false, m_commandLow, m_commandHigh);
}

void CConfigureDialog::OnCreateAttributeItem()
{
    if (RefuseWithoutItemTree())
        return;
    // Works like the command item but takes its mask and bounds from the attribute section's
    // current choice.
    if (const CAttribute *attribute = SelectedAttribute())
        CreateChannelItem(attribute->GetName(), AttributeMask(*attribute), true, AttributeLow(), AttributeHigh());
}

// Common tail of both create buttons: name, address and record are built in that order, and the
// tree is changed only in the last step, so a failure while building leaves it untouched.
void CConfigureDialog::CreateChannelItem(std::string_view baseName, WORD selectorMask, bool attribute, DWORD low,
                                         DWORD high)
{
    const ValueBounds bounds{low, high};
    std::string name;
    const DWORD status = CatchAll([&]() -> DWORD {
        // Reads the current names each time, so a repeated click gets a numbered name instead of a
        // second item with the same one.
        name = CreatedItemName(baseName, m_selected, ItemNames(m_itemTree));
        const std::string address = SelectorAddress(ChannelMask(m_selected), selectorMask);
        const LONG count = LONG(m_selected.size());
        const RecordPtr record = attribute ? AttributeItemRecord(count, bounds, address, m_deviceName)
                                           : CommandItemRecord(count, bounds, address, m_deviceName);
        // The tree receives a copy, and the local record is freed on leaving the lambda, also when
        // something throws.
        return AppendItem(m_itemTree, name, record.get());
    });
    if (status) {
        UI().ShowMessage(LoadText(IDS_ITEM_NOT_CREATED), LoadText(IDS_CAPTION_ERROR), MessageIcon::Exclamation);
        return;
    }
    const std::string made = LoadText(attribute ? IDS_ATTRIBUTE_ITEM_CREATED : IDS_COMMAND_ITEM_CREATED);
    UI().ShowMessage(FormatMessageText(made, {name}), LoadText(IDS_CAPTION_SUCCESS), MessageIcon::Information);
}

} // namespace vx::ui
