// A dialog factory for offscreen tests that runs each dialog's real Qt
// window with the script given for its template.
#ifndef VX_TESTS_UI_SCRIPTED_WINDOWS_H
#define VX_TESTS_UI_SCRIPTED_WINDOWS_H

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <qtui/application_scope.h>
#include "core/status.h"
#include "dialogs/qt_dialog_runner.h"
#include "ui/dialog_factory.h"

namespace vx::ui {

// Runs each dialog's real window with the script given for its template
// (templates without one are absent), and lets the test look at the model
// as it opens and closes.
class ScriptedWindows final : public DialogFactory {
public:
    explicit ScriptedWindows(UIServices &ui) : m_ui(ui) {}
    UIServices &UI() override { return m_ui; }
    std::unique_ptr<WindowScope> OpenWindow() override
    {
        auto scope = std::make_unique<Scope>();
        return scope->app.Ok() ? std::move(scope) : nullptr;
    }
    bool Has(UINT templateId) override { return scripts.count(templateId) != 0; }
    int Run(CVxDialogModel &model) override
    {
        if (opened)
            opened(model);
        const DialogScript script{scripts.at(model.TemplateId())};
        int end = kDialogCancel;
        if (const DWORD st = QtDialogRunner().RunModal(model, &script, &end))
            ThrowStatus(st);
        if (closed)
            closed(model);
        return end;
    }

    std::map<UINT, std::string> scripts;
    std::function<void(CVxDialogModel &)> opened, closed;

private:
    struct Scope : WindowScope {
        ApplicationScope app;
    };
    UIServices &m_ui;
};

} // namespace vx::ui

#endif
