// The work behind the task exports, shared by ReadA/WriteA/Advise, Wait,
// Clear and by Read/Write, which run start, wait and clear under the one
// shared hold of their own export.
#ifndef VX_CORE_TASK_OPS_H
#define VX_CORE_TASK_OPS_H

#include <functional>
#include <memory>
#include <span>

#include <hsqapi.h>

class CTask;

enum class TaskRequest { Read, Write };

// Starts a one-shot read or write; throws the status of a bad handle.
std::shared_ptr<CTask> StartOneShot(TaskRequest kind, HSHandle item, void *buffer, DWORD size, HSHandle completion,
                                    void *userData);
// Dispatches the calling thread's callbacks until the task has finished, or
// 32828 after timeoutMs (HS_INFINITE: no limit).
DWORD WaitForTask(const std::shared_ptr<CTask> &task, DWORD timeoutMs);
// Dispatches the calling thread's callbacks until done() holds (0) or
// timeoutMs passed (32828). In between the thread sleeps until a callback is
// queued for it or one of the tasks finishes.
DWORD WaitForTasks(std::span<const std::shared_ptr<CTask>> tasks, DWORD timeoutMs, const std::function<bool()> &done);
DWORD ClearTask(HSHandle task);

// Read and Write: start, wait without limit and clear; the delivered status.
DWORD SyncReadWrite(TaskRequest kind, HSHandle item, void *buffer, DWORD size, double *timeStamp);

// The completion Read and Write use; made by InitializeHSIOServer.
HSHandle InternalCompletion();
void CreateInternalCompletion();

#endif
