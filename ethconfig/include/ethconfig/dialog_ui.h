// What the configurator's dialogs need of the user interface beyond the
// protocol's seam: questions with buttons, context help, and the window new
// progress windows are centred over.
#ifndef VX_ETHCONFIG_DIALOG_UI_H
#define VX_ETHCONFIG_DIALOG_UI_H

#include <ethconfig/config_ui.h>

namespace vxecfg {

enum class MessageButtons { kOk, kOkCancel, kYesNo };
enum class MessageAnswer { kOk, kCancel, kYes, kNo };

inline constexpr char kHelpFile[] = "varnex.hlp";

class IDialogUi : public IConfigUi {
public:
    virtual MessageAnswer Ask(std::string_view text, std::string_view caption, MessageIcon icon,
                              MessageButtons buttons, HWND owner) = 0;
    // There is no help viewer: the request (file and context id) is recorded.
    virtual void ShowHelp(std::string_view file, UINT contextId) = 0;
    // The library-wide window new progress windows are centred over.
    virtual void SetCentreReference(HWND window) = 0;
};

} // namespace vxecfg

#endif
