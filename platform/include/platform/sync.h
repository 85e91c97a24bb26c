// Synchronisation and threads: recursive critical sections, manual- and
// auto-reset events, waits on several events with one deadline, a joining
// thread wrapper and the process/thread id helpers.
#ifndef VX_PLATFORM_SYNC_H
#define VX_PLATFORM_SYNC_H

#include "platform/wintypes.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif

// A recursive lock: the owning thread may lock it again and must unlock it as
// often. Meets Lockable, so std::lock_guard, std::unique_lock and
// std::scoped_lock work with it.
class VX_EXPORT CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection &) = delete;
    CCriticalSection &operator=(const CCriticalSection &) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    [[nodiscard]] bool TryLock() { return m_mutex.try_lock(); }

    void lock() { Lock(); }
    void unlock() { Unlock(); }
    [[nodiscard]] bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex m_mutex;
};

namespace vx::detail {
struct EventWaiter;
}

// An event. A manual-reset event stays signalled until Reset and releases
// every waiter; an auto-reset event releases one waiter and is reset by that
// release. All events share one lock, so a wait on several of them sees and
// consumes their states atomically.
class VX_EXPORT CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySignalled = false);
    // No thread may still be waiting on an event that is destroyed.
    ~CEvent();
    CEvent(const CEvent &) = delete;
    CEvent &operator=(const CEvent &) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs (INFINITE: no
    // limit; 0: just test). An auto-reset event is reset by a true result.
    [[nodiscard]] bool Wait(DWORD timeoutMs = INFINITE);

    [[nodiscard]] bool IsManualReset() const noexcept { return m_manualReset; }

private:
    friend DWORD WaitForMultipleUntil(std::span<CEvent *const> events, bool waitAll,
                                      std::optional<std::chrono::steady_clock::time_point> deadline);

    const bool m_manualReset;
    bool m_signalled;                             // guarded by the events' lock
    std::vector<vx::detail::EventWaiter *> m_waiters;  // guarded by the events' lock
};

// Waits until one event (waitAll false) or all events (waitAll true) are
// signalled, or timeoutMs passes. Returns WAIT_OBJECT_0 + the index of the
// event that released the wait (the lowest one when several are signalled;
// WAIT_OBJECT_0 for waitAll), WAIT_TIMEOUT, or WAIT_FAILED for an empty set,
// a null entry, more than 64 events or, with waitAll, an event named twice.
// Only the events that release the wait are consumed: with waitAll no
// auto-reset event is reset until all of them are signalled at once.
VX_EXPORT DWORD WaitForMultiple(std::span<CEvent *const> events, bool waitAll, DWORD timeoutMs);
// The same with an absolute deadline (none: no limit), for waits that must
// end closer to their time than whole milliseconds allow. A deadline that
// has passed tests the events once.
VX_EXPORT DWORD WaitForMultipleUntil(std::span<CEvent *const> events, bool waitAll,
                                     std::optional<std::chrono::steady_clock::time_point> deadline);

// A thread that is always joined: the destructor (and move assignment) asks
// the thread to stop through its std::stop_token and then joins it. A thread
// function may take a std::stop_token as its first parameter. An exception
// that leaves the thread function ends the process, as with std::thread.
class VX_EXPORT CThread {
public:
    CThread() noexcept = default;
    template <class F, class... Args,
              class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, CThread>>>
    explicit CThread(F &&f, Args &&...args)
        : m_thread(std::forward<F>(f), std::forward<Args>(args)...)
    {
    }
    ~CThread() = default;
    CThread(CThread &&) noexcept = default;
    CThread &operator=(CThread &&) noexcept = default;

    [[nodiscard]] bool Joinable() const noexcept { return m_thread.joinable(); }
    // Waits for the thread to end; does nothing when there is none.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool RequestStop() noexcept { return m_thread.request_stop(); }
    [[nodiscard]] std::stop_token GetStopToken() const noexcept { return m_thread.get_stop_token(); }

    // Kept for the caller but not applied: under Linux's default scheduler an
    // unprivileged process can only lower a thread's priority, never restore
    // it, so honouring the call would make "lower, then normal" one-way.
    void SetPriority(int priority) noexcept { m_priority = priority; }
    [[nodiscard]] int GetPriority() const noexcept { return m_priority; }

private:
    std::jthread m_thread;
    int m_priority = 0;
};

VX_EXTERN_C_BEGIN
VX_EXPORT DWORD GetCurrentProcessId(void);
// The kernel's id of the calling thread (gettid), unique in the system while
// the thread lives; the main thread's id equals the process id.
VX_EXPORT DWORD GetCurrentThreadId(void);
VX_EXTERN_C_END

#endif
