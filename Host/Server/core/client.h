// A client is the server's record of one host thread: it holds the
// synchronous callbacks queued for that thread, which run only inside the
// thread's own Wait, WaitForGroup, Read or Write.
#ifndef VX_CORE_CLIENT_H
#define VX_CORE_CLIENT_H

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include <platform/wintypes.h>

#include "core/completion.h"

class CClient {
public:
    CClient();
    virtual ~CClient();
    CClient(const CClient &) = delete;
    CClient &operator=(const CClient &) = delete;

    DWORD ProcessId() const { return m_processId; }
    DWORD ThreadId() const { return m_threadId; }

    void QueueRequest(CCBCompletionRequest request);
    // Wakes the thread when it sleeps in WaitForWake (a request was queued
    // for it, or a task it waits for finished); else the next WaitForWake
    // returns at once.
    void Wake();
    // Sleeps until Wake or the deadline (none: no limit); false at the
    // deadline. Consumes the wake-up.
    bool WaitForWake(std::optional<std::chrono::steady_clock::time_point> deadline);
    // Delivers the queued requests from the head, in this thread.
    void DispatchCallbacks();
    // Drops every queued request (terminate).
    void Purge();

private:
    DWORD m_processId;
    DWORD m_threadId;
    std::recursive_mutex m_lock;
    std::list<CCBCompletionRequest> m_requests;
    // The thread's event: an auto-reset flag of its own, so that waking one
    // client touches no lock another thread waits on.
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_woken = false;
};

// The calling thread's client, made on first use; lives until the thread ends.
const std::shared_ptr<CClient> &CurrentClient();
// The last client with both ids.
std::shared_ptr<CClient> FindClient(DWORD processId, DWORD threadId);
// Terminate: every client's queue of synchronous callbacks is emptied.
void PurgeAllClients();

#endif
