// The controls of the channel dialog's command section: the command list,
// the action list or value edit with its label, "Send" and "Create Item".
// They draw a CCommandSection and hand the user's actions to the dialog's
// handlers.
#ifndef VX_DIALOGS_CHANNEL_COMMAND_CONTROLS_H
#define VX_DIALOGS_CHANNEL_COMMAND_CONTROLS_H

#include <functional>

#include "dialogmodels/channel_command_section.h"
#include "dialogs/vx_dialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx::ui {

// Control ids and tooltips of the section.
inline constexpr UINT IDC_COMMAND_LIST = 1022;
inline constexpr UINT IDC_COMMAND_ACTION = 2133;
inline constexpr UINT IDC_COMMAND_VALUE = 1034;
inline constexpr UINT IDC_COMMAND_LABEL = 2127;
inline constexpr UINT IDC_COMMAND_SEND = 2264;
inline constexpr UINT IDC_COMMAND_CREATE_ITEM = 2266;
inline constexpr UINT IDC_ATTRIBUTE_CREATE_ITEM = 2265;

class CCommandControls {
public:
    struct Handlers {
        std::function<void()> commandChanged; // the section's choice is set
        std::function<void()> send;
        std::function<void()> createItem;
    };

    // The group is the dialog's; its controls carry their ids and tooltips.
    CCommandControls(CVxDialog &dialog, CCommandSection &section, Handlers handlers);

    QGroupBox *Group() const { return m_group; }
    // Shows the section's state.
    void Draw();
    // After a refused value: the edit takes the focus again.
    void FocusValue();

private:
    CVxDialog &m_dialog;
    CCommandSection &m_section;
    Handlers m_handlers;
    QGroupBox *m_group = nullptr;
    QComboBox *m_commands = nullptr;
    QComboBox *m_actions = nullptr;
    QLineEdit *m_value = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace vx::ui

#endif
