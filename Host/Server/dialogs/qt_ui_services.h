// The UI services with Qt Widgets. Every call that shows a window holds an
// ApplicationScope for its duration and catches everything, so nothing
// thrown reaches the caller or Qt's event loop.
#ifndef VX_DIALOGS_QT_UI_SERVICES_H
#define VX_DIALOGS_QT_UI_SERVICES_H

#include <mutex>
#include <string>
#include <vector>

#include "ui/ui_services.h"

namespace vx::ui {

class QtUIServices final : public UIServices {
public:
    // applicationTitle: the caption of message boxes given none.
    explicit QtUIServices(std::string applicationTitle);

    Button ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                       MessageButtons buttons = MessageButtons::Ok) override;
    void BeginWaitCursor() override;
    void RestoreWaitCursor() override;
    void EndWaitCursor() override;
    void ShowHelp(const HelpRequest &request) override;
    std::optional<HelpRequest> LastHelp() const override;
    std::optional<std::string> ChooseFile(const FileRequest &request) override;
    std::unique_ptr<ProgressWindow> OpenProgress(std::string_view caption) override;
    // The progress dialog of Find Devices.
    std::unique_ptr<OwnerWindow> SafeOwner() override;
    std::unique_ptr<ProgressDialogWindow> OpenProgressDialog(CVxDialogModel &model) override;

private:
    const std::string m_title;
    mutable std::mutex m_lock;
    std::optional<HelpRequest> m_lastHelp;
    std::vector<bool> m_waitCursors; // per Begin: whether it set Qt's override cursor
};

} // namespace vx::ui

#endif
