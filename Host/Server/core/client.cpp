/*
 * Gives each host thread a client with a queue of callbacks, and lets other threads find it.
 * CurrentClient creates it and lists it by weak reference, so the list keeps no client alive.
 * QueueRequest adds work and wakes the owner, which sleeps in WaitForWake and runs the work in
 * DispatchCallbacks. The list, the queue and the wake flag have separate locks.
 */
#include "core/client.h"

#include <algorithm>
#include <vector>

#include <platform/sync.h>

namespace {

struct ClientList {
    std::mutex lock;
    std::vector<std::weak_ptr<CClient>> clients; // in creation order
};

ClientList &Clients()
{
    // Never deleted, so threads that end late in process exit can still unlist their clients.
    static auto *l = new ClientList;
    return *l;
}

// Owns the thread's client; the client leaves the list when the thread ends.
struct ThreadClient {
    std::shared_ptr<CClient> client;
    ThreadClient() : client(std::make_shared<CClient>())
    {
        ClientList &l = Clients();
        std::lock_guard lock(l.lock);
        l.clients.push_back(client);
    }
    ~ThreadClient()
    {
        {
            ClientList &l = Clients();
            std::lock_guard lock(l.lock);
            std::erase_if(l.clients, [this](const std::weak_ptr<CClient> &w) {
                auto c = w.lock();
                return !c || c == client;
            });
        }
        // Requests still queued for a thread that ended are dropped.
        client->Purge();
    }
};

} // namespace

CClient::CClient() : m_processId(GetCurrentProcessId()), m_threadId(GetCurrentThreadId()) {}

CClient::~CClient() = default;

void CClient::QueueRequest(CCBCompletionRequest request)
{
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(std::move(request));
    }
    Wake();
}

void CClient::Wake()
{
    {
        std::lock_guard lock(m_eventLock);
        m_woken = true;
    }
    m_event.notify_one();
}

bool CClient::WaitForWake(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // The flag outlasts a Wake that finds nobody sleeping, and several Wakes before one wait count
    // as one.
    std::unique_lock lock(m_eventLock);
    auto woken = [this] { return m_woken; };
    if (deadline) {
        if (!m_event.wait_until(lock, *deadline, woken))
            return false;
    } else {
        m_event.wait(lock, woken);
    }
    m_woken = false;
    return true;
}

void CClient::DispatchCallbacks()
{
    // Held during delivery, so other threads' QueueRequest blocks until the queue is empty. The
    // lock is recursive, so a callback may queue or dispatch again on this thread; popping first
    // keeps a nested dispatch from delivering the same request twice.
    std::lock_guard lock(m_lock);
    while (!m_requests.empty()) {
        CCBCompletionRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        DeliverRequest(request);
    }
}

void CClient::Purge()
{
    std::list<CCBCompletionRequest> dropped;
    {
        std::lock_guard lock(m_lock);
        // The swap lets the requests be destroyed after the lock is released.
        dropped.swap(m_requests);
    }
}

const std::shared_ptr<CClient> &CurrentClient()
{
    thread_local ThreadClient t_client;
    return t_client.client;
}

std::shared_ptr<CClient> FindClient(DWORD processId, DWORD threadId)
{
    ClientList &l = Clients();
    std::lock_guard lock(l.lock);
    // Searched from the newest, because the system can reuse a thread id.
    for (auto it = l.clients.rbegin(); it != l.clients.rend(); ++it)
        if (auto c = it->lock(); c && c->ProcessId() == processId && c->ThreadId() == threadId)
            return c;
    return nullptr;
}

void PurgeAllClients()
{
    // Strong references keep the clients alive while they are purged outside the list lock.
    std::vector<std::shared_ptr<CClient>> all;
    {
        ClientList &l = Clients();
        std::lock_guard lock(l.lock);
        for (const auto &w : l.clients)
            if (auto c = w.lock())
                all.push_back(c);
    }
    for (const auto &c : all)
        c->Purge();
}
