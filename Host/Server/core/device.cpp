/*
 * Connects a device's tasks to the communication resource they are submitted to. Read, Write and
 * Advise each create a task and pass it to ListAndSubmit, which enters it in m_tasks and queues
 * it; Resubmit sends an existing task down the same path. RemoveTask and Unlist take entries out
 * again, guided by the position and flag kept in the task's Place. The device holds one use of its
 * resource from construction until Detach.
 */
#include "core/device.h"

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/commmgr.h"
#include "core/registries.h"
#include "core/status.h"
#include "core/task.h"

CDevice::CDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record, DWORD)
    : m_name(std::move(name)), m_resource(std::move(resource))
{
    CRecordReader rec(record);
    if (!rec.Valid())
        ThrowStatus(HS_GENERAL_ERROR);
    m_address = rec.Text(kDeviceAddress).value_or(std::string{});
    // The use is taken as the last step because a constructor that throws does not run its
    // destructor: a use taken before a failing step would never be given back.
    if (!m_resource->TryAddUse())
        ThrowStatus(HS_INVALID_HANDLE); // the resource is being destroyed
}

CDevice::~CDevice() { CDevice::Detach(); }

void CDevice::Detach()
{
    // Detach can run on destruction of the device and again from the destructor, so each half has
    // its own flag and is undone once.
    if (m_attached) {
        DeviceRegistry().Remove(m_name, this);
        m_attached = false;
    }
    if (!m_resourceReleased) {
        m_resource->ReleaseUse();
        m_resourceReleased = true;
    }
}

void CDevice::Attach()
{
    // shared_from_this needs an owning shared_ptr, which does not exist yet inside the
    // constructor; hence the separate step. The flag follows Add, so Detach removes nothing if Add
    // throws.
    DeviceRegistry().Add(m_name, std::static_pointer_cast<CDevice>(shared_from_this()));
    m_attached = true;
}

std::shared_ptr<CTask> CDevice::ListAndSubmit(std::shared_ptr<CTask> task)
{
    // Listed and queued in one step under the list lock: a device layer that
    // merges listed tasks must never find one that is not queued yet (its
    // submission time unset, and queued a second time after the merge ran
    // it).
    std::lock_guard lock(m_taskListLock);
    auto &place = task->Place();
    // The list holds weak pointers, so being listed does not keep a task alive. A std::list
    // iterator stays valid while other entries come and go, which lets RemoveTask erase without
    // searching.
    place.listPos = m_tasks.insert(m_tasks.end(), task);
    place.listed = true;
    m_resource->Submit(task);
    return task;
}

std::shared_ptr<CTask> CDevice::Read(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size,
                                     std::shared_ptr<CCompletion> completion, void *userData)
{
    return ListAndSubmit(CHSObjectMgr::Create<CReadTask>(std::move(item), buffer, size, std::move(completion), userData));
}

std::shared_ptr<CTask> CDevice::Write(std::shared_ptr<CIOPoint> item, const void *buffer, DWORD size,
                                      std::shared_ptr<CCompletion> completion, void *userData)
{
    return ListAndSubmit(
        CHSObjectMgr::Create<CWriteTask>(std::move(item), buffer, size, std::move(completion), userData));
}

std::shared_ptr<CTask> CDevice::Resubmit(std::shared_ptr<CTask> task) { return ListAndSubmit(std::move(task)); }

std::shared_ptr<CTask> CDevice::Advise(std::shared_ptr<CIOPoint> item, DWORD periodMs, bool reportOnChange,
                                       void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                                       void *userData)
{
    return ListAndSubmit(CHSObjectMgr::Create<CAdviseTask>(std::move(item), periodMs, reportOnChange, buffer, size,
                                                           std::move(completion), userData));
}

CDevice::TaskList::iterator CDevice::Unlist(TaskList::iterator it, const CTask *task)
{
    // With the flag cleared, a later RemoveTask for this task returns early instead of erasing
    // through a dead iterator.
    task->Place().listed = false;
    return m_tasks.erase(it);
}

void CDevice::RemoveTask(const CTask *task)
{
    std::lock_guard lock(m_taskListLock);
    auto &place = task->Place();
    // The task may have been unlisted already, in which case listPos no longer points at an entry.
    if (!place.listed)
        return;
    place.listed = false;
    m_tasks.erase(place.listPos);
}
