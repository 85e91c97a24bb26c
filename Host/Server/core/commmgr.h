// A communication resource: a serial port or an Ethernet network module. It
// owns a request queue and one worker thread that executes the queued tasks
// one at a time, so all traffic on one port or connection is serialised.
#ifndef VX_CORE_COMMMGR_H
#define VX_CORE_COMMMGR_H

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include <platform/sync.h>

#include "core/hsobject.h"
#include "core/request_queue.h"

class CTask;

class CCommMgr : public CHSObject {
public:
    // queue NULL: a plain request queue.
    CCommMgr(std::string name, SAFEARRAY *record, DWORD extra, std::unique_ptr<CRequestQueue> queue = nullptr);
    ~CCommMgr() override;
    HSKind Kind() const override { return HSKind::CommResource; }
    void Attach() override;
    void Detach() override;

    // Starts the worker thread; throws 32836 when it cannot be started.
    virtual bool StartThread();
    virtual void Wake();
    virtual void Submit(std::shared_ptr<CTask> task);
    virtual bool Cancel(const CTask *task);
    virtual DWORD Write(std::span<const uint8_t> bytes);

    // Interrupts the queue and waits for the worker, which drains its queue.
    bool StopThread();

    // Makes a resource and starts its worker; a resource whose thread cannot
    // start is not created (the status is thrown).
    template <class T, class... Args> static std::shared_ptr<T> CreateStarted(Args &&...args)
    {
        auto obj = CHSObjectMgr::Create<T>(std::forward<Args>(args)...);
        try {
            obj->StartThread();
        } catch (...) {
            CHSObjectMgr::Discard(obj->Handle());
            throw;
        }
        return obj;
    }

    static std::shared_ptr<CCommMgr> FindByName(const std::string &name);
    // Terminate: stops every worker thread (objects are destroyed later).
    static void StopAll();

    const std::string &Name() const { return m_name; }
    CRequestQueue &Queue() { return *m_queue; }
    bool IsWorkerThread() const { return std::this_thread::get_id() == m_workerId; }

protected:
    // The worker thread's body.
    virtual void Run();
    // Stop the worker thread before anything it uses is destroyed; product
    // resources call it first in their destructors.
    void Shutdown();

private:
    void Drain();
    void ExecuteOne(const std::shared_ptr<CTask> &task);

    std::string m_name;
    std::unique_ptr<CRequestQueue> m_queue;
    std::mutex m_threadLock;
    std::thread m_thread;
    std::thread::id m_workerId;
    bool m_attached = false;
};

#endif
