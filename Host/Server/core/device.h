// A device: one I/O module on a communication resource. It creates and
// submits the tasks of its items and keeps the list of its queued tasks.
#ifndef VX_CORE_DEVICE_H
#define VX_CORE_DEVICE_H

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/hsobject.h"

class CCommMgr;
class CIOPoint;
class CTask;
class CCompletion;

class CDevice : public CHSObject {
public:
    CDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record, DWORD extra);
    ~CDevice() override;
    HSKind Kind() const override { return HSKind::Device; }
    void Attach() override;
    // Leaves the name registry and gives the resource's use back as soon as
    // the device is destroyed.
    void Detach() override;

    virtual std::shared_ptr<CTask> CombineTasks(std::shared_ptr<CTask> task) { return task; }
    virtual std::shared_ptr<CTask> SeparateTasks(std::shared_ptr<CTask> task) { return task; }
    virtual std::shared_ptr<CTask> Read(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size,
                                        std::shared_ptr<CCompletion> completion, void *userData);
    virtual std::shared_ptr<CTask> Write(std::shared_ptr<CIOPoint> item, const void *buffer, DWORD size,
                                         std::shared_ptr<CCompletion> completion, void *userData);
    virtual std::shared_ptr<CTask> Resubmit(std::shared_ptr<CTask> task);
    virtual std::shared_ptr<CTask> Advise(std::shared_ptr<CIOPoint> item, DWORD periodMs, bool reportOnChange,
                                          void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                                          void *userData);
    // The worker thread takes a task off the list when it dequeues it.
    void RemoveTask(const CTask *task);

    const std::string &Name() const { return m_name; }
    const std::string &Address() const { return m_address; }
    const std::shared_ptr<CCommMgr> &CommMgr() const { return m_resource; }
    DWORD Attribute1() const { return m_attr1.load(); }
    void SetAttribute1(DWORD v) { m_attr1.store(v); }

    // The task-list lock; device layers that merge tasks hold it while they
    // walk the list.
    std::recursive_mutex &TaskListLock() { return m_taskListLock; }
    using TaskList = std::list<std::weak_ptr<CTask>>;

protected:
    std::shared_ptr<CTask> ListAndSubmit(std::shared_ptr<CTask> task);
    // Takes a listed task off the list, under TaskListLock(); the next entry.
    TaskList::iterator Unlist(TaskList::iterator it, const CTask *task);

    std::recursive_mutex m_taskListLock;
    std::string m_name;
    std::string m_address;
    std::atomic<DWORD> m_attr1{100};
    std::shared_ptr<CCommMgr> m_resource;
    TaskList m_tasks;

    bool m_attached = false;
    bool m_resourceReleased = false;
};

#endif
