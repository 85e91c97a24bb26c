#include "core/task_ops.h"

#include <chrono>
#include <thread>

#include "core/client.h"
#include "core/completion.h"
#include "core/iopoint.h"
#include "core/status.h"
#include "core/task.h"

namespace {

HSHandle g_internalCompletion = 0;

// Read and Write hand each call's own record as user data.
struct SyncResult {
    DWORD *status;
    double *timeStamp;
};

void InternalReadCallback(HSHandle, DWORD status, void *, DWORD, double oleDate, void *userData)
{
    auto *rec = static_cast<SyncResult *>(userData);
    *rec->status = status;
    if (rec->timeStamp)
        *rec->timeStamp = oleDate;
}

DWORD CanClearTask(CHSObject &obj)
{
    auto *task = dynamic_cast<CTask *>(&obj);
    if (!task)
        return HS_INVALID_TASK;
    return task->Finished() ? 0 : HS_TASK_STILL_PENDING;
}

} // namespace

std::shared_ptr<CTask> StartOneShot(TaskRequest kind, HSHandle itemHandle, void *buffer, DWORD size,
                                    HSHandle completionHandle, void *userData)
{
    auto item = CHSObjectMgr::Lookup<CIOPoint>(itemHandle);
    if (!item)
        ThrowStatus(HS_INVALID_ITEM);
    auto completion = CHSObjectMgr::Lookup<CCompletion>(completionHandle);
    if (!completion)
        ThrowStatus(HS_INVALID_COMPLETION);
    return kind == TaskRequest::Read ? item->Read(buffer, size, completion, userData)
                                     : item->Write(buffer, size, completion, userData);
}

DWORD WaitForTask(const std::shared_ptr<CTask> &task, DWORD timeoutMs)
{
    const auto &client = CurrentClient();
    const int64_t limit = int64_t(timeoutMs) * TicksPerMillisecond();
    const int64_t start = CounterNow();
    for (;;) {
        client->DispatchCallbacks();
        if (task->Finished())
            return 0;
        if (timeoutMs != HS_INFINITE && CounterNow() - start >= limit)
            return HS_TIMEOUT;
        // Polled every millisecond, and woken at once when a synchronous
        // callback is queued for this thread.
        client->WaitForRequest(std::chrono::milliseconds(1));
    }
}

DWORD ClearTask(HSHandle task) { return CHSObjectMgr::DestroyIf(task, CanClearTask); }

HSHandle InternalCompletion() { return g_internalCompletion; }

void CreateInternalCompletion()
{
    g_internalCompletion = CHSObjectMgr::Create<CSynchCBCompletion>(InternalReadCallback)->Handle();
}

// Read and Write: start, wait without limit and clear, all in the caller's
// one shared hold.
DWORD SyncReadWrite(TaskRequest kind, HSHandle item, void *buffer, DWORD size, double *timeStamp)
{
    DWORD status = HS_TASK_PENDING;
    SyncResult rec{&status, timeStamp};
    auto task = StartOneShot(kind, item, buffer, size, g_internalCompletion, &rec);
    WaitForTask(task, HS_INFINITE);
    ClearTask(task->Handle());
    return status;
}
