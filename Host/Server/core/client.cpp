#include "core/client.h"

#include <algorithm>
#include <vector>

#include <platform/sync.h>

#include "core/spin.h"

namespace {

struct ClientList {
    std::mutex lock;
    std::vector<std::weak_ptr<CClient>> clients; // in creation order
};

ClientList &Clients()
{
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
        m_pending.fetch_add(1, std::memory_order_release);
    }
    m_queued.Set();
}

void CClient::WaitForRequest(std::chrono::microseconds limit)
{
    if (SpinUntil([this] { return m_pending.load(std::memory_order_acquire) != 0; }))
        return;
    CEvent *events[] = {&m_queued};
    (void)WaitForMultipleUntil(events, false, std::chrono::steady_clock::now() + limit);
}

void CClient::DispatchCallbacks()
{
    std::lock_guard lock(m_lock);
    while (!m_requests.empty()) {
        CCBCompletionRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        m_pending.fetch_sub(1, std::memory_order_release);
        DeliverRequest(request);
    }
}

void CClient::Purge()
{
    std::list<CCBCompletionRequest> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped.swap(m_requests);
        m_pending.store(0, std::memory_order_release);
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
    for (auto it = l.clients.rbegin(); it != l.clients.rend(); ++it)
        if (auto c = it->lock(); c && c->ProcessId() == processId && c->ThreadId() == threadId)
            return c;
    return nullptr;
}

void PurgeAllClients()
{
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
