#include "core/request_queue.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/task.h"
#include "core/timestamp.h"

// The wake-ups are given after the lock is released: a worker woken while
// the producer still holds it would only block on the lock again.
void CRequestQueue::Signal() { m_wake.notify_one(); }

void CRequestQueue::Interrupt()
{
    {
        std::lock_guard lock(m_lock);
        m_interrupted = true;
    }
    m_wake.notify_all();
}

bool CRequestQueue::Interrupted() const
{
    std::lock_guard lock(m_lock);
    return m_interrupted;
}

void CRequestQueue::Enqueue(std::shared_ptr<CTask> task)
{
    {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(std::move(task));
        m_size.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_one();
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
    return true;
}

std::shared_ptr<CTask> CRequestQueue::TakeHead()
{
    std::lock_guard lock(m_lock);
    if (m_tasks.empty())
        return nullptr;
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_size.fetch_sub(1, std::memory_order_release);
    return task;
}

std::shared_ptr<CTask> CRequestQueue::Dequeue(DWORD timeoutMs)
{
    std::unique_lock lock(m_lock);
    auto ready = [this] { return m_interrupted || !m_tasks.empty(); };
    if (timeoutMs == INFINITE)
        m_wake.wait(lock, ready);
    else
        m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (m_interrupted || m_tasks.empty())
        return nullptr;
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_size.fetch_sub(1, std::memory_order_release);
    return task;
}

// ---- due-time queue -----------------------------------------------------------

namespace {
constexpr int64_t kWakeSlackUs = 250;
}

void CCommRsrcRequestQueue::Signal()
{
    {
        std::lock_guard lock(m_lock);
        m_stopHint = true;
    }
    m_wake.notify_one();
}

void CCommRsrcRequestQueue::Enqueue(std::shared_ptr<CTask> task)
{
    const int64_t now = CounterNow();
    const int64_t dueAt = now + std::min<int64_t>(task->TimeUntilDue(now), INT64_MAX / 4);
    {
        std::lock_guard lock(m_lock);
        const uint64_t seq = m_nextSeq++;
        task->Place().queued = true;
        task->Place().queueSeq = seq;
        if (dueAt <= now) {
            m_due.push_back({dueAt, seq, std::move(task)});
            std::push_heap(m_due.begin(), m_due.end(), BySeq{});
        } else {
            m_waiting.push_back({dueAt, seq, std::move(task)});
            std::push_heap(m_waiting.begin(), m_waiting.end(), ByDue{});
        }
        m_size.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_one();
}

bool CCommRsrcRequestQueue::Live(const Entry &e)
{
    return e.task->Place().queued && e.task->Place().queueSeq == e.seq;
}

void CCommRsrcRequestQueue::Unlink(const CTask &task)
{
    task.Place().queued = false;
    if (m_size.fetch_sub(1, std::memory_order_release) == 1) {
        // Empty: the entries still held are stale; let go of their tasks.
        m_waiting.clear();
        m_due.clear();
    }
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::Unqueue(std::shared_ptr<CTask> task)
{
    Unlink(*task);
    return task;
}

template <class Order> std::shared_ptr<CTask> CCommRsrcRequestQueue::PopHeap(std::vector<Entry> &heap)
{
    std::pop_heap(heap.begin(), heap.end(), Order{});
    auto task = std::move(heap.back().task);
    heap.pop_back();
    return task;
}

bool CCommRsrcRequestQueue::Remove(const CTask *task)
{
    // The queue's entry stays behind as a stale one and is dropped when it
    // comes up; nothing is searched.
    std::lock_guard lock(m_lock);
    if (!task->Place().queued)
        return false;
    Unlink(*task);
    return true;
}

// The live entry with the smallest sequence number (queue order) among
// those that pass the test; NULL when there is none.
template <class Test> std::shared_ptr<CTask> CCommRsrcRequestQueue::TakeFirst(Test test)
{
    const Entry *first = nullptr;
    for (const auto *heap : {&m_waiting, &m_due})
        for (const Entry &e : *heap)
            if (Live(e) && (!first || e.seq < first->seq) && test(*e.task))
                first = &e;
    return first ? Unqueue(first->task) : nullptr;
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::TakeHead()
{
    // Due or not, every task joins the heap in queue order once, so that a
    // drain takes each in O(log n).
    std::lock_guard lock(m_lock);
    PromoteDue(INT64_MAX);
    return TakeDue();
}

void CCommRsrcRequestQueue::PromoteDue(int64_t now)
{
    while (!m_waiting.empty() && m_waiting.front().due <= now) {
        const uint64_t seq = m_waiting.front().seq;
        const int64_t due = m_waiting.front().due;
        auto task = PopHeap<ByDue>(m_waiting);
        if (task->Place().queued && task->Place().queueSeq == seq) {
            m_due.push_back({due, seq, std::move(task)});
            std::push_heap(m_due.begin(), m_due.end(), BySeq{});
        }
    }
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::TakeDue()
{
    while (!m_due.empty()) {
        const bool live = Live(m_due.front());
        auto task = PopHeap<BySeq>(m_due);
        if (live)
            return Unqueue(std::move(task));
    }
    return nullptr;
}

std::shared_ptr<CTask> CCommRsrcRequestQueue::Dequeue(DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // The time-out in counter ticks from now: one clock read per pass.
    const int64_t start = CounterNow();
    const int64_t limit = timeoutMs == INFINITE ? INT64_MAX : start + int64_t(timeoutMs) * TicksPerMillisecond();
    std::unique_lock lock(m_lock);
    for (int64_t now = start;; now = CounterNow()) {
        if (m_interrupted)
            return nullptr;
        PromoteDue(now);
        if (auto task = TakeDue())
            return task;
        if (m_stopHint) {
            // A stopped task is served at once, due or not.
            if (auto task = TakeFirst([](const CTask &t) { return t.Done(); }))
                return task;
            m_stopHint = false;
        }
        if (now >= limit)
            return nullptr;
        // Sleep until the nearest task is due, plus a short slack so that one
        // wake-up serves the tasks that fall due together; the schedule does
        // not move with the wake-up. An Enqueue, a Signal or an Interrupt
        // wakes it earlier.
        while (!m_waiting.empty() && !Live(m_waiting.front()))
            PopHeap<ByDue>(m_waiting);
        int64_t wakeAt = limit;
        if (!m_waiting.empty())
            wakeAt = std::min(wakeAt, m_waiting.front().due + kWakeSlackUs * TicksPerMillisecond() / 1000);
        const size_t seen = m_nextSeq;
        auto woken = [&] { return m_interrupted || m_stopHint || m_nextSeq != seen; };
        if (wakeAt == INT64_MAX) {
            m_wake.wait(lock, woken);
        } else {
            const double ahead = double(wakeAt - now) / double(CounterFrequency());
            m_wake.wait_until(
                lock, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ahead)),
                woken);
        }
    }
}
