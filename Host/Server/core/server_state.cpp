/*
 * Keeps the number of shared holders and waiting writers under one mutex, with a single condition
 * variable for every waiter. A thread-local count is checked before the mutex, so a thread that
 * already holds the lock is refused at once. The two RAII classes store the refusal code and
 * unlock in the destructor only when it is 0, so a refused hold releases nothing.
 */
#include "core/server_state.h"

namespace {
thread_local int t_holds = 0;
thread_local bool t_givesWay = false;
} // namespace

DWORD CServerStateLock::LockShared()
{
    if (t_holds > 0)
        return HS_INTERNAL_ERROR;
    {
        std::unique_lock lock(m_mutex);
        // Terminate holds the lock while it waits for a thread that gives
        // way; that thread must not wait for the lock in turn.
        auto free = [this] { return (!m_exclusive && m_writersWaiting == 0) || (t_givesWay && m_terminating > 0); };
        m_changed.wait(lock, free);
        // The give-way test comes before the lock is taken, so such a thread is refused during a
        // terminate even if the lock happens to be free.
        if (t_givesWay && m_terminating > 0)
            return HS_NOT_INITIALIZED;
        ++m_readers;
    }
    ++t_holds;
    return 0;
}

DWORD CServerStateLock::LockExclusive()
{
    if (t_holds > 0)
        return HS_INTERNAL_ERROR;
    {
        std::unique_lock lock(m_mutex);
        ++m_writersWaiting;
        m_changed.wait(lock, [this] { return !m_exclusive && m_readers == 0; });
        --m_writersWaiting;
        m_exclusive = true;
    }
    ++t_holds;
    return 0;
}

void CServerStateLock::Unlock()
{
    --t_holds;
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        if (m_exclusive) {
            m_exclusive = false;
            wake = true;
        } else {
            // Of three readers only the last to leave wakes anyone, and only for a waiting writer:
            // readers are never blocked by other readers.
            wake = --m_readers == 0 && m_writersWaiting > 0;
        }
    }
    if (wake)
        m_changed.notify_all();
}

void CServerStateLock::BeginTerminate()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_terminating;
    }
    m_changed.notify_all();
}

void CServerStateLock::EndTerminate()
{
    std::lock_guard lock(m_mutex);
    --m_terminating;
}

void CServerStateLock::GiveWayToTerminateOnThisThread() { t_givesWay = true; }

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

CSharedStateHold::CSharedStateHold() : m_refusal(ServerStateLock().LockShared()) {}
CSharedStateHold::~CSharedStateHold()
{
    if (m_refusal == 0)
        ServerStateLock().Unlock();
}

CExclusiveStateHold::CExclusiveStateHold() : m_refusal(ServerStateLock().LockExclusive()) {}
CExclusiveStateHold::~CExclusiveStateHold()
{
    if (m_refusal == 0)
        ServerStateLock().Unlock();
}
