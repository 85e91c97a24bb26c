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
    // 0 when the lock was taken; else the status to return, and nothing is
    // taken: 32838 when the calling thread already holds the lock (a second
    // acquisition behind a waiting exclusive request would never return),
    // 32808 for a thread that gives way to a terminate under way.
    DWORD LockShared();
    DWORD LockExclusive();
    void Unlock();

    // Terminate is under way from Begin to End: threads that terminate waits
    // for (the callback thread) are refused at once instead of waiting for
    // the lock, which terminate holds while it waits for them.
    void BeginTerminate();
    void EndTerminate();
    // The calling thread gives way to terminate from now on.
    static void GiveWayToTerminateOnThisThread();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_readers = 0;
    long m_writersWaiting = 0; // a waiting exclusive request keeps new readers out
    bool m_exclusive = false;
    int m_terminating = 0;
};

CServerStateLock &ServerStateLock();

// The state word: 32808 while not initialised, 0 while running. Read and
// written only under the server-state lock.
DWORD &ServerState();

// RAII holds. Locked() is false when the lock could not be taken;
// Refusal() is then the code to return.
class CSharedStateHold {
public:
    CSharedStateHold();
    ~CSharedStateHold();
    CSharedStateHold(const CSharedStateHold &) = delete;
    CSharedStateHold &operator=(const CSharedStateHold &) = delete;
    bool Locked() const { return m_refusal == 0; }
    DWORD Refusal() const { return m_refusal; }

private:
    DWORD m_refusal;
};

class CExclusiveStateHold {
public:
    CExclusiveStateHold();
    ~CExclusiveStateHold();
    CExclusiveStateHold(const CExclusiveStateHold &) = delete;
    CExclusiveStateHold &operator=(const CExclusiveStateHold &) = delete;
    bool Locked() const { return m_refusal == 0; }
    DWORD Refusal() const { return m_refusal; }

private:
    DWORD m_refusal;
};

#endif
