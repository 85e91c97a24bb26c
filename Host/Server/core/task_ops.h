// The work behind the task exports, shared by ReadA/WriteA/Advise, Wait,
// Clear and by Read/Write, which run start, wait and clear under the one
// shared hold of their own export.
#ifndef VX_CORE_TASK_OPS_H
#define VX_CORE_TASK_OPS_H

#include <memory>

#include <hsqapi.h>

class CTask;

enum class TaskRequest { Read, Write };

// Starts a one-shot read or write; throws the status of a bad handle.
std::shared_ptr<CTask> StartOneShot(TaskRequest kind, HSHandle item, void *buffer, DWORD size, HSHandle completion,
                                    void *userData);
// Dispatches the calling thread's callbacks until the task has finished, or
// 32828 after timeoutMs (HS_INFINITE: no limit).
DWORD WaitForTask(const std::shared_ptr<CTask> &task, DWORD timeoutMs);
DWORD ClearTask(HSHandle task);

// Read and Write: start, wait without limit and clear; the delivered status.
DWORD SyncReadWrite(TaskRequest kind, HSHandle item, void *buffer, DWORD size, double *timeStamp);

// The completion Read and Write use; made by InitializeHSIOServer.
HSHandle InternalCompletion();
void CreateInternalCompletion();

#endif
