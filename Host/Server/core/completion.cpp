#include "core/completion.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <platform/msgqueue.h>
#include <platform/sync.h>

#include "core/client.h"
#include "core/iopoint.h"
#include "core/server_state.h"
#include "core/status.h"
#include "core/task.h"

namespace {

// The one queue of asynchronous deliveries and the thread that runs them.
// The queue has its own lock and wake-up, so appending costs no process-wide
// event lock; a stop request ends the thread after what is queued.
struct CallbackQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::list<CCBCompletionRequest> requests;
    bool stopping = false;
    bool sleeping = false; // the thread waits on the condition: appends must wake it

    std::mutex threadLock;
    std::thread thread;
};

CallbackQueue &Callbacks()
{
    static auto *q = new CallbackQueue;
    return *q;
}

// Deliveries queued inside a CDeliveryBurst, handed over when it ends.
thread_local int t_burstDepth = 0;
thread_local std::list<CCBCompletionRequest> t_burst;

void Hand(std::list<CCBCompletionRequest> &requests)
{
    CallbackQueue &q = Callbacks();
    bool wake;
    {
        std::lock_guard lock(q.lock);
        q.requests.splice(q.requests.end(), requests);
        wake = q.sleeping;
        q.sleeping = false; // one wake-up is enough
    }
    if (wake)
        q.wake.notify_one();
}

void Append(CCBCompletionRequest request)
{
    if (t_burstDepth > 0) {
        t_burst.push_back(std::move(request));
        return;
    }
    std::list<CCBCompletionRequest> one;
    one.push_back(std::move(request));
    Hand(one);
}

// The requests queued so far, taken in one step so that a producer
// appending a burst of results meets the lock as rarely as possible; empty
// when the queue is empty and a stop was asked.
std::list<CCBCompletionRequest> TakeAll()
{
    CallbackQueue &q = Callbacks();
    std::unique_lock lock(q.lock);
    while (!q.stopping && q.requests.empty()) {
        q.sleeping = true;
        q.wake.wait(lock);
    }
    q.sleeping = false;
    std::list<CCBCompletionRequest> taken;
    taken.swap(q.requests);
    return taken;
}

thread_local bool t_callbackThread = false;

void CallbackThread()
{
    t_callbackThread = true;
    CServerStateLock::GiveWayToTerminateOnThisThread();
    for (;;) {
        auto batch = TakeAll();
        if (batch.empty())
            return;
        for (auto &req : batch)
            DeliverRequest(req);
    }
}

void StartCallbackThread()
{
    CallbackQueue &q = Callbacks();
    std::lock_guard lock(q.threadLock);
    if (q.thread.joinable())
        return;
    {
        std::lock_guard queueLock(q.lock);
        q.stopping = false;
    }
    try {
        q.thread = std::thread(CallbackThread);
    } catch (const std::system_error &) {
        ThrowStatus(HS_OS_ERROR);
    }
}

// Status and time of the read slot, after its data went to the caller.
DWORD TakeReadSlot(CTask &task, TimeStamp &time)
{
    const long index = task.GetReadIndex();
    TaskSlot &slot = task.Slot(index);
    if (slot.dataStatus != DATA_NONE)
        task.CopyOut(index);
    const DWORD status = slot.status;
    time = slot.result;
    task.ReleaseReadSlot();
    return status;
}

} // namespace

void DeliverRequest(CCBCompletionRequest &request)
{
    CTask &task = *request.task;
    DWORD status = request.status;
    TimeStamp time = request.time;
    if (status == 0)
        status = TakeReadSlot(task, time);
    auto *completion = dynamic_cast<CCallbackCompletion *>(task.Completion().get());
    if (completion && completion->Callback()) {
        try {
            completion->Callback()(task.Item()->Handle(), status, task.Buffer(), task.Size(), TimeStampToDate(time),
                                   task.UserData());
        } catch (...) {
            // A failing callback must not stop the deliveries after it.
        }
    }
    {
        std::lock_guard lock(task.ObjectLock());
        Stamp(task.WriteSlot().delivered);
    }
    task.Finish();
    request.task.reset();
}

bool OnCallbackThread() { return t_callbackThread; }

CDeliveryBurst::CDeliveryBurst() { ++t_burstDepth; }

CDeliveryBurst::~CDeliveryBurst()
{
    if (--t_burstDepth == 0)
        HandOver();
}

size_t CDeliveryBurst::Collected() { return t_burst.size(); }

void CDeliveryBurst::HandOver()
{
    if (!t_burst.empty())
        Hand(t_burst);
}

void StopCallbackThread()
{
    CallbackQueue &q = Callbacks();
    std::lock_guard lock(q.threadLock);
    if (!q.thread.joinable())
        return;
    {
        std::lock_guard queueLock(q.lock);
        q.stopping = true;
    }
    q.wake.notify_all();
    q.thread.join();
}

CAsynchCBCompletion::CAsynchCBCompletion(HSCompletionCallback callback) : CCallbackCompletion(callback)
{
    StartCallbackThread();
}

void CAsynchCBCompletion::Deliver(const std::shared_ptr<CTask> &task) { Append({task, 0, {}}); }

void CAsynchCBCompletion::DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &time)
{
    Append({task, status, time});
}

void CSynchCBCompletion::Deliver(const std::shared_ptr<CTask> &task)
{
    if (const auto &client = task->Client())
        client->QueueRequest({task, 0, {}});
}

void CSynchCBCompletion::DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &time)
{
    if (const auto &client = task->Client())
        client->QueueRequest({task, status, time});
}

void CMessageCompletion::Post(const CTask &task, DWORD status) const
{
    const auto wParam = WPARAM(reinterpret_cast<uintptr_t>(task.UserData()));
    const auto lParam = LPARAM(status);
    // A failed post is ignored: the receiver is gone.
    if (m_window)
        PostMessageA(m_window, m_message, wParam, lParam);
    else if (task.Client())
        PostThreadMessageA(task.Client()->ThreadId(), m_message, wParam, lParam);
}

void CMessageCompletion::Deliver(const std::shared_ptr<CTask> &task)
{
    TimeStamp time;
    const DWORD status = TakeReadSlot(*task, time);
    if (!task->Done())
        Post(*task, status);
    {
        std::lock_guard lock(task->ObjectLock());
        Stamp(task->WriteSlot().delivered);
    }
    task->Finish();
}

void CMessageCompletion::DeliverStatus(const std::shared_ptr<CTask> &task, DWORD status, const TimeStamp &)
{
    if (!task->Done())
        Post(*task, status);
    {
        std::lock_guard lock(task->ObjectLock());
        Stamp(task->WriteSlot().delivered);
    }
    task->Finish();
}
