/*
 * Chooses the dialog factory in force and builds the default one on the separately loaded dialog
 * library. The default factory asks for the library on each call, so a failed load is tried again
 * next time. While the library is unavailable, UI() falls back to standard error, OpenWindow()
 * gives no scope, Has() answers false and Run() throws HS_CANCELLED.
 */
#include "ui/dialog_factory.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "core/status.h"
#include "ui/dialog_library.h"

namespace vx::ui {
namespace {

// Messages while the dialog library cannot be loaded go to standard error.
class StderrUIServices final : public UIServices {
public:
    Button ShowMessage(std::string_view text, std::string_view caption, MessageIcon, MessageButtons) override
    {
        // The views need not end in a zero byte, so their lengths are passed as the precision.
        std::fprintf(stderr, "varnex: %.*s%s%.*s\n", int(caption.size()), caption.data(), caption.empty() ? "" : ": ",
                     int(text.size()), text.data());
        // None tells the caller that no box was shown, so this cannot be taken for the user's
        // answer.
        return Button::None;
    }
    void BeginWaitCursor() override {}
    void RestoreWaitCursor() override {}
    void EndWaitCursor() override {}
    void ShowHelp(const HelpRequest &) override {}
    std::optional<HelpRequest> LastHelp() const override { return std::nullopt; }
    std::optional<std::string> ChooseFile(const FileRequest &) override { return std::nullopt; }
    std::unique_ptr<ProgressWindow> OpenProgress(std::string_view) override { return nullptr; }
};

class QtDialogFactory final : public DialogFactory {
public:
    UIServices &UI() override
    {
        std::string error;
        if (UIServices *ui = DialogServices(error))
            return *ui;
        return m_stderr;
    }

    std::unique_ptr<WindowScope> OpenWindow() override
    {
        std::string reason;
        DialogRunner *runner = Runner(reason);
        std::unique_ptr<WindowScope> scope = runner ? runner->OpenWindow(reason) : nullptr;
        if (!scope)
            std::fprintf(stderr, "varnex: no dialog can be shown: %s\n", reason.c_str());
        return scope;
    }

    bool Has(UINT templateId) override
    {
        std::string error;
        DialogRunner *runner = Runner(error);
        return runner && runner->Has(templateId);
    }

    int Run(CVxDialogModel &model) override
    {
        std::string error;
        DialogRunner *runner = Runner(error);
        if (!runner)
            ThrowStatus(HS_CANCELLED);
        int end = kDialogCancel;
        if (const DWORD status = runner->RunModal(model, nullptr, &end))
            ThrowStatus(status);
        return end;
    }

private:
    // The load has to come first: LoadedDialogRunner() only reads what a successful load stored.
    static DialogRunner *Runner(std::string &error) { return DialogServices(error) ? LoadedDialogRunner() : nullptr; }

    StderrUIServices m_stderr;
};

std::unique_ptr<DialogFactory> g_installed;
std::atomic<DialogFactory *> g_factory{nullptr};

} // namespace

DialogFactory &QtDialogs()
{
    static QtDialogFactory factory;
    return factory;
}

DialogFactory &Dialogs()
{
    DialogFactory *f = g_factory.load();
    return f ? *f : QtDialogs();
}

void InstallDialogFactory(std::unique_ptr<DialogFactory> factory)
{
    // The new pointer is published before the assignment destroys the old factory, so g_factory
    // does not point at a destroyed one in between. References to the old factory dangle
    // afterwards.
    g_factory.store(factory.get());
    g_installed = std::move(factory);
}

} // namespace vx::ui
