// The base of every dialog's model: the state and behaviour of one dialog,
// free of any window system, tested without Qt. The thin Qt dialog of the
// dialog library draws it and forwards the user's actions to it. Models
// live in the server library; the dialog library reaches them only through
// their virtual functions and the inline ones of their headers.
#ifndef VX_UI_DIALOG_MODEL_H
#define VX_UI_DIALOG_MODEL_H

#include <exception>
#include <string>
#include <string_view>

#include <platform/wintypes.h>

#include "ui/ui_services.h"

namespace vx::ui {

inline constexpr char kHelpFile[] = "varnex.hlp";

class CVxDialogModel {
public:
    CVxDialogModel(UINT templateId, UIServices &ui) : m_templateId(templateId), m_ui(ui) {}
    virtual ~CVxDialogModel() = default;
    CVxDialogModel(const CVxDialogModel &) = delete;
    CVxDialogModel &operator=(const CVxDialogModel &) = delete;

    UINT TemplateId() const { return m_templateId; }
    UIServices &UI() const { return m_ui; }

    // The server string table's text of id (empty when it has none).
    virtual std::string LoadText(UINT id) const;

    // Whether the dialog's controls have context help.
    virtual bool HasHelp() const { return false; }
    // The help id of a control and the request made from it.
    static constexpr DWORD HelpId(UINT templateId, UINT controlId)
    {
        return 0x80000000u + templateId * 0x10000u + controlId;
    }
    virtual void ShowHelp(UINT controlId);

    // A failure caught in a handler of the dialog: a status shows its text,
    // an allocation failure 32835's, anything else 32839's. Never throws.
    virtual void ShowFailure(std::exception_ptr failure) noexcept;

    // The text of an edit control as the user left it, for scripted runs
    // without a window; false when the dialog refuses it (and said why).
    virtual bool SetField(UINT controlId, std::string_view text);

    // OK: true when the dialog may close with OK (it refuses otherwise and
    // said why). Cancel: the dialog closes.
    virtual bool OnOK() { return true; }
    virtual void OnCancel() {}

private:
    const UINT m_templateId;
    UIServices &m_ui;
};

} // namespace vx::ui

#endif
