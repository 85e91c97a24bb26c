#include "core/commmgr.h"

#include <chrono>
#include <list>
#include <new>
#include <system_error>

#include "core/completion.h"
#include "core/device.h"
#include "core/iopoint.h"
#include "core/registries.h"
#include "core/status.h"
#include "core/task.h"
#include "core/timestamp.h"

namespace {

struct ResourceList {
    std::mutex lock;
    std::list<RegistryEntry<CCommMgr>> list; // newest first
};

ResourceList &Resources()
{
    static auto *r = new ResourceList;
    return *r;
}

} // namespace

CCommMgr::CCommMgr(std::string name, SAFEARRAY *, DWORD, std::unique_ptr<CRequestQueue> queue)
    : m_name(std::move(name)), m_queue(queue ? std::move(queue) : std::make_unique<CRequestQueue>())
{
}

CCommMgr::~CCommMgr()
{
    Shutdown();
    if (m_attached) {
        {
            ResourceList &r = Resources();
            std::lock_guard lock(r.lock);
            r.list.remove_if([this](const RegistryEntry<CCommMgr> &e) { return e.raw == this; });
        }
        CommRegistry().Remove(m_name, this);
    }
}

void CCommMgr::Attach()
{
    auto self = std::static_pointer_cast<CCommMgr>(shared_from_this());
    {
        ResourceList &r = Resources();
        std::lock_guard lock(r.lock);
        r.list.push_front(RegistryEntry<CCommMgr>{this, self});
    }
    CommRegistry().Add(m_name, self);
    m_attached = true;
}

void CCommMgr::Detach() { StopThread(); }

bool CCommMgr::StartThread()
{
    std::lock_guard lock(m_threadLock);
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        ThrowStatus(HS_OS_ERROR);
    }
    m_workerId = m_thread.get_id();
    return true;
}

bool CCommMgr::StopThread()
{
    std::lock_guard lock(m_threadLock);
    if (!m_thread.joinable())
        return true;
    m_queue->Interrupt();
    if (std::this_thread::get_id() == m_thread.get_id()) {
        m_thread.detach(); // the worker ends by itself after its drain
        return true;
    }
    m_thread.join();
    return true;
}

void CCommMgr::Shutdown() { StopThread(); }

void CCommMgr::Wake() { m_queue->Signal(); }

void CCommMgr::Submit(std::shared_ptr<CTask> task)
{
    task->AddUse();
    Stamp(task->Submitted());
    m_queue->Enqueue(std::move(task));
}

bool CCommMgr::Cancel(const CTask *task) { return m_queue->Remove(task); }

DWORD CCommMgr::Write(std::span<const uint8_t>) { return 0; }

std::shared_ptr<CCommMgr> CCommMgr::FindByName(const std::string &name)
{
    ResourceList &r = Resources();
    std::lock_guard lock(r.lock);
    for (const auto &e : r.list)
        if (auto mgr = e.ref.lock(); mgr && mgr->Name() == name)
            return mgr;
    return nullptr;
}

void CCommMgr::StopAll()
{
    // Detach the list under its lock, stop the threads outside it.
    std::list<RegistryEntry<CCommMgr>> detached;
    {
        ResourceList &r = Resources();
        std::lock_guard lock(r.lock);
        detached.swap(r.list);
    }
    for (const auto &e : detached)
        if (auto mgr = e.ref.lock())
            mgr->StopThread();
}

namespace {
// A task that takes longer than this is an exchange with a device: results
// are then handed on after each task. Quicker tasks (an instant device, a
// stopped task) hand theirs on together, at most this much later.
constexpr int64_t kQuickTaskUs = 50;
constexpr int64_t kHoldBackUs = 200;
} // namespace

void CCommMgr::Run()
{
    // The results of tasks served back to back reach the callback thread in
    // one hand-over: one wake-up for many deliveries, in the same order.
    const CDeliveryBurst burst;
    const int64_t quick = kQuickTaskUs * TicksPerMillisecond() / 1000;
    const int64_t holdBack = kHoldBackUs * TicksPerMillisecond() / 1000;
    bool quickTasks = false;
    int64_t heldSince = 0;
    for (;;) {
        auto task = m_queue->Dequeue(0);
        if (!task) {
            CDeliveryBurst::HandOver(); // nothing more is due: before sleeping
            task = m_queue->Dequeue(INFINITE);
        }
        if (!task) {
            if (m_queue->Interrupted()) {
                Drain();
                return;
            }
            continue;
        }
        const int64_t start = CounterNow();
        // Held results never wait for a task that may be slow.
        if (!quickTasks || (CDeliveryBurst::Collected() > 0 && start - heldSince >= holdBack))
            CDeliveryBurst::HandOver();
        if (CDeliveryBurst::Collected() == 0)
            heldSince = start;
        ExecuteOne(task);
        quickTasks = CounterNow() - start < quick;
        if (!quickTasks)
            CDeliveryBurst::HandOver();
    }
}

void CCommMgr::ExecuteOne(const std::shared_ptr<CTask> &task)
{
    const auto &device = task->Item()->Device();
    device->RemoveTask(task.get());
    try {
        if (DWORD st = task->ReserveSlot(); st != 0) {
            task->CompleteWithError(st);
            CDeliveryBurst::HandOver();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        if (task->Done()) {
            Stamp(task->WriteSlot().result);
            task->Complete();
            return;
        }
        Stamp(task->WriteSlot().ioStart);
        std::shared_ptr<CTask> exec = device->CombineTasks(task);
        if (exec != task)
            exec->WriteSlot().ioStart = task->WriteSlot().ioStart;
        DWORD status;
        try {
            status = exec->Execute(*this);
        } catch (const CHSStatusError &e) {
            status = e.code;
        } catch (const std::bad_alloc &) {
            status = HS_OUT_OF_MEMORY;
        }
        Stamp(exec->WriteSlot().result);
        exec->WriteSlot().status = status;
        device->SeparateTasks(exec)->Complete();
    } catch (...) {
        // A fault in one task must not end the worker: the task is reported
        // failed and the thread takes the next one.
        task->CompleteWithError(HS_UNKNOWN_ERROR);
    }
}

void CCommMgr::Drain()
{
    while (auto task = m_queue->TakeHead()) {
        task->Item()->Device()->RemoveTask(task.get());
        DWORD st = task->ReserveSlot();
        task->Stop(HS_TASK_TERMINATED);
        if (st == 0) {
            // The reserved slot carries the time of its delivery, as a run's does.
            Stamp(task->WriteSlot().result);
            task->Complete();
        }
        else
            task->CompleteWithError(st);
    }
}
