// What every dialog of the configurator works with: the user interface, the
// protocol engine, the host-name seam, the runner that shows the dialogs it
// opens in turn, and the protocol's clock.
#ifndef VX_ETHCONFIG_DIALOG_CONTEXT_H
#define VX_ETHCONFIG_DIALOG_CONTEXT_H

#include <ethconfig/config_clock.h>
#include <ethconfig/config_engine.h>
#include <ethconfig/dialog_ui.h>
#include <ethconfig/host_names.h>

namespace vxecfg {

class CNetworkDevicesDialog;
class CVX2400Properties;
class CSuggestSettingsDialog;

// Runs a dialog modally; true when it closed with OK. The runner calls the
// model's OnInit once the dialog exists, and closes it at once when that
// gives false.
class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    virtual bool RunDevices(CNetworkDevicesDialog &dialog) = 0;
    virtual bool RunProperties(CVX2400Properties &sheet) = 0;
    virtual bool RunSuggest(CSuggestSettingsDialog &dialog) = 0;
};

struct CDialogContext {
    IDialogUi &ui;
    CConfigEngine &engine;
    IHostResolver &resolver;
    IDialogRunner &runner;
    CConfigClock clock;
};

// A control's tooltip: its control id and string id.
struct ControlTip {
    UINT control;
    UINT text;
};

// The state every dialog model shares: its template, the window the view
// gives it (owner of its messages, centre of its progress windows) and help.
class CConfigDialogModel {
public:
    CConfigDialogModel(UINT templateId, CDialogContext &context) : m_templateId(templateId), m_context(context) {}
    virtual ~CConfigDialogModel() = default;
    CConfigDialogModel(const CConfigDialogModel &) = delete;
    CConfigDialogModel &operator=(const CConfigDialogModel &) = delete;

    UINT TemplateId() const { return m_templateId; }
    CDialogContext &Context() const { return m_context; }
    HWND Window() const { return m_window; }
    void SetWindow(HWND window) { m_window = window; }

    // The help key on a control: a context popup of the help file.
    void ShowHelp(UINT controlId) { m_context.ui.ShowHelp(kHelpFile, controlId); }

protected:
    void Message(std::string_view text, std::string_view caption, MessageIcon icon)
    {
        m_context.ui.MessageBox(text, caption, icon, m_window);
    }
    // New progress windows are centred over this dialog.
    void CentreOverThis() { m_context.ui.SetCentreReference(m_window); }

private:
    const UINT m_templateId;
    CDialogContext &m_context;
    HWND m_window = nullptr;
};

} // namespace vxecfg

#endif
