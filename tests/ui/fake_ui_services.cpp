/*
 * Stands in for the real UI by writing calls into lists and answering from queues and flags that
 * the test sets beforehand. One mutex guards all of that state, including what the windows handed
 * out keep for themselves. A window holds a reference to the fake and the index of its entry, so
 * the fake must outlive it, while the entry stays readable after the window is gone. The status
 * callback is the one piece of test code called from here, and it runs with the mutex released.
 */
#include "fake_ui_services.h"

namespace vx::ui {

// Records into its owner's progress entry (by index: the list may grow).
class FakeUIServices::Window final : public ProgressWindow {
public:
    // The cancel position is fixed when the window opens; a later CancelProgressAt does not reach
    // it.
    Window(FakeUIServices &owner, size_t index, std::optional<int> cancelAt)
        : m_owner(owner), m_index(index), m_cancelAt(cancelAt)
    {
    }
    void SetText(std::string_view text) override
    {
        std::lock_guard hold(m_owner.m_lock);
        m_owner.m_progress[m_index].texts.emplace_back(text);
    }
    void SetRange(int low, int high) override
    {
        std::lock_guard hold(m_owner.m_lock);
        m_owner.m_progress[m_index].low = low;
        m_owner.m_progress[m_index].high = high;
    }
    void SetPosition(int position) override
    {
        std::lock_guard hold(m_owner.m_lock);
        m_owner.m_progress[m_index].positions.push_back(position);
        // Cancel latches: with a cancel position of 3, positions 1 and 2 leave it off, 3 or a jump
        // to 5 turns it on, and going back to 0 keeps it on.
        if (m_cancelAt && position >= *m_cancelAt)
            m_cancelled = true;
    }
    bool Cancelled() const override
    {
        std::lock_guard hold(m_owner.m_lock);
        return m_cancelled;
    }

private:
    FakeUIServices &m_owner;
    // Stays valid because entries are only ever appended to the list.
    const size_t m_index;
    const std::optional<int> m_cancelAt;
    bool m_cancelled = false;
};

void FakeUIServices::AnswerNext(Button button)
{
    std::lock_guard hold(m_lock);
    m_buttons.push_back(button);
}

void FakeUIServices::ChooseNext(std::optional<std::string> path)
{
    std::lock_guard hold(m_lock);
    // An empty optional takes a place in the queue too, so a test can script a chooser that yields
    // no file between two that do.
    m_paths.push_back(std::move(path));
}

void FakeUIServices::CancelProgressAt(int position)
{
    std::lock_guard hold(m_lock);
    m_cancelAt = position;
}

void FakeUIServices::SetHeadless(bool headless)
{
    std::lock_guard hold(m_lock);
    m_headless = headless;
}

// Returns a copy made under the lock, as the other list getters do, so a test can look through it
// while other threads go on recording.
std::vector<RecordedMessage> FakeUIServices::Messages() const
{
    std::lock_guard hold(m_lock);
    return m_messages;
}

std::vector<FileRequest> FakeUIServices::FileRequests() const
{
    std::lock_guard hold(m_lock);
    return m_fileRequests;
}

std::vector<RecordedProgress> FakeUIServices::Progress() const
{
    std::lock_guard hold(m_lock);
    return m_progress;
}

// Begins minus ends: zero once they balance, negative if there were more ends. Restores do not
// change it.
int FakeUIServices::WaitCursorDepth() const
{
    std::lock_guard hold(m_lock);
    return m_waitDepth;
}

int FakeUIServices::WaitCursorRestores() const
{
    std::lock_guard hold(m_lock);
    return m_waitRestores;
}

std::vector<HelpRequest> FakeUIServices::HelpRequests() const
{
    std::lock_guard hold(m_lock);
    return m_help;
}

Button FakeUIServices::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                                   MessageButtons buttons)
{
    std::lock_guard hold(m_lock);
    m_messages.push_back({std::string(text), std::string(caption), icon, buttons});
    // Tested after the message is recorded but before the queue is touched, so a headless call is
    // still seen and scripted answers wait for later boxes.
    if (m_headless)
        return Button::None;
    // Ok is the answer whatever buttons were asked for, so a test of a Yes/No box has to script
    // its reply.
    if (m_buttons.empty())
        return Button::Ok;
    const Button b = m_buttons.front();
    m_buttons.pop_front();
    return b;
}

void FakeUIServices::BeginWaitCursor()
{
    std::lock_guard hold(m_lock);
    ++m_waitDepth;
}

void FakeUIServices::RestoreWaitCursor()
{
    std::lock_guard hold(m_lock);
    ++m_waitRestores;
}

void FakeUIServices::EndWaitCursor()
{
    std::lock_guard hold(m_lock);
    --m_waitDepth;
}

void FakeUIServices::ShowHelp(const HelpRequest &request)
{
    std::lock_guard hold(m_lock);
    m_help.push_back(request);
}

std::optional<HelpRequest> FakeUIServices::LastHelp() const
{
    std::lock_guard hold(m_lock);
    if (m_help.empty())
        return std::nullopt;
    return m_help.back();
}

std::optional<std::string> FakeUIServices::ChooseFile(const FileRequest &request)
{
    std::lock_guard hold(m_lock);
    m_fileRequests.push_back(request);
    if (m_headless || m_paths.empty())
        return std::nullopt;
    // The path is moved out first because pop_front destroys the element.
    auto path = std::move(m_paths.front());
    m_paths.pop_front();
    return path;
}

std::unique_ptr<ProgressWindow> FakeUIServices::OpenProgress(std::string_view caption)
{
    std::lock_guard hold(m_lock);
    // Unlike a message or a file request, a refused progress window leaves no entry.
    if (m_headless)
        return nullptr;
    m_progress.push_back({std::string(caption), {}, 0, 100, {}});
    // The index is taken under the same lock as the append, so two threads opening windows at once
    // cannot share an entry. The third window gets index 2.
    return std::make_unique<Window>(*this, m_progress.size() - 1, m_cancelAt);
}

// ---- The progress dialog of Find Devices ----
class FakeUIServices::Owner final : public OwnerWindow {
public:
    // Holds no state of its own: every owner window reads and writes the fake's single enabled
    // flag, which OwnerEnabled can still report after the window is gone.
    explicit Owner(FakeUIServices &owner) : m_owner(owner) {}
    bool IsEnabled() const override
    {
        std::lock_guard hold(m_owner.m_lock);
        return m_owner.m_ownerEnabled;
    }
    void Enable(bool enable) override
    {
        std::lock_guard hold(m_owner.m_lock);
        m_owner.m_ownerEnabled = enable;
    }

private:
    FakeUIServices &m_owner;
};

class FakeUIServices::DialogWindow final : public ProgressDialogWindow {
public:
    DialogWindow(FakeUIServices &owner, size_t index) : m_owner(owner), m_index(index) {}
    ~DialogWindow() override
    {
        // Closing only marks the entry, so the test can examine it afterwards. The mutex is not
        // recursive, so a window must not be destroyed while the lock is held.
        std::lock_guard hold(m_owner.m_lock);
        Entry().open = false;
    }
    void SetCaption(std::string_view caption) override
    {
        std::lock_guard hold(m_owner.m_lock);
        Entry().caption = caption;
    }
    void SetBarRange(int lower, int upper) override
    {
        std::lock_guard hold(m_owner.m_lock);
        Entry().lower = lower;
        Entry().upper = upper;
    }
    void SetBarPosition(int position) override
    {
        std::lock_guard hold(m_owner.m_lock);
        Entry().positions.push_back(position);
    }
    void SetLineText(unsigned controlId, std::string_view text) override
    {
        std::function<void(const std::string &)> callback;
        {
            // The lock ends with this block and the callback is copied out of it, because a
            // callback that calls back into the fake would otherwise deadlock.
            std::lock_guard hold(m_owner.m_lock);
            // The percent line returns before the callback is fetched. Any other id is treated as
            // the status line, not just 1005.
            if (controlId == kPercentLine) {
                m_percent = text;
                Entry().percentLines.push_back(m_percent);
                return;
            }
            m_status = text;
            Entry().statusLines.push_back(m_status);
            callback = m_owner.m_onStatus;
        }
        if (callback)
            callback(m_status);
    }
    std::string LineText(unsigned controlId) const override
    {
        std::lock_guard hold(m_owner.m_lock);
        return controlId == kPercentLine ? m_percent : m_status;
    }
    void DispatchPending() override
    {
        std::lock_guard hold(m_owner.m_lock);
        ++Entry().dispatches;
    }

private:
    static constexpr unsigned kPercentLine = 1004;
    // Takes no lock itself: the caller must hold it, and must not keep the reference beyond it,
    // since opening another dialog may move the entries.
    RecordedProgressDialog &Entry() { return m_owner.m_progressDialogs[m_index]; }

    FakeUIServices &m_owner;
    const size_t m_index;
    // What LineText gives until the first write; this starting text is not recorded among the
    // percent lines.
    std::string m_percent = kProgressPercentTemplate;
    std::string m_status;
};

void FakeUIServices::SetOwner(bool exists, bool enabled)
{
    std::lock_guard hold(m_lock);
    m_ownerExists = exists;
    m_ownerEnabled = enabled;
}

bool FakeUIServices::OwnerEnabled() const
{
    std::lock_guard hold(m_lock);
    return m_ownerEnabled;
}

void FakeUIServices::RefuseProgressDialogs(bool refuse)
{
    std::lock_guard hold(m_lock);
    m_refuseProgressDialogs = refuse;
}

std::vector<RecordedProgressDialog> FakeUIServices::ProgressDialogs() const
{
    std::lock_guard hold(m_lock);
    return m_progressDialogs;
}

void FakeUIServices::OnProgressStatus(std::function<void(const std::string &)> callback)
{
    std::lock_guard hold(m_lock);
    // Replaces the earlier callback; an empty function turns the calls off.
    m_onStatus = std::move(callback);
}

std::unique_ptr<OwnerWindow> FakeUIServices::SafeOwner()
{
    std::lock_guard hold(m_lock);
    // Decided at the time of the call: an owner handed out earlier keeps working after SetOwner
    // says there is none.
    if (!m_ownerExists)
        return nullptr;
    return std::make_unique<Owner>(*this);
}

std::unique_ptr<ProgressDialogWindow> FakeUIServices::OpenProgressDialog(CVxDialogModel &)
{
    std::lock_guard hold(m_lock);
    // Either flag refuses without adding an entry. The refusal flag alone leaves message boxes and
    // plain progress windows working.
    if (m_headless || m_refuseProgressDialogs)
        return nullptr;
    m_progressDialogs.emplace_back();
    return std::make_unique<DialogWindow>(*this, m_progressDialogs.size() - 1);
}
// ---- end of the progress dialog ----

} // namespace vx::ui
