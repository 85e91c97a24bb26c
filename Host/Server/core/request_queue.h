// The request queue of a communication resource: producers on client
// threads and the worker thread itself, one consumer (the worker).
#ifndef VX_CORE_REQUEST_QUEUE_H
#define VX_CORE_REQUEST_QUEUE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <platform/sync.h>

#include <hsqapi.h>

class CTask;

class CRequestQueue {
public:
    CRequestQueue() = default;
    virtual ~CRequestQueue() = default;
    CRequestQueue(const CRequestQueue &) = delete;
    CRequestQueue &operator=(const CRequestQueue &) = delete;

    // Wakes a sleeping Dequeue so it scans again (a task was stopped).
    virtual void Signal();
    virtual void Enqueue(std::shared_ptr<CTask> task);
    // False when the task was not queued.
    virtual bool Remove(const CTask *task);
    // The next task, or NULL when an Interrupt or the time-out ended the wait.
    virtual std::shared_ptr<CTask> Dequeue(DWORD timeoutMs);
    // The head of the queue without waiting (the drain at stop).
    virtual std::shared_ptr<CTask> TakeHead();
    size_t Length() const { return m_size.load(); }
    // Ends a waiting Dequeue (and every later one) with NULL: the resource
    // stops.
    void Interrupt();
    // Interrupt was called; nothing undoes it.
    bool Interrupted() const;

protected:
    // The queue's own lock and wake-up: producers and the one consumer meet
    // only here, so no process-wide event lock is involved.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_interrupted = false;
    std::atomic<size_t> m_size{0};

private:
    std::list<std::shared_ptr<CTask>> m_tasks;
};

// Serves, in queue order, the first task that is due (one-shot tasks always
// are); when none is due, the first stopped task. The due time of a queued
// task is fixed when it is queued, so tasks wait in a heap by due time and
// move to a heap in queue order when their time comes: a dequeue costs
// O(log n) and no allocation instead of a walk over every queued task.
class CCommRsrcRequestQueue : public CRequestQueue {
public:
    void Signal() override;
    void Enqueue(std::shared_ptr<CTask> task) override;
    bool Remove(const CTask *task) override;
    std::shared_ptr<CTask> Dequeue(DWORD timeoutMs) override;
    std::shared_ptr<CTask> TakeHead() override;

private:
    struct Entry {
        int64_t due;
        uint64_t seq;
        std::shared_ptr<CTask> task;
    };
    // Heap orders: the top is the earliest due, or the first queued.
    struct ByDue {
        bool operator()(const Entry &a, const Entry &b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    };
    struct BySeq {
        bool operator()(const Entry &a, const Entry &b) const { return a.seq > b.seq; }
    };

    // Removed or taken tasks leave stale entries behind; an entry is live
    // while its task is queued under the entry's sequence number.
    static bool Live(const Entry &e);
    void Unlink(const CTask &task);
    std::shared_ptr<CTask> Unqueue(std::shared_ptr<CTask> task);
    template <class Order> static std::shared_ptr<CTask> PopHeap(std::vector<Entry> &heap);
    template <class Test> std::shared_ptr<CTask> TakeFirst(Test test);
    std::shared_ptr<CTask> TakeDue();
    void PromoteDue(int64_t now);

    uint64_t m_nextSeq = 0;
    std::vector<Entry> m_waiting; // not due yet, a heap by due time
    std::vector<Entry> m_due;     // due, a heap in queue order
    bool m_stopHint = false;      // a task may have been stopped since the last scan
};

#endif
