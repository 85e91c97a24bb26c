// Events and multi-event waits. Every event's state lives under one lock, so
// a waiter can test and consume several events in one step; each waiter
// sleeps on its own condition variable and registers it with the events it
// waits for, so Set wakes only the threads that care.
#include "platform/sync.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace vx::detail {

struct EventWaiter {
    std::condition_variable cv;
};

namespace {

// Trivially destructible in practice and created on first use, so events in
// static objects can still be used while others are destroyed.
std::mutex &EventsLock()
{
    static std::mutex lock;
    return lock;
}

constexpr size_t kMaxWaitObjects = 64;

} // namespace
} // namespace vx::detail

using vx::detail::EventWaiter;
using vx::detail::EventsLock;

namespace {

// Registers a waiter with the waiter lists of a set of events for as long as
// it sleeps.
class WaiterRegistration {
public:
    WaiterRegistration(std::vector<std::vector<EventWaiter *> *> lists, EventWaiter &waiter)
        : m_lists(std::move(lists)), m_waiter(waiter)
    {
        for (auto *list : m_lists)
            if (std::find(list->begin(), list->end(), &m_waiter) == list->end())
                list->push_back(&m_waiter);
    }
    ~WaiterRegistration()
    {
        for (auto *list : m_lists)
            list->erase(std::remove(list->begin(), list->end(), &m_waiter), list->end());
    }
    WaiterRegistration(const WaiterRegistration &) = delete;
    WaiterRegistration &operator=(const WaiterRegistration &) = delete;

private:
    std::vector<std::vector<EventWaiter *> *> m_lists;
    EventWaiter &m_waiter;
};

} // namespace

CEvent::CEvent(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset), m_signalled(initiallySignalled)
{
}

CEvent::~CEvent()
{
    std::lock_guard guard(EventsLock());
    assert(m_waiters.empty() && "event destroyed while a thread waits on it");
}

void CEvent::Set()
{
    std::lock_guard guard(EventsLock());
    m_signalled = true;
    // Every waiter re-checks under the lock; for an auto-reset event the
    // first to run consumes it and the others sleep again.
    for (EventWaiter *w : m_waiters)
        w->cv.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard guard(EventsLock());
    m_signalled = false;
}

bool CEvent::Wait(DWORD timeoutMs)
{
    CEvent *self = this;
    return WaitForMultiple(std::span<CEvent *const>(&self, 1), false, timeoutMs) == WAIT_OBJECT_0;
}

DWORD WaitForMultiple(std::span<CEvent *const> events, bool waitAll, DWORD timeoutMs)
{
    if (timeoutMs == INFINITE)
        return WaitForMultipleUntil(events, waitAll, std::nullopt);
    return WaitForMultipleUntil(events, waitAll,
                                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

DWORD WaitForMultipleUntil(std::span<CEvent *const> events, bool waitAll,
                           std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (events.empty() || events.size() > vx::detail::kMaxWaitObjects)
        return WAIT_FAILED;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] == nullptr)
            return WAIT_FAILED;
        // Consuming one auto-reset event twice in one step has no meaning.
        if (waitAll && std::find(events.begin(), events.begin() + i, events[i]) != events.begin() + i)
            return WAIT_FAILED;
    }

    // Tests the wait condition and, when it holds, consumes the events that
    // release it. Runs under the events' lock.
    auto tryAcquire = [&]() -> std::optional<DWORD> {
        if (waitAll) {
            if (!std::all_of(events.begin(), events.end(), [](CEvent *e) { return e->m_signalled; }))
                return std::nullopt;
            for (CEvent *e : events)
                if (!e->m_manualReset)
                    e->m_signalled = false;
            return WAIT_OBJECT_0;
        }
        for (size_t i = 0; i < events.size(); ++i) {
            CEvent *e = events[i];
            if (e->m_signalled) {
                if (!e->m_manualReset)
                    e->m_signalled = false;
                return static_cast<DWORD>(WAIT_OBJECT_0 + i);
            }
        }
        return std::nullopt;
    };

    std::unique_lock lock(EventsLock());
    if (auto r = tryAcquire())
        return *r;
    if (deadline && *deadline <= std::chrono::steady_clock::now())
        return WAIT_TIMEOUT;

    EventWaiter waiter;
    std::vector<std::vector<EventWaiter *> *> lists;
    lists.reserve(events.size());
    for (CEvent *e : events)
        lists.push_back(&e->m_waiters);
    WaiterRegistration registration(std::move(lists), waiter);
    for (;;) {
        if (deadline) {
            if (waiter.cv.wait_until(lock, *deadline) == std::cv_status::timeout) {
                // A Set may have come together with the deadline: honour it.
                if (auto r = tryAcquire())
                    return *r;
                return WAIT_TIMEOUT;
            }
        } else {
            waiter.cv.wait(lock);
        }
        if (auto r = tryAcquire())
            return *r;
    }
}
