/*
 * Stands in for the real interface by appending each action as text to one shared list, so a test
 * can compare the exact order of messages, pauses and progress steps. Progress windows hold a
 * reference to the interface that created them and write to that same list, so they must not
 * outlive it. The event hook runs before an entry is added and therefore sees the list without it.
 */
#include "scripted_ui.h"

#include <cmath>
#include <thread>

namespace vxecfgtest {

namespace {

class CScriptedProgress : public vxecfg::IProgressWindow {
public:
    explicit CScriptedProgress(CScriptedUi &ui) : m_ui(ui) {}

    void Start(UINT textId) override
    {
        ++m_ui.openProgressWindows;
        Record("start " + std::to_string(textId));
    }
    void SetRange(int lower, int upper) override
    {
        Record("range " + std::to_string(lower) + " " + std::to_string(upper));
    }
    void SetStep(int step) override { Record("step " + std::to_string(step)); }
    void StepIt() override { Record("stepit"); }
    // Unlike the other progress calls, closing does not run the event hook.
    void Close() override
    {
        --m_ui.openProgressWindows;
        m_ui.calls.push_back("progress close");
    }

private:
    void Record(const std::string &call)
    {
        m_ui.HandleEvents();
        m_ui.calls.push_back("progress " + call);
    }

    CScriptedUi &m_ui;
};

} // namespace

void CScriptedUi::HandleEvents()
{
    if (onEvents)
        onEvents();
}

void CScriptedUi::MessageBox(std::string_view text, std::string_view caption, vxecfg::MessageIcon icon,
                             HWND owner)
{
    std::string shown = std::string(caption) + ": " + std::string(text);
    calls.push_back("message " + shown);
    messages.push_back({std::move(shown), icon, owner});
}

void CScriptedUi::BeginWaitCursor()
{
    ++cursorDepth;
    ++cursorBegins;
}

void CScriptedUi::EndWaitCursor() { --cursorDepth; }

std::optional<std::string> CScriptedUi::ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                                       HWND)
{
    calls.push_back("choose " + std::string(defaultExtension) + " " + std::string(filter));
    return chosenFile;
}

std::unique_ptr<vxecfg::IProgressWindow> CScriptedUi::CreateProgressWindow()
{
    return std::make_unique<CScriptedProgress>(*this);
}

void CScriptedUi::Pause(std::chrono::milliseconds time)
{
    HandleEvents();
    // Dividing by the scale restores the protocol's own time: at scale 0.1 a wait of 100 ms is
    // logged as "pause 1000". Rounding absorbs the inexact division.
    calls.push_back("pause " + std::to_string(std::lround(double(time.count()) / m_clock.Scale())));
    // Taken after the hook, so the time the hook spends is not counted as part of the pause.
    pauseStarts.push_back(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(time);
}

vxecfg::MessageAnswer CScriptedUi::Ask(std::string_view text, std::string_view caption, vxecfg::MessageIcon icon,
                                       vxecfg::MessageButtons buttons, HWND owner)
{
    std::string shown = std::string(caption) + ": " + std::string(text);
    calls.push_back("ask " + shown);
    messages.push_back({std::move(shown), icon, owner});
    // With the script used up, the answer is the declining one that the buttons offer.
    if (answers.empty())
        return buttons == vxecfg::MessageButtons::kYesNo ? vxecfg::MessageAnswer::kNo : vxecfg::MessageAnswer::kCancel;
    const vxecfg::MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace vxecfgtest
