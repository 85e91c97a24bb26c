// A client is the server's record of one host thread: it holds the
// synchronous callbacks queued for that thread, which run only inside the
// thread's own Wait, WaitForGroup, Read or Write.
#ifndef VX_CORE_CLIENT_H
#define VX_CORE_CLIENT_H

#include <list>
#include <memory>
#include <mutex>

#include <platform/sync.h>
#include <platform/wintypes.h>

#include <atomic>
#include <chrono>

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
    // Sleeps until a request is queued for this thread or the time passes;
    // watches for one briefly before it sleeps, since a result often follows
    // within microseconds.
    void WaitForRequest(std::chrono::microseconds limit);
    // Delivers the queued requests from the head, in this thread.
    void DispatchCallbacks();
    // Drops every queued request (terminate).
    void Purge();

private:
    DWORD m_processId;
    DWORD m_threadId;
    std::recursive_mutex m_lock;
    std::list<CCBCompletionRequest> m_requests;
    CEvent m_queued{false, false}; // set by every append
    std::atomic<size_t> m_pending{0};
};

// The calling thread's client, made on first use; lives until the thread ends.
const std::shared_ptr<CClient> &CurrentClient();
// The last client with both ids.
std::shared_ptr<CClient> FindClient(DWORD processId, DWORD threadId);
// Terminate: every client's queue of synchronous callbacks is emptied.
void PurgeAllClients();

#endif
