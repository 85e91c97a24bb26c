#include "core/server_state.h"

namespace {
thread_local int t_holds = 0;
}

bool CServerStateLock::LockShared()
{
    if (t_holds > 0)
        return false;
    {
        std::lock_guard writer(m_writer);
        std::lock_guard count(m_count);
        ++m_readers;
    }
    ++t_holds;
    return true;
}

bool CServerStateLock::LockExclusive()
{
    if (t_holds > 0)
        return false;
    m_writer.lock();
    {
        std::unique_lock count(m_count);
        m_noReaders.wait(count, [this] { return m_readers == 0; });
        m_exclusive = true;
    }
    ++t_holds;
    return true;
}

void CServerStateLock::Unlock()
{
    --t_holds;
    bool exclusive;
    {
        std::lock_guard count(m_count);
        exclusive = m_exclusive;
        if (exclusive) {
            m_exclusive = false;
        } else if (--m_readers == 0) {
            m_noReaders.notify_all();
        }
    }
    if (exclusive)
        m_writer.unlock();
}

CServerStateLock &ServerStateLock()
{
    static CServerStateLock *lock = new CServerStateLock; // outlives every thread that may still use it
    return *lock;
}

DWORD &ServerState()
{
    static DWORD state = HS_NOT_INITIALIZED;
    return state;
}

CSharedStateHold::CSharedStateHold() : m_locked(ServerStateLock().LockShared()) {}
CSharedStateHold::~CSharedStateHold()
{
    if (m_locked)
        ServerStateLock().Unlock();
}

CExclusiveStateHold::CExclusiveStateHold() : m_locked(ServerStateLock().LockExclusive()) {}
CExclusiveStateHold::~CExclusiveStateHold()
{
    if (m_locked)
        ServerStateLock().Unlock();
}
