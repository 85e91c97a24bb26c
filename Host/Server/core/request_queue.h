// The request queue of a communication resource: producers on client
// threads and the worker thread itself, one consumer (the worker).
#ifndef VX_CORE_REQUEST_QUEUE_H
#define VX_CORE_REQUEST_QUEUE_H

#include <list>
#include <memory>
#include <mutex>

#include <platform/sync.h>

#include <hsqapi.h>

class CTask;

class CRequestQueue {
public:
    CRequestQueue();
    virtual ~CRequestQueue() = default;
    CRequestQueue(const CRequestQueue &) = delete;
    CRequestQueue &operator=(const CRequestQueue &) = delete;

    // Wakes a sleeping Dequeue so it scans again.
    virtual void Signal();
    virtual void Enqueue(std::shared_ptr<CTask> task);
    // False when the task was not queued.
    virtual bool Remove(const CTask *task);
    // The next task, or NULL when the stop event or the time-out ended the wait.
    virtual std::shared_ptr<CTask> Dequeue(CEvent &stop, DWORD timeoutMs);
    // The head of the queue without waiting (the drain at stop).
    std::shared_ptr<CTask> TakeHead();
    size_t Length() const;

protected:
    mutable std::mutex m_lock;
    CEvent m_event{true, false};
    std::list<std::shared_ptr<CTask>> m_tasks;
};

// Serves the first due task in queue order; a stopped task at once when no
// task is due.
class CCommRsrcRequestQueue : public CRequestQueue {
public:
    std::shared_ptr<CTask> Dequeue(CEvent &stop, DWORD timeoutMs) override;
};

#endif
