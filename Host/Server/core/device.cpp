#include "core/device.h"

#include <record_access.h>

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
    m_address = rec.Text(5).value_or(std::string{});
    m_resource->AddUse();
}

CDevice::~CDevice()
{
    m_resource->ReleaseUse();
    if (m_attached)
        DeviceRegistry().Remove(m_name, this);
}

void CDevice::Attach()
{
    DeviceRegistry().Add(m_name, std::static_pointer_cast<CDevice>(shared_from_this()));
    m_attached = true;
}

std::shared_ptr<CTask> CDevice::ListAndSubmit(std::shared_ptr<CTask> task)
{
    {
        std::lock_guard lock(m_taskListLock);
        m_tasks.push_back(task);
    }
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

void CDevice::RemoveTask(const CTask *task)
{
    std::lock_guard lock(m_taskListLock);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        auto held = it->lock();
        if (!held) {
            it = m_tasks.erase(it);
        } else if (held.get() == task) {
            m_tasks.erase(it);
            return;
        } else {
            ++it;
        }
    }
}
