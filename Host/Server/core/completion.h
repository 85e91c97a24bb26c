// Completions: how a client learns that a task produced a result. An
// asynchronous-callback completion runs its callback on the one shared
// callback thread; a synchronous-callback completion runs it in the thread
// that created the task, inside that thread's Wait; a message completion
// posts a window or thread message from the thread that completes the task.
#ifndef VX_CORE_COMPLETION_H
#define VX_CORE_COMPLETION_H

#include <memory>

#include "core/hsobject.h"
#include "core/timestamp.h"

class CTask;

// One queued delivery; status 0 takes status, time and data from the task's
// read slot.
struct CCBCompletionRequest {
    std::shared_ptr<CTask> task;
    DWORD status = 0;
    TimeStamp time;
};

class CCompletion : public CHSObject {
public:
    HSKind Kind() const override { return HSKind::Completion; }
    virtual void Deliver(const std::shared_ptr<CTask> &task) = 0;
    virtual void DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &time) = 0;
};

class CCallbackCompletion : public CCompletion {
public:
    explicit CCallbackCompletion(HSCompletionCallback callback) : m_callback(callback) {}
    HSCompletionCallback Callback() const { return m_callback; }

private:
    HSCompletionCallback m_callback;
};

class CAsynchCBCompletion : public CCallbackCompletion {
public:
    // Starts the callback thread when none runs.
    explicit CAsynchCBCompletion(HSCompletionCallback callback);
    void Deliver(const std::shared_ptr<CTask> &task) override;
    void DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &time) override;
};

class CSynchCBCompletion : public CCallbackCompletion {
public:
    using CCallbackCompletion::CCallbackCompletion;
    void Deliver(const std::shared_ptr<CTask> &task) override;
    void DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &time) override;
};

class CMessageCompletion : public CCompletion {
public:
    CMessageCompletion(HWND window, UINT message) : m_window(window), m_message(message) {}
    void Deliver(const std::shared_ptr<CTask> &task) override;
    void DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &time) override;

private:
    void Post(const CTask &task, DWORD status) const;
    HWND m_window;
    UINT m_message;
};

// Runs one delivery of a callback completion: copies the read slot out,
// calls the callback (catching what it throws) and finishes the task.
void DeliverRequest(CCBCompletionRequest &request);

// While one lives on a thread, asynchronous deliveries that thread queues
// wake the callback thread only once, when the last one ends: the results
// of one exchange shared out to many tasks then reach the callback thread
// as one batch instead of a wake-up and a tug-of-war over the queue each.
class CDeliveryBurst {
public:
    CDeliveryBurst();
    ~CDeliveryBurst();
    CDeliveryBurst(const CDeliveryBurst &) = delete;
    CDeliveryBurst &operator=(const CDeliveryBurst &) = delete;
    // How many deliveries the calling thread holds back so far, and handing
    // them over now while the burst goes on.
    static size_t Collected();
    static void HandOver();
};

// Terminate: the callback thread delivers what is queued, then ends.
void StopCallbackThread();
// The calling thread is the callback thread (which terminate waits for).
bool OnCallbackThread();

#endif
