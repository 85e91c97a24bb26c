// UI services for tests: every call is recorded, message boxes answer the
// buttons a test scripts (Ok when none is left), file choosers the paths it
// scripts, and progress windows report Cancel from a scripted position.
#ifndef VX_TEST_FAKE_UI_SERVICES_H
#define VX_TEST_FAKE_UI_SERVICES_H

#include <deque>
#include <functional>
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

// ---- The progress dialog of Find Devices ----
struct RecordedProgressDialog {
    std::string caption;
    int lower = 0, upper = 0;
    std::vector<int> positions;            // of the bar, as set
    std::vector<std::string> percentLines; // every text written to 1004
    std::vector<std::string> statusLines;  // every text written to 1005
    int dispatches = 0;                    // DispatchPending calls
    bool open = true;
};
// ---- end of the progress dialog ----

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

    // ---- The progress dialog of Find Devices ----
    // The safe owner: none, or one enabled or disabled (default: enabled).
    void SetOwner(bool exists, bool enabled = true);
    bool OwnerEnabled() const;
    // Progress dialogs cannot be opened (while windows can).
    void RefuseProgressDialogs(bool refuse);
    std::vector<RecordedProgressDialog> ProgressDialogs() const;
    // Called after each status line written, with the fake locked out of it.
    void OnProgressStatus(std::function<void(const std::string &)> callback);
    std::unique_ptr<OwnerWindow> SafeOwner() override;
    std::unique_ptr<ProgressDialogWindow> OpenProgressDialog(CVxDialogModel &model) override;
    // ---- end of the progress dialog ----

private:
    class Window;
    // ---- The progress dialog of Find Devices ----
    class Owner;
    class DialogWindow;
    bool m_ownerExists = true;
    bool m_ownerEnabled = true;
    bool m_refuseProgressDialogs = false;
    std::vector<RecordedProgressDialog> m_progressDialogs;
    std::function<void(const std::string &)> m_onStatus;
    // ---- end of the progress dialog ----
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
