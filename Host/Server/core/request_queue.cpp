#include "core/request_queue.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/spin.h"
#include "core/task.h"
#include "core/timestamp.h"

void CRequestQueue::SpinWhileEmpty() const
{
    SpinUntil([this] { return m_size.load(std::memory_order_acquire) != 0; });
}

void CRequestQueue::Signal()
{
    std::lock_guard lock(m_lock);
    m_event.Set();
}

void CRequestQueue::Enqueue(std::shared_ptr<CTask> task)
{
    std::lock_guard lock(m_lock);
    m_tasks.push_back(std::move(task));
    m_size.fetch_add(1, std::memory_order_release);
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
    m_size.fetch_sub(1, std::memory_order_release);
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
    m_size.fetch_sub(1, std::memory_order_release);
    if (m_tasks.empty())
        m_event.Reset();
    return task;
}

std::shared_ptr<CTask> CRequestQueue::Dequeue(CEvent &stop, DWORD timeoutMs)
{
    SpinWhileEmpty();
    CEvent *events[] = {&stop, &m_event};
    if (WaitForMultiple(events, false, timeoutMs) != WAIT_OBJECT_0 + 1)
        return nullptr;
    return TakeHead();
}

// ---- due-time queue -----------------------------------------------------------

namespace {
constexpr auto kWakeSlack = std::chrono::microseconds(250);
}

void CCommRsrcRequestQueue::Signal()
{
    std::lock_guard lock(m_lock);
    m_stopHint = true;
    m_event.Set();
}

void CCommRsrcRequestQueue::Enqueue(std::shared_ptr<CTask> task)
{
    const int64_t now = CounterNow();
    const int64_t dueAt = now + std::min<int64_t>(task->TimeUntilDue(now), INT64_MAX / 4);
    std::lock_guard lock(m_lock);
    const uint64_t seq = m_nextSeq++;
    m_seqOf[task.get()] = seq;
    if (dueAt <= now)
        m_due.insert(seq);
    else
        m_waiting.emplace(dueAt, seq);
    m_bySeq.emplace(seq, Entry{std::move(task), dueAt});
    m_size.fetch_add(1, std::memory_order_release);
    m_event.Set();
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::TakeLocked(uint64_t seq)
{
    auto it = m_bySeq.find(seq);
    auto task = std::move(it->second.task);
    m_bySeq.erase(it);
    m_due.erase(seq);
    m_seqOf.erase(task.get());
    m_size.fetch_sub(1, std::memory_order_release);
    if (m_bySeq.empty()) {
        m_event.Reset();
        m_waiting = {};
    } else {
        m_event.Set();
    }
    return task;
}

bool CCommRsrcRequestQueue::Remove(const CTask *task)
{
    std::shared_ptr<CTask> removed; // released after the lock
    std::lock_guard lock(m_lock);
    auto it = m_seqOf.find(task);
    if (it == m_seqOf.end())
        return false;
    removed = TakeLocked(it->second);
    return true;
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::TakeHead()
{
    std::lock_guard lock(m_lock);
    if (m_bySeq.empty()) {
        m_event.Reset();
        return nullptr;
    }
    return TakeLocked(m_bySeq.begin()->first);
}

void CCommRsrcRequestQueue::PromoteDue(int64_t now)
{
    while (!m_waiting.empty() && m_waiting.top().first <= now) {
        const uint64_t seq = m_waiting.top().second;
        m_waiting.pop();
        if (m_bySeq.count(seq))
            m_due.insert(seq);
    }
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::Dequeue(CEvent &stop, DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    CEvent *events[] = {&stop, &m_event};
    std::optional<Clock::time_point> deadline;
    if (timeoutMs != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        SpinWhileEmpty();
        const DWORD r = WaitForMultipleUntil(events, false, deadline, timeoutMs == 0);
        if (r == WAIT_OBJECT_0)
            return nullptr;
        if (r != WAIT_OBJECT_0 + 1 && r != WAIT_TIMEOUT)
            continue;

        std::unique_lock lock(m_lock);
        const int64_t now = CounterNow();
        PromoteDue(now);
        if (!m_due.empty())
            return TakeLocked(*m_due.begin());
        if (m_stopHint) {
            // A stopped task is served at once, due or not.
            for (const auto &[seq, entry] : m_bySeq)
                if (entry.task->Done())
                    return TakeLocked(seq);
            m_stopHint = false;
        }
        if (timeoutMs != INFINITE)
            return nullptr;
        m_event.Reset();
        // Sleep until the nearest task is due, plus a short slack so that one
        // wake-up serves the tasks that fall due together; waking a whole
        // millisecond late instead would make every later run late too.
        while (!m_waiting.empty() && !m_bySeq.count(m_waiting.top().second))
            m_waiting.pop();
        deadline.reset();
        if (!m_waiting.empty()) {
            const double ahead = double(m_waiting.top().first - now) / double(CounterFrequency());
            deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ahead)) +
                       kWakeSlack;
        }
    }
}
