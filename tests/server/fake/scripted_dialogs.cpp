// The scripted dialog factory of libvarnex-test.so.
#include "scripted_dialogs.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "core/status.h"
#include "dialogmodels/diff_model.h"
#include "fake_ui_services.h"
#include "ui/dialog_factory.h"
#include "ui/dialog_library.h"

using namespace vx::ui;

namespace {

// Lets a test decide how dialogs end without anyone at the screen. Run copies the current plan and
// callback under the lock, calls the callback, and then throws, plays the script on the Qt dialog,
// or sets the fields in the model and ends it with OK or Cancel. The test entries reach the same
// factory through g_scripted to change the plan and to read back counts, messages and help
// requests. VxTestInstallDialogFactory must come first, because it sets that pointer.
struct Plan {
    int end = VXTEST_DIALOG_OK;
    std::string fields;
    std::string script;
    DWORD status = 0;
};

class ScriptedFactory final : public DialogFactory {
public:
    UIServices &UI() override { return ui; }
    std::unique_ptr<WindowScope> OpenWindow() override { return QtDialogs().OpenWindow(); }
    bool Has(UINT) override { return true; }

    int Run(CVxDialogModel &model) override
    {
        Plan plan;
        void (*callback)(void *) = nullptr;
        void *context = nullptr;
        {
            // Released before the callback runs, so the callback may itself call the entries that
            // take this lock. A plan it sets applies from the next dialog, since this run uses its
            // copy.
            std::lock_guard hold(lock);
            ++runs;
            lastTemplate = model.TemplateId();
            plan = this->plan;
            callback = this->callback;
            context = this->context;
        }
        if (callback)
            callback(context);
        switch (plan.end) {
        case VXTEST_DIALOG_BAD_ALLOC:
            throw std::bad_alloc();
        case VXTEST_DIALOG_STATUS:
            ThrowStatus(plan.status);
        case VXTEST_DIALOG_OTHER:
            throw std::runtime_error("scripted failure");
        case VXTEST_DIALOG_QT:
            return RunQt(model, plan.script);
        default:
            break;
        }
        SetFields(model, plan.fields);
        // A model that refuses OK is cancelled rather than left open, so the run always comes to
        // an end. The planned Cancel takes the same path, with its fields already set.
        if (plan.end == VXTEST_DIALOG_OK && model.OnOK())
            return kDialogOk;
        model.OnCancel();
        return kDialogCancel;
    }

    FakeUIServices ui;
    std::mutex lock;
    Plan plan;
    DWORD runs = 0;
    DWORD lastTemplate = 0;
    void (*callback)(void *) = nullptr;
    void *context = nullptr;

private:
    // Splits each line at its first '=': "12=ab\n13=x=y" sets control 12 to "ab" and 13 to "x=y".
    // Lines without '=' are skipped, and the last one needs no newline. An id that does not start
    // with a number makes std::stoul throw out of Run.
    static void SetFields(CVxDialogModel &model, const std::string &fields)
    {
        size_t at = 0;
        while (at < fields.size()) {
            size_t end = fields.find('\n', at);
            if (end == std::string::npos)
                end = fields.size();
            const std::string line = fields.substr(at, end - at);
            if (const size_t eq = line.find('='); eq != std::string::npos)
                model.SetField(UINT(std::stoul(line.substr(0, eq))), line.substr(eq + 1));
            at = end + 1;
        }
    }

    static int RunQt(CVxDialogModel &model, const std::string &script)
    {
        std::string error;
        DialogRunner *runner = DialogServices(error) ? LoadedDialogRunner() : nullptr;
        // Without the dialog library there is nothing to play the script on, so the run ends with
        // a status instead of a result.
        if (!runner)
            ThrowStatus(HS_CANCELLED);
        const DialogScript actions{script};
        // Starts as Cancel, so a run that sets no result does not pass for OK.
        int end = kDialogCancel;
        if (const DWORD status = runner->RunModal(model, &actions, &end))
            ThrowStatus(status);
        return end;
    }
};

ScriptedFactory *g_scripted = nullptr; // owned by the factory slot

// Returns the full length even when the copy is cut: "abcdef" with size 4 gives "abc" and 6. A
// null out just measures; the buffer then needs one byte more for the zero.
DWORD CopyOut(const std::string &text, char *out, DWORD size)
{
    if (out && size) {
        const size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return DWORD(text.size());
}

} // namespace

void VxTestInstallDialogFactory(void)
{
    auto factory = std::make_unique<ScriptedFactory>();
    // Taken before the move empties factory. A second install points it at a new factory, with a
    // default plan and no runs.
    g_scripted = factory.get();
    InstallDialogFactory(std::move(factory));
}

void VxTestDialogPlan(int end, const char *fields, const char *script, DWORD status)
{
    std::lock_guard hold(g_scripted->lock);
    // Replaces the whole plan. Null texts become empty ones, since a std::string cannot be built
    // from null.
    g_scripted->plan = {end, fields ? fields : "", script ? script : "", status};
}

DWORD VxTestDialogRuns(void)
{
    std::lock_guard hold(g_scripted->lock);
    return g_scripted->runs;
}

DWORD VxTestDialogLastTemplate(void)
{
    std::lock_guard hold(g_scripted->lock);
    return g_scripted->lastTemplate;
}

void VxTestOnDialogRun(void (*callback)(void *), void *context)
{
    std::lock_guard hold(g_scripted->lock);
    g_scripted->callback = callback;
    g_scripted->context = context;
}

DWORD VxTestDialogMessages(char *out, DWORD size)
{
    std::string text;
    for (const RecordedMessage &m : g_scripted->ui.Messages())
        text += m.caption + "|" + m.text + "\n";
    return CopyOut(text, out, size);
}

DWORD VxTestDialogHelp(char *out, DWORD size)
{
    std::string text;
    for (const HelpRequest &h : g_scripted->ui.HelpRequests())
        text += h.file + "|" + std::to_string(h.contextId) + "|" + std::to_string(h.command) + "\n";
    return CopyOut(text, out, size);
}

// The window scope stays open until the question is answered. Exceptions become status codes here,
// and choice is written only on success.
DWORD VxTestAskDeviceOrFile(int32_t *choice)
{
    try {
        DialogFactory &factory = Dialogs();
        const std::unique_ptr<WindowScope> window = factory.OpenWindow();
        if (!window)
            return HS_CANCELLED;
        *choice = AskDeviceOrFile(factory);
        return 0;
    } catch (const CHSStatusError &e) {
        return e.code;
    } catch (...) {
        return HS_UNKNOWN_ERROR;
    }
}
