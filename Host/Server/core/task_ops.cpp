/*
 * Starts device reads and writes as tasks, waits for them while running the calling thread's
 * queued callbacks, and clears them once finished. The blocking path chains these steps: a
 * one-shot start with the internal completion, a wait without limit, then the clear. Its result
 * does not come back through the task but through a record on the caller's stack that the
 * completion callback fills. CreateInternalCompletion has to run before the first blocking call,
 * which takes the handle it stored.
 */
#include "core/task_ops.h"

#include <chrono>
#include <optional>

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

// userData is the SyncResult that SyncReadWrite handed to StartOneShot. The status is written
// unconditionally; a null timeStamp means the caller did not ask for the time.
void InternalReadCallback(HSHandle, DWORD status, void *, DWORD, double oleDate, void *userData)
{
    auto *rec = static_cast<SyncResult *>(userData);
    *rec->status = status;
    if (rec->timeStamp)
        *rec->timeStamp = oleDate;
}

DWORD CanClearTask(CHSObject &obj)
{
    // The cast tells a task from any other object behind the handle, so clearing an item's handle
    // yields HS_INVALID_TASK.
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
    // A write of nothing is refused: the device would be sent zeros.
    if (kind == TaskRequest::Write && (!buffer || size == 0))
        ThrowStatus(HS_GENERAL_ERROR);
    return kind == TaskRequest::Read ? item->Read(buffer, size, completion, userData)
                                     : item->Write(buffer, size, completion, userData);
}

DWORD WaitForTasks(std::span<const std::shared_ptr<CTask>> tasks, DWORD timeoutMs, const std::function<bool()> &done)
{
    const auto &client = CurrentClient();
    // Stays empty for HS_INFINITE. The steady clock keeps a change of the system time from
    // stretching or cutting the wait.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeoutMs != HS_INFINITE)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Registered before the first look, so a finish in between still wakes
    // the thread.
    struct Registration {
        std::span<const std::shared_ptr<CTask>> tasks;
        CClient *client;
        Registration(std::span<const std::shared_ptr<CTask>> t, CClient *c) : tasks(t), client(c)
        {
            for (const auto &task : tasks)
                task->AddWaiter(client);
        }
        // Runs on every way out of the loop, also when done() throws, so the tasks drop the raw
        // client pointer when the wait ends.
        ~Registration()
        {
            for (const auto &task : tasks)
                task->RemoveWaiter(client);
        }
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
    } registration(tasks, client.get());
    for (;;) {
        // Callbacks run first because they may be what makes done() true. The deadline is looked
        // at last, so a timeout of 0 still dispatches once and can return 0.
        client->DispatchCallbacks();
        if (done())
            return 0;
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return HS_TIMEOUT;
        client->WaitForWake(deadline);
    }
}

DWORD WaitForTask(const std::shared_ptr<CTask> &task, DWORD timeoutMs)
{
    return WaitForTasks(std::span(&task, 1), timeoutMs, [&task] { return task->Finished(); });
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
    // Holds a pending status until the callback overwrites it.
    DWORD status = HS_TASK_PENDING;
    // The callback writes through pointers into this frame, so the function must not return while
    // the task is running; hence the unlimited wait.
    SyncResult rec{&status, timeStamp};
    auto task = StartOneShot(kind, item, buffer, size, g_internalCompletion, &rec);
    WaitForTask(task, HS_INFINITE);
    ClearTask(task->Handle());
    return status;
}
