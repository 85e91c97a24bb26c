// What the dialogs need from a window system, without naming one: message
// boxes, the wait cursor, help, file choosers and progress windows. The dialog
// library implements it with Qt; tests use a scripted fake. Texts are 8-bit
// (ISO-8859-1), as everywhere in the server.
//
// No call throws. Calls that show a window may fail (no display, wrong
// thread); they then answer Button::None, no file or no window, and the
// caller gives up with the dialog's failure status.
#ifndef VX_UI_UI_SERVICES_H
#define VX_UI_UI_SERVICES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vx::ui {

class CVxDialogModel;

enum class MessageIcon { None, Stop, Exclamation, Information, Question };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

// The button that ended a message box, with the numbers dialogs compare
// against; None: the box could not be shown.
enum class Button { None = 0, Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

// The help command of a control's context popup.
inline constexpr uint32_t kHelpContextPopup = 8;

// A help request: the help file, the context popup's context id and the
// help command.
struct HelpRequest {
    std::string file;
    uint32_t contextId = 0;
    uint32_t command = kHelpContextPopup;
    bool operator==(const HelpRequest &) const = default;
};

struct FileRequest {
    bool save = false;  // a file to write (else one that exists, to read)
    std::string title;  // empty: the window system's own
    std::string start;  // folder or file to start from; may be empty
    std::string filter; // "Module information files (*.mis)"; empty: every file
};

// A window that shows how far a long operation has come and lets the user
// cancel it. It stays open until it is destroyed.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void SetText(std::string_view text) = 0;
    virtual void SetRange(int low, int high) = 0;
    // Also lets the window handle its input, so that Cancel is seen.
    virtual void SetPosition(int position) = 0;
    virtual bool Cancelled() const = 0;
};

// ---- The progress dialog of Find Devices (template 102) ----
// A modeless window without buttons: a bar (control 1003), a percent line
// (1004, starting with the template's text) and a status line (1005). Its
// model keeps the range and position; the window only shows them. It lives
// until it is destroyed.
inline constexpr char kProgressPercentTemplate[] = " 0 % Complete";

class ProgressDialogWindow {
public:
    virtual ~ProgressDialogWindow() = default;
    virtual void SetCaption(std::string_view caption) = 0;
    virtual void SetBarRange(int lower, int upper) = 0;
    virtual void SetBarPosition(int position) = 0;
    // The text of a line (1004 or 1005) as shown.
    virtual void SetLineText(unsigned controlId, std::string_view text) = 0;
    virtual std::string LineText(unsigned controlId) const = 0;
    // Handles every event pending for the windows of this thread, so that
    // they stay drawn while a long operation blocks it.
    virtual void DispatchPending() = 0;
};

// A window that a modeless window belongs to and disables while it shows.
class OwnerWindow {
public:
    virtual ~OwnerWindow() = default;
    virtual bool IsEnabled() const = 0;
    virtual void Enable(bool enable) = 0;
};
// ---- end of the progress dialog ----

class UIServices {
public:
    virtual ~UIServices() = default;

    // caption empty: the application title.
    virtual Button ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                               MessageButtons buttons = MessageButtons::Ok) = 0;

    // Use WaitCursor rather than these. RestoreWaitCursor shows the wait
    // cursor again after a step that may have shown a window.
    virtual void BeginWaitCursor() = 0;
    virtual void RestoreWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // There is no help viewer: a request is recorded, and the last one kept.
    virtual void ShowHelp(const HelpRequest &request) = 0;
    virtual std::optional<HelpRequest> LastHelp() const = 0;

    // The path chosen; nothing when the user cancelled or no window could be shown.
    virtual std::optional<std::string> ChooseFile(const FileRequest &request) = 0;

    // Nothing when no window could be shown.
    virtual std::unique_ptr<ProgressWindow> OpenProgress(std::string_view caption) = 0;

    // ---- The progress dialog of Find Devices ----
    // The owner of a window made without a parent: the application's active
    // top-level window (the modal dialog that runs, where one does); nothing
    // when there is none.
    virtual std::unique_ptr<OwnerWindow> SafeOwner() { return nullptr; }
    // The window of the progress dialog model (template 102), shown; nothing
    // when no window can be shown.
    virtual std::unique_ptr<ProgressDialogWindow> OpenProgressDialog(CVxDialogModel &model)
    {
        (void)model;
        return nullptr;
    }
    // ---- end of the progress dialog ----
};

// The wait cursor for the life of a scope, removed on every exit path.
class WaitCursor {
public:
    explicit WaitCursor(UIServices &ui) : m_ui(ui) { m_ui.BeginWaitCursor(); }
    ~WaitCursor() { m_ui.EndWaitCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    void Restore() { m_ui.RestoreWaitCursor(); }

private:
    UIServices &m_ui;
};

} // namespace vx::ui

#endif
