#include "core/request_queue.h"

#include <algorithm>

#include "core/task.h"
#include "core/timestamp.h"

CRequestQueue::CRequestQueue() = default;

void CRequestQueue::Signal()
{
    std::lock_guard lock(m_lock);
    m_event.Set();
}

void CRequestQueue::Enqueue(std::shared_ptr<CTask> task)
{
    std::lock_guard lock(m_lock);
    m_tasks.push_back(std::move(task));
    m_event.Set();
}

bool CRequestQueue::Remove(const CTask *task)
{
    std::shared_ptr<CTask> removed; // released after the lock
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [task](const auto &t) { return t.get() == task; });
    if (it == m_tasks.end())
        return false;
    removed = std::move(*it);
    m_tasks.erase(it);
    if (m_tasks.empty())
        m_event.Reset();
    return true;
}

std::shared_ptr<CTask> CRequestQueue::TakeHead()
{
    std::lock_guard lock(m_lock);
    if (m_tasks.empty()) {
        m_event.Reset();
        return nullptr;
    }
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    if (m_tasks.empty())
        m_event.Reset();
    return task;
}

size_t CRequestQueue::Length() const
{
    std::lock_guard lock(m_lock);
    return m_tasks.size();
}

std::shared_ptr<CTask> CRequestQueue::Dequeue(CEvent &stop, DWORD timeoutMs)
{
    CEvent *events[] = {&stop, &m_event};
    if (WaitForMultiple(events, false, timeoutMs) != WAIT_OBJECT_0 + 1)
        return nullptr;
    return TakeHead();
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::Dequeue(CEvent &stop, DWORD timeoutMs)
{
    CEvent *events[] = {&stop, &m_event};
    DWORD wait = timeoutMs;
    for (;;) {
        const DWORD r = WaitForMultiple(events, false, wait);
        if (r == WAIT_OBJECT_0)
            return nullptr;
        if (r != WAIT_OBJECT_0 + 1 && r != WAIT_TIMEOUT)
            continue;

        std::unique_lock lock(m_lock);
        const int64_t now = CounterNow();
        int64_t smallest = 4294967295LL;
        auto stopped = m_tasks.end();
        auto take = m_tasks.end();
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
            const int64_t due = (*it)->TimeUntilDue(now);
            if (due <= 0) {
                take = it;
                break;
            }
            smallest = std::min(smallest, due);
            if (stopped == m_tasks.end() && (*it)->Done())
                stopped = it;
        }
        if (take == m_tasks.end())
            take = stopped;
        if (take != m_tasks.end()) {
            auto task = std::move(*take);
            m_tasks.erase(take);
            if (m_tasks.empty())
                m_event.Reset();
            else
                m_event.Set();
            return task;
        }
        if (timeoutMs != INFINITE)
            return nullptr;
        m_event.Reset();
        // Sleep until the nearest task is due; rounded up so the worker does
        // not spin through the last fraction of a millisecond.
        const int64_t tpm = TicksPerMillisecond();
        wait = DWORD(std::min<int64_t>((smallest + tpm - 1) / tpm, INFINITE - 1));
    }
}
