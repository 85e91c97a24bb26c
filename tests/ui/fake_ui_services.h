// UI services for tests: every call is recorded, message boxes answer the
// buttons a test scripts (Ok when none is left), file choosers the paths it
// scripts, and progress windows report Cancel from a scripted position.
#ifndef VX_TEST_FAKE_UI_SERVICES_H
#define VX_TEST_FAKE_UI_SERVICES_H

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ui/ui_services.h"

namespace vx::ui {

struct RecordedMessage {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    bool operator==(const RecordedMessage &) const = default;
};

struct RecordedProgress {
    std::string caption;
    std::vector<std::string> texts;
    int low = 0, high = 100;
    std::vector<int> positions;
};

class FakeUIServices final : public UIServices {
public:
    // Scripting.
    void AnswerNext(Button button);
    void ChooseNext(std::optional<std::string> path);
    // Progress windows opened from now on report Cancel once they reach position.
    void CancelProgressAt(int position);
    // No window can be shown: messages answer None, no file, no progress window.
    void SetHeadless(bool headless);

    // What happened.
    std::vector<RecordedMessage> Messages() const;
    std::vector<FileRequest> FileRequests() const;
    std::vector<RecordedProgress> Progress() const;
    int WaitCursorDepth() const;
    int WaitCursorRestores() const;
    std::vector<HelpRequest> HelpRequests() const;

    Button ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                       MessageButtons buttons = MessageButtons::Ok) override;
    void BeginWaitCursor() override;
    void RestoreWaitCursor() override;
    void EndWaitCursor() override;
    void ShowHelp(const HelpRequest &request) override;
    std::optional<HelpRequest> LastHelp() const override;
    std::optional<std::string> ChooseFile(const FileRequest &request) override;
    std::unique_ptr<ProgressWindow> OpenProgress(std::string_view caption) override;

private:
    class Window;
    mutable std::mutex m_lock;
    std::deque<Button> m_buttons;
    std::deque<std::optional<std::string>> m_paths;
    std::optional<int> m_cancelAt;
    bool m_headless = false;
    std::vector<RecordedMessage> m_messages;
    std::vector<FileRequest> m_fileRequests;
    std::vector<RecordedProgress> m_progress;
    std::vector<HelpRequest> m_help;
    int m_waitDepth = 0;
    int m_waitRestores = 0;
};

} // namespace vx::ui

#endif
