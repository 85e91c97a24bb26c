// The command section of the channel dialog: the first selected channel's
// command registers, the chosen register's actions or bounded value, Send,
// and the two "Create Item" buttons that add a command or attribute item to
// the device's item tree.
#ifndef VX_DIALOGMODELS_CHANNEL_COMMAND_SECTION_H
#define VX_DIALOGMODELS_CHANNEL_COMMAND_SECTION_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <platform/oleauto.h>

#include "dialogmodels/value_bounds.h"
#include "ui/ui_services.h"

class CAttribute;
class CChannel;
class CCommandReg;

namespace vx::ui {

// What the section's handlers act on, from the dialog that holds it.
struct CommandTarget {
    UIServices &ui;
    const std::string &commName;
    const std::string &deviceName;
    SAFEARRAY **itemTree; // NULL or holding no device: not created yet
    std::span<const int> channels; // the selected channels, ascending, never empty
};

class CCommandSection {
public:
    // What a Send or Create Item came to.
    enum class Outcome {
        Done,        // sent or created, and said so
        NotCreated,  // the device has no item tree: 1212 shown
        NoValue,     // an empty value edit: nothing sent, nothing shown
        OutOfRange,  // 1316 shown; the value edit takes the focus
        Failed,      // the failure's text shown
    };

    // Fills the section from the first selected channel's record (NULL for
    // none): the offered registers by name, the remembered name selected
    // when it is still there, else the first; then OnCommandChange. Without
    // registers the list holds "None" alone and the section is disabled.
    void Refresh(const CChannel *channel);
    // The chosen register: its actions (label "Action", the first chosen,
    // bounds 0 to 255) or, for a bounded one, the empty value edit labelled
    // "Value (low to high)".
    void OnCommandChange();

    // The user's choices (inline: the Qt dialog sets them, then runs the
    // dialog's handler). A new command choice takes effect in OnCommandChange.
    void SelectCommand(int index) { m_selected = index >= 0 && size_t(index) < m_names.size() ? index : -1; }
    void SelectAction(int index) { m_action = index; }
    void SetValueText(std::string text) { m_valueText = std::move(text); }

    // OnSend: the chosen action's value, or the bounded value typed, to every
    // selected channel at once.
    Outcome Send(const CommandTarget &target);
    // OnCreateCommandItem, OnCreateAttributeItem: a command item of the
    // chosen register, an attribute item of attribute (of channel's record).
    Outcome CreateCommandItem(const CommandTarget &target);
    static Outcome CreateAttributeItem(const CommandTarget &target, const CChannel &channel,
                                       const CAttribute &attribute);

    // What the dialog draws.
    bool Enabled() const { return !m_registers.empty(); }
    const std::vector<std::string> &CommandNames() const { return m_names; }
    int SelectedCommand() const { return m_selected; }
    const CCommandReg *SelectedRegister() const;
    bool ShowsValueEdit() const { return m_bounded; }
    const std::vector<std::string> &ActionNames() const { return m_actions; }
    int SelectedAction() const { return m_action; }
    const std::string &Label() const { return m_label; }
    const std::string &ValueText() const { return m_valueText; }
    ValueBounds Bounds() const { return m_bounds; }

private:
    static Outcome CreateItem(const CommandTarget &target, std::string_view baseName, WORD selectorMask,
                              bool attribute, ValueBounds bounds);

    const CChannel *m_channel = nullptr;
    std::vector<const CCommandReg *> m_registers; // in list order
    std::vector<std::string> m_names;
    int m_selected = -1;
    bool m_bounded = false;
    std::vector<std::string> m_actions;
    std::vector<WORD> m_actionValues;
    int m_action = -1;
    std::string m_label;
    std::string m_valueText;
    ValueBounds m_bounds;
};

} // namespace vx::ui

#endif
