// A user interface for the protocol and dialog tests: records every call in
// order, answers the file chooser and questions from its script, and runs a
// hook wherever the real interface would handle events.
#ifndef VX_TESTS_ETHCONFIG_SCRIPTED_UI_H
#define VX_TESTS_ETHCONFIG_SCRIPTED_UI_H

#include <ethconfig/config_clock.h>
#include <ethconfig/dialog_ui.h>

#include <deque>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxecfgtest {

struct ShownMessage {
    std::string text; // "caption: text"
    vxecfg::MessageIcon icon;
    HWND owner;
};

class CScriptedUi : public vxecfg::IDialogUi {
public:
    explicit CScriptedUi(vxecfg::CConfigClock clock) : m_clock(clock) {}

    // Everything but the wait cursor, in order: "message CAPTION: TEXT",
    // "choose EXT FILTER", "progress start ID", "progress range L U",
    // "progress step N", "progress stepit", "progress close", "pause MS"
    // (the unscaled time), "ask CAPTION: TEXT" (also in messages).
    std::vector<std::string> calls;
    std::vector<ShownMessage> messages;
    std::optional<std::string> chosenFile; // nothing: Cancel
    std::function<void()> onEvents;        // runs where events would be handled
    std::vector<std::chrono::steady_clock::time_point> pauseStarts;
    int cursorDepth = 0;
    int cursorBegins = 0;
    int openProgressWindows = 0;
    std::deque<vxecfg::MessageAnswer> answers; // none left: Cancel, or No
    std::vector<std::pair<std::string, UINT>> helps;
    std::vector<HWND> centres;

    void MessageBox(std::string_view text, std::string_view caption, vxecfg::MessageIcon icon, HWND owner) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::optional<std::string> ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                              HWND owner) override;
    std::unique_ptr<vxecfg::IProgressWindow> CreateProgressWindow() override;
    void Pause(std::chrono::milliseconds time) override;
    vxecfg::MessageAnswer Ask(std::string_view text, std::string_view caption, vxecfg::MessageIcon icon,
                              vxecfg::MessageButtons buttons, HWND owner) override;
    void ShowHelp(std::string_view file, UINT contextId) override { helps.emplace_back(file, contextId); }
    void SetCentreReference(HWND window) override { centres.push_back(window); }

    void HandleEvents();

private:
    vxecfg::CConfigClock m_clock;
};

} // namespace vxecfgtest

#endif
