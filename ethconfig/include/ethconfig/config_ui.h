// What the configuration protocol needs of the user interface: message
// boxes, the wait cursor, an open-file chooser, the progress window and a
// pause that keeps the interface alive. The dialogs supply an implementation
// on their toolkit; tests supply a scripted one.
#ifndef VX_ETHCONFIG_CONFIG_UI_H
#define VX_ETHCONFIG_CONFIG_UI_H

#include <platform/wintypes.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vxecfg {

enum class MessageIcon { kNone, kInformation, kWarning, kStop, kQuestion };

// A modeless progress window. Start disables the window it belongs to and
// Close enables it again; every call first handles the events waiting for
// the thread, so the rest of the interface stays alive.
class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void Start(UINT textId) = 0;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetStep(int step) = 0;
    virtual void StepIt() = 0;
    virtual void Close() = 0;
};

class IConfigUi {
public:
    virtual ~IConfigUi() = default;
    // owner null: the library's own message box over the active window.
    virtual void MessageBox(std::string_view text, std::string_view caption, MessageIcon icon, HWND owner) = 0;
    // Nested begin/end pairs; the cursor is back when the outermost ends.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // The chosen file's path, nothing on Cancel. filter: "Name (*.ext)" entries separated by ";;".
    virtual std::optional<std::string> ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                                      HWND owner) = 0;
    virtual std::unique_ptr<IProgressWindow> CreateProgressWindow() = 0;
    // Waits for the time while handling the thread's events.
    virtual void Pause(std::chrono::milliseconds time) = 0;
};

// The wait cursor for one scope.
class CWaitCursorScope {
public:
    explicit CWaitCursorScope(IConfigUi &ui) : m_ui(ui) { m_ui.BeginWaitCursor(); }
    ~CWaitCursorScope() { m_ui.EndWaitCursor(); }
    CWaitCursorScope(const CWaitCursorScope &) = delete;
    CWaitCursorScope &operator=(const CWaitCursorScope &) = delete;

private:
    IConfigUi &m_ui;
};

} // namespace vxecfg

#endif
