/*
 * Keeps the frame log behind one mutex, so that one thread can add entries while others copy,
 * count or await them.
 */
#include "simlog.h"

namespace vxsim {

void CFrameLog::Add(FrameDirection direction, std::string text)
{
    {
        std::lock_guard guard(m_lock);
        m_entries.push_back({std::chrono::steady_clock::now(), direction, std::move(text)});
    }
    // Notified after the unlock, so a woken WaitForSize can take the lock at once.
    m_grown.notify_all();
}

std::vector<FrameLogEntry> CFrameLog::Entries() const
{
    std::lock_guard guard(m_lock);
    return m_entries;
}

size_t CFrameLog::Size() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

void CFrameLog::Clear()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

bool CFrameLog::WaitForSize(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    return m_grown.wait_for(guard, timeout, [&] { return m_entries.size() >= count; });
}

} // namespace vxsim
