// Sessions, and the counted start and clean-up of the library.
#include "session.h"

#include <sirel/osrealt.h>

#include <algorithm>
#include <vector>

namespace sirel {
namespace {

// Answers QueryInterface only inside this library, so that a session of
// another implementation is recognised and refused.
constexpr IID IID_SessionImpl = {0x5E1A7C03, 0x2B4D, 0x4F61, {0x9A, 0x0E, 0x63, 0x1B, 0xC4, 0x7D, 0x28, 0x95}};

// Changes ASCII letters only and ignores the locale, so "PLC1" and "plc1" give the same key on
// every system.
std::string LowerCase(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Counts starts against clean-ups and knows the sessions made in between. It holds them weakly, so
// being listed here does not keep a session alive.
class Engine {
public:
    static Engine &Instance()
    {
        static Engine engine;
        return engine;
    }

    HRESULT Startup()
    {
        std::lock_guard lock(m_mutex);
        ++m_starts;
        return S_OK;
    }

    HRESULT Cleanup()
    {
        std::vector<std::weak_ptr<SessionCore>> left;
        {
            std::lock_guard lock(m_mutex);
            if (m_starts == 0)
                return S_FALSE;
            // After two starts, the first clean-up only lowers the count to 1; the second reaches
            // 0 and ends the sessions.
            if (--m_starts > 0)
                return S_OK;
            left.swap(m_sessions);
        }
        // Outside the lock: stopping joins the links' threads.
        for (auto &weak : left)
            if (auto core = weak.lock())
                core->Shutdown();
        return S_OK;
    }

    bool Register(const std::shared_ptr<SessionCore> &core)
    {
        std::lock_guard lock(m_mutex);
        // Checked under the same mutex as Cleanup's count, so a session is either listed before
        // the last clean-up takes the list or refused.
        if (m_starts == 0)
            return false;
        // Entries of ended sessions are swept on each registration, which keeps the list from
        // growing with every session ever made.
        std::erase_if(m_sessions, [](const auto &w) { return w.expired(); });
        m_sessions.push_back(core);
        return true;
    }

private:
    std::mutex m_mutex;
    unsigned m_starts = 0;
    std::vector<std::weak_ptr<SessionCore>> m_sessions;
};

} // namespace

std::shared_ptr<Link> SessionCore::LinkFor(const std::string &host)
{
    // Held through Start, so two threads asking for the same host get one link, and Shutdown
    // cannot slip in between the check and the insertion.
    std::lock_guard lock(m_mutex);
    if (m_shutDown)
        return nullptr;
    const std::string key = LowerCase(host);
    auto it = m_links.find(key);
    if (it != m_links.end())
        return it->second;
    auto link = std::make_shared<Link>(host, m_options);
    // A link that fails to start is not stored, so the next call for this host tries afresh.
    if (!link->Start())
        return nullptr;
    m_links.emplace(key, link);
    return link;
}

void SessionCore::OptionsChanged()
{
    std::lock_guard lock(m_mutex);
    for (auto &[host, link] : m_links)
        link->Wake();
}

void SessionCore::Shutdown()
{
    std::map<std::string, std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag and emptying the map in one locked step means no link can be added that
        // would miss being stopped. A second call, as from ~Session after a clean-up, finds an
        // empty map and does nothing.
        m_shutDown = true;
        links.swap(m_links);
    }
    for (auto &[host, link] : links)
        link->Stop();
}

bool SessionCore::IsShutDown()
{
    std::lock_guard lock(m_mutex);
    return m_shutDown;
}

Session::~Session() { m_core->Shutdown(); }

HRESULT Session::QueryInterface(const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISirelSession) ||
        IsEqualIID(iid, IID_SessionImpl)) {
        AddRef();
        *out = static_cast<ISirelSession *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Session::Release()
{
    const ULONG left = m_refs.Drop();
    if (left == 0)
        DestroyObject(this);
    return left;
}

Session *Session::FromInterface(ISirelSession *session)
{
    void *p = nullptr;
    if (!session || FAILED(session->QueryInterface(IID_SessionImpl, &p)) || !p)
        return nullptr;
    // QueryInterface stored an ISirelSession pointer in the void pointer, so the cast has to go
    // back through that type first.
    auto *s = static_cast<Session *>(static_cast<ISirelSession *>(p));
    s->Release(); // the caller's own reference keeps it
    return s;
}

bool RegisterSession(const std::shared_ptr<SessionCore> &core) { return Engine::Instance().Register(core); }

} // namespace sirel

extern "C" {

VX_EXPORT HRESULT SirelStartup(void) { return sirel::Engine::Instance().Startup(); }

VX_EXPORT HRESULT SirelCleanup(void) { return sirel::Engine::Instance().Cleanup(); }

VX_EXPORT HRESULT NewSirelSession(ISirelSession **session)
{
    if (!session)
        return E_POINTER;
    *session = nullptr;
    try {
        auto core = std::make_shared<sirel::SessionCore>();
        // If this fails, the core is simply dropped; it has no links yet.
        if (!sirel::RegisterSession(core))
            return SIREL_E_NOTSTARTED;
        *session = sirel::CreateObject<sirel::Session>(std::move(core));
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // extern "C"
