// The server state word and the reader/writer lock that guards it. Every
// state-guarded export holds the lock shared for its whole duration;
// InitializeHSIOServer and TerminateHSIOServer hold it exclusively. A waiting
// exclusive request blocks new shared holders, so initialise and terminate
// run alone.
#ifndef VX_CORE_SERVER_STATE_H
#define VX_CORE_SERVER_STATE_H

#include <condition_variable>
#include <mutex>

#include <hsqapi.h>

class CServerStateLock {
public:
    // Both return false (and take nothing) when the calling thread already
    // holds the lock: a second acquisition behind a waiting exclusive request
    // would never return.
    bool LockShared();
    bool LockExclusive();
    void Unlock();

private:
    std::recursive_mutex m_writer; // held by an exclusive holder and briefly by each new reader
    std::mutex m_count;
    std::condition_variable m_noReaders;
    long m_readers = 0;
    bool m_exclusive = false;
};

CServerStateLock &ServerStateLock();

// The state word: 32808 while not initialised, 0 while running. Read and
// written only under the server-state lock.
DWORD &ServerState();

// RAII holds. ok() is false when the lock could not be taken (re-entry);
// status() is then the code to return.
class CSharedStateHold {
public:
    CSharedStateHold();
    ~CSharedStateHold();
    CSharedStateHold(const CSharedStateHold &) = delete;
    CSharedStateHold &operator=(const CSharedStateHold &) = delete;
    bool Locked() const { return m_locked; }

private:
    bool m_locked;
};

class CExclusiveStateHold {
public:
    CExclusiveStateHold();
    ~CExclusiveStateHold();
    CExclusiveStateHold(const CExclusiveStateHold &) = delete;
    CExclusiveStateHold &operator=(const CExclusiveStateHold &) = delete;
    bool Locked() const { return m_locked; }

private:
    bool m_locked;
};

#endif
