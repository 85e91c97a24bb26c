// What the dialog library offers besides the UI services: the window rule
// and the modal run of a dialog for a model. Free of Qt; the dialog library
// implements it.
#ifndef VX_UI_DIALOG_RUNNER_H
#define VX_UI_DIALOG_RUNNER_H

#include <memory>
#include <string>

#include <platform/wintypes.h>

namespace vx::ui {

class CVxDialogModel;

// The application object a window needs, held for one call.
class WindowScope {
public:
    virtual ~WindowScope() = default;
};

// Actions played on a dialog once it shows, one a line, each naming a control
// by its id:
//   type <id> <text>    focus the control and type the text key by key
//   click <id>          press and release the mouse button over the control
//   focus <id>          give the control the keyboard focus
//   key <id> <key>      a key (Return, Escape, Tab, F1) to the control; id 0:
//                       to the control that has the focus
//   whatsthis <id>      a What's-This request on the control
//   shot <file>         render the dialog (Fusion style, the fixed font) to a PNG
// A dialog still open after the last action is cancelled.
struct DialogScript {
    std::string actions;
};

// IDOK and IDCANCEL: how a modal dialog ended.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

class DialogRunner {
public:
    virtual ~DialogRunner() = default;

    // The window rule: the host's application when there is one and this is
    // its thread; else, on the main thread with a reachable display, one
    // made for the scope. nullptr, with reason, when no window can be shown.
    virtual std::unique_ptr<WindowScope> OpenWindow(std::string &reason) noexcept = 0;

    // Whether the library has a dialog for the template id.
    virtual bool Has(UINT templateId) const noexcept = 0;

    // Runs the dialog of model modally inside an open window scope, playing
    // script when given; *end gets kDialogOk or kDialogCancel. A status when
    // it could not run: 32837 no such dialog, 32835 out of memory, 32839
    // anything else.
    virtual DWORD RunModal(CVxDialogModel &model, const DialogScript *script, int *end) noexcept = 0;
};

inline constexpr char kDialogRunnerEntry[] = "VxDialogRunner";
using PFN_VxDialogRunner = DialogRunner *(*)();

} // namespace vx::ui

#endif
