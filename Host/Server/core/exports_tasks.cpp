// Task and completion exports: ReadA, WriteA, Advise, Stop, Clear, Wait,
// WaitForGroup, the completion constructors and ReleaseCompletion.
#include <algorithm>
#include <vector>

#include "core/client.h"
#include "core/completion.h"
#include "core/export_frame.h"
#include "core/iopoint.h"
#include "core/task.h"
#include "core/task_ops.h"
#include "core/timestamp.h"

namespace {

// StartOneShot returns a task and no status, so this function has only 0 to return. A failure has
// to leave as an exception, and *task is then not written.
DWORD StartAndStore(TaskRequest kind, HSHandle item, void *buffer, DWORD size, HSHandle completion, void *userData,
                    HSHandle *task)
{
    auto t = StartOneShot(kind, item, buffer, size, completion, userData);
    if (task)
        *task = t->Handle();
    return 0;
}

// The kind is tested before TryClose because closing changes the object: a task's handle passed by
// mistake must not leave that task closed to new uses.
DWORD CanReleaseCompletion(CHSObject &obj)
{
    if (obj.Kind() != HSKind::Completion)
        return HS_INVALID_COMPLETION;
    return obj.TryClose() ? 0 : HS_COMPLETION_IN_USE;
}

// The handle map owns the new completion, so it outlives the local pointer. With a null out it
// still exists, and stays until the server destroys all its objects.
template <class T, class... Args> DWORD MakeCompletion(HSHandle *out, Args &&...args)
{
    auto c = CHSObjectMgr::Create<T>(std::forward<Args>(args)...);
    if (out)
        *out = c->Handle();
    return 0;
}

} // namespace

VX_API DWORD ReadA(HSHandle item, void *buffer, DWORD size, HSHandle completion, void *userData, HSHandle *task)
{
    return SharedExport(
        [&] { return StartAndStore(TaskRequest::Read, item, buffer, size, completion, userData, task); });
}

VX_API DWORD WriteA(HSHandle item, const void *buffer, DWORD size, HSHandle completion, void *userData,
                    HSHandle *task)
{
    return SharedExport([&] {
        return StartAndStore(TaskRequest::Write, item, const_cast<void *>(buffer), size, completion, userData, task);
    });
}

// The item is resolved before the completion, so two bad handles report HS_INVALID_ITEM. A
// completion is required: handle 0 is never given to an object and fails the lookup. A
// reportOnChange of 0x100 counts as false, 0x101 as true.
VX_API DWORD Advise(HSHandle item, DWORD periodMs, BOOL reportOnChange, void *buffer, DWORD size,
                    HSHandle completion, void *userData, HSHandle *task)
{
    return SharedExport([&]() -> DWORD {
        auto it = CHSObjectMgr::Lookup<CIOPoint>(item);
        if (!it)
            return HS_INVALID_ITEM;
        auto comp = CHSObjectMgr::Lookup<CCompletion>(completion);
        if (!comp)
            return HS_INVALID_COMPLETION;
        // Only the low byte of the flag counts.
        auto t = it->Advise(periodMs, (reportOnChange & 0xFF) != 0, buffer, size, comp, userData);
        if (task)
            *task = t->Handle();
        return 0;
    });
}

VX_API DWORD Stop(HSHandle task)
{
    return SharedExport([&]() -> DWORD {
        auto t = CHSObjectMgr::Lookup<CTask>(task);
        if (!t)
            return HS_INVALID_TASK;
        return t->Stop(HS_TASK_TERMINATED);
    });
}

VX_API DWORD Clear(HSHandle task)
{
    return SharedExport([&] { return ClearTask(task); });
}

VX_API DWORD Wait(HSHandle task, DWORD timeoutMs)
{
    return SharedExport([&]() -> DWORD {
        // The counted reference keeps the task in memory for the whole wait, even if another
        // thread takes its handle out of the map meanwhile.
        auto t = CHSObjectMgr::Lookup<CTask>(task);
        if (!t)
            return HS_INVALID_TASK;
        return WaitForTask(t, timeoutMs);
    });
}

// The caller's array and count are both input and output. On return from the wait the first *count
// entries name the finished tasks; entries after them are leftovers.
VX_API DWORD WaitForGroup(HSHandle *tasks, DWORD *count, DWORD timeoutMs, BOOL waitAll)
{
    return SharedExport([&]() -> DWORD {
        // A null array is accepted when the count is 0.
        if (!count || (*count > 0 && !tasks))
            return HS_INVALID_TASK;
        // Repeated handles count once; the first occurrence keeps its place.
        DWORD n = 0;
        // With handles 5, 7, 5 the array becomes 5, 7 and n is 2. Since n never passes i, the
        // compaction overwrites only entries already read. Without it a task listed twice would be
        // reported twice.
        for (DWORD i = 0; i < *count; ++i)
            if (std::find(tasks, tasks + n, tasks[i]) == tasks + n)
                tasks[n++] = tasks[i];
        *count = n;
        // All handles are resolved before any waiting, so one unknown handle fails the whole call.
        // The array and count have been compacted by then.
        std::vector<std::shared_ptr<CTask>> pending;
        for (DWORD i = 0; i < n; ++i) {
            auto t = CHSObjectMgr::Lookup<CTask>(tasks[i]);
            if (!t)
                return HS_INVALID_TASK;
            pending.push_back(std::move(t));
        }
        if (n == 0)
            return 0;
        DWORD found = 0;
        // The predicate clears entries of pending as tasks finish, so the wait gets its own full
        // copy.
        std::vector<std::shared_ptr<CTask>> watched = pending;
        const DWORD st = WaitForTasks(watched, timeoutMs, [&] {
            // Walks from the end, so tasks found in one pass are stored in reverse: for 5, 7, 9
            // with 5 and 9 finished, the array starts 9, 5 and found is 2. Clearing the entry
            // keeps a task from being counted again when the predicate runs once more. Overwriting
            // handles is harmless because pending holds the tasks themselves.
            for (auto i = pending.size(); i-- > 0;) {
                if (pending[i] && pending[i]->Finished()) {
                    tasks[found++] = pending[i]->Handle();
                    pending[i].reset();
                }
            }
            return (waitAll && found == n) || (!waitAll && found >= 1);
        });
        *count = found;
        // The count is stored whatever the status, so a wait that ends early still reports the
        // tasks that had finished.
        return st;
    });
}

VX_API DWORD CreateAsynchCBCompletion(HSCompletionCallback callback, HSHandle *completion)
{
    return SharedExport([&] { return MakeCompletion<CAsynchCBCompletion>(completion, callback); });
}

VX_API DWORD CreateSynchCBCompletion(HSCompletionCallback callback, HSHandle *completion)
{
    return SharedExport([&] { return MakeCompletion<CSynchCBCompletion>(completion, callback); });
}

VX_API DWORD CreateMessageCompletion(HWND window, UINT message, HSHandle *completion)
{
    return SharedExport([&] { return MakeCompletion<CMessageCompletion>(completion, window, message); });
}

VX_API DWORD ReleaseCompletion(HSHandle completion)
{
    // DestroyIf returns 0 for a handle that names nothing, so releasing a completion twice is not
    // an error unless its number has been given out again.
    return SharedExport([&] { return CHSObjectMgr::DestroyIf(completion, CanReleaseCompletion); });
}
