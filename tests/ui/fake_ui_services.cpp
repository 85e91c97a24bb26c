#include "fake_ui_services.h"

namespace vx::ui {

// Records into its owner's progress entry (by index: the list may grow).
class FakeUIServices::Window final : public ProgressWindow {
public:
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
    if (m_headless)
        return Button::None;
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
    auto path = std::move(m_paths.front());
    m_paths.pop_front();
    return path;
}

std::unique_ptr<ProgressWindow> FakeUIServices::OpenProgress(std::string_view caption)
{
    std::lock_guard hold(m_lock);
    if (m_headless)
        return nullptr;
    m_progress.push_back({std::string(caption), {}, 0, 100, {}});
    return std::make_unique<Window>(*this, m_progress.size() - 1, m_cancelAt);
}

} // namespace vx::ui
