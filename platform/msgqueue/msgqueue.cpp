#include "platform/msgqueue.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct CThreadQueue {
    explicit CThreadQueue(DWORD tid) : threadId(tid) {}
    const DWORD threadId;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages; // guarded by lock
    bool alive = true;        // guarded by lock; false once the thread ended
};

// Windows and thread queues by number. Lock order: this lock, then a queue's
// lock. A receiver waits holding only its queue's lock.
struct CRegistry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<CThreadQueue>> threads;
    std::unordered_map<uintptr_t, std::shared_ptr<CThreadQueue>> windows; // owner's queue
    // Handles are never reused, so a stale handle can never reach a newer
    // window. Start well away from NULL and small integers.
    uintptr_t nextWindow = 0x10000;
};

CRegistry &Registry()
{
    static CRegistry registry;
    return registry;
}

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(~uintptr_t(0));

uintptr_t WindowId(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

DWORD NowMs()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<DWORD>(ms.count());
}

// Unregisters the thread's queue and windows when the thread ends, so posts
// to them fail from then on instead of filling a queue nobody reads.
void Retire(const std::shared_ptr<CThreadQueue> &queue)
{
    auto &r = Registry();
    std::lock_guard registryLock(r.lock);
    auto it = r.threads.find(queue->threadId);
    if (it != r.threads.end() && it->second == queue)
        r.threads.erase(it);
    std::erase_if(r.windows, [&](const auto &entry) { return entry.second == queue; });
    std::lock_guard queueLock(queue->lock);
    queue->alive = false;
    queue->messages.clear();
}

struct CQueueOwner {
    CQueueOwner() = default;
    CQueueOwner(const CQueueOwner &) = delete;
    CQueueOwner &operator=(const CQueueOwner &) = delete;
    ~CQueueOwner()
    {
        if (queue)
            Retire(queue);
    }
    std::shared_ptr<CThreadQueue> queue;
};

thread_local CQueueOwner t_owner;

// The calling thread's queue, made on first use. Throws std::bad_alloc.
CThreadQueue &CurrentQueue()
{
    if (!t_owner.queue) {
        auto queue = std::make_shared<CThreadQueue>(static_cast<DWORD>(::gettid()));
        auto &r = Registry();
        std::lock_guard registryLock(r.lock);
        r.threads[queue->threadId] = queue;
        t_owner.queue = std::move(queue);
    }
    return *t_owner.queue;
}

// Caller holds the registry lock (or posts to its own queue, which cannot end
// meanwhile).
BOOL Append(CThreadQueue &queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard queueLock(queue.lock);
    if (!queue.alive || queue.messages.size() >= VX_MSGQUEUE_LIMIT)
        return FALSE;
    queue.messages.push_back(MSG{hwnd, message, wParam, lParam, NowMs()});
    queue.arrived.notify_all();
    return TRUE;
}

// A filter is usable when it is NULL, the thread-messages-only marker or a
// window of the calling thread.
bool FilterUsable(HWND filter)
{
    if (filter == nullptr || filter == kThreadMessagesOnly)
        return true;
    auto &r = Registry();
    std::lock_guard registryLock(r.lock);
    auto it = r.windows.find(WindowId(filter));
    return it != r.windows.end() && it->second == t_owner.queue;
}

bool Matches(const MSG &m, HWND filter, UINT min, UINT max)
{
    if (filter == kThreadMessagesOnly) {
        if (m.hwnd != nullptr)
            return false;
    } else if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

// Takes (or copies) the first matching message; caller holds the queue lock.
bool TakeMatching(CThreadQueue &queue, MSG *msg, HWND filter, UINT min, UINT max, bool remove)
{
    auto it = std::find_if(queue.messages.begin(), queue.messages.end(),
                           [&](const MSG &m) { return Matches(m, filter, min, max); });
    if (it == queue.messages.end())
        return false;
    *msg = *it;
    if (remove)
        queue.messages.erase(it);
    return true;
}

} // namespace

extern "C" BOOL VxEnsureThreadQueue(void)
{
    try {
        CurrentQueue();
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

extern "C" HWND VxCreateMessageWindow(void)
{
    try {
        CurrentQueue();
        auto &r = Registry();
        std::lock_guard registryLock(r.lock);
        uintptr_t id = r.nextWindow++;
        r.windows.emplace(id, t_owner.queue);
        return reinterpret_cast<HWND>(id);
    } catch (...) {
        return nullptr;
    }
}

extern "C" BOOL VxDestroyMessageWindow(HWND hwnd)
{
    try {
        auto &r = Registry();
        std::lock_guard registryLock(r.lock);
        auto it = r.windows.find(WindowId(hwnd));
        if (it == r.windows.end() || !t_owner.queue || it->second != t_owner.queue)
            return FALSE;
        std::shared_ptr<CThreadQueue> queue = std::move(it->second);
        r.windows.erase(it);
        std::lock_guard queueLock(queue->lock);
        std::erase_if(queue->messages, [&](const MSG &m) { return m.hwnd == hwnd; });
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

extern "C" BOOL IsWindow(HWND hwnd)
{
    try {
        auto &r = Registry();
        std::lock_guard registryLock(r.lock);
        return r.windows.count(WindowId(hwnd)) != 0 ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

extern "C" BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        if (hwnd == nullptr)
            return Append(CurrentQueue(), nullptr, message, wParam, lParam);
        auto &r = Registry();
        std::lock_guard registryLock(r.lock);
        auto it = r.windows.find(WindowId(hwnd));
        if (it == r.windows.end())
            return FALSE;
        return Append(*it->second, hwnd, message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

extern "C" BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        auto &r = Registry();
        std::lock_guard registryLock(r.lock);
        auto it = r.threads.find(threadId);
        if (it == r.threads.end())
            return FALSE;
        return Append(*it->second, nullptr, message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

extern "C" BOOL GetMessageA(MSG *msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax)
{
    try {
        if (msg == nullptr)
            return -1;
        CThreadQueue &queue = CurrentQueue();
        // Only the owner thread can destroy the filter window, and it is
        // waiting here, so checking once is enough.
        if (!FilterUsable(hwnd))
            return -1;
        std::unique_lock queueLock(queue.lock);
        queue.arrived.wait(queueLock, [&] {
            return TakeMatching(queue, msg, hwnd, msgFilterMin, msgFilterMax, true);
        });
        return msg->message == WM_QUIT ? FALSE : TRUE;
    } catch (...) {
        return -1;
    }
}

extern "C" BOOL PeekMessageA(MSG *msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax,
                             UINT removeMsg)
{
    try {
        if (msg == nullptr)
            return FALSE;
        CThreadQueue &queue = CurrentQueue();
        if (!FilterUsable(hwnd))
            return FALSE;
        std::lock_guard queueLock(queue.lock);
        return TakeMatching(queue, msg, hwnd, msgFilterMin, msgFilterMax,
                            (removeMsg & PM_REMOVE) != 0)
                   ? TRUE
                   : FALSE;
    } catch (...) {
        return FALSE;
    }
}

extern "C" BOOL VxWaitMessage(DWORD timeoutMs)
{
    try {
        CThreadQueue &queue = CurrentQueue();
        std::unique_lock queueLock(queue.lock);
        auto any = [&] { return !queue.messages.empty(); };
        if (timeoutMs == INFINITE) {
            queue.arrived.wait(queueLock, any);
            return TRUE;
        }
        return queue.arrived.wait_for(queueLock, std::chrono::milliseconds(timeoutMs), any) ? TRUE
                                                                                            : FALSE;
    } catch (...) {
        return FALSE;
    }
}
