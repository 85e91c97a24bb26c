/*
 * Checks the locks, events, multi-event waits and threads of platform/sync.h, mostly by running a
 * second thread against the main one and looking at who got through. Wait(0) and a zero timeout
 * serve as probes that don't block, but on an auto-reset event a successful probe takes the
 * signal, so the order of the checks matters. Objects shared with threads are declared before
 * them, so the CThread destructor joins before the objects go. Timing is checked strictly from
 * below and loosely from above, so a slow machine does not fail a test.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits (without asserting on time) until pred holds; gives up after a long
// time so a broken implementation fails instead of hanging.
template <class P> bool Eventually(P pred)
{
    // The steady clock keeps a change of system time from moving the deadline. The predicate is
    // tried before the time, so a condition that already holds returns true without a sleep.
    const auto until = Clock::now() + 10s;
    while (!pred()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SyncCriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CCriticalSection cs;
    std::lock_guard outer(cs);
    {
        std::unique_lock inner(cs);  // same thread: no deadlock
        bool otherGotIt = true;
        // The probe needs another thread, since this one would just lock again. Joining at once
        // makes the plain bool ready to read, and its starting value of true means only a refused
        // try_lock passes.
        std::thread([&] { otherGotIt = cs.try_lock(); }).join();
        EXPECT_FALSE(otherGotIt);
    }
    // Still held once by this thread.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = cs.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
}

TEST(SyncCriticalSection, ReleasedAfterMatchingUnlocks)
{
    CCriticalSection cs;
    cs.Lock();
    cs.Lock();
    cs.Unlock();
    cs.Unlock();
    bool otherGotIt = false;
    std::thread([&] {
        otherGotIt = cs.TryLock();
        if (otherGotIt)
            cs.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(SyncEvent, ManualResetStaysSignalledUntilReset)
{
    CEvent ev(true, false);
    EXPECT_TRUE(ev.IsManualReset());
    EXPECT_FALSE(ev.Wait(0));
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.Wait(0));
    ev.Reset();
    EXPECT_FALSE(ev.Wait(0));
}

TEST(SyncEvent, AutoResetIsConsumedByOneWait)
{
    CEvent ev(false, true);  // initially signalled
    EXPECT_FALSE(ev.IsManualReset());
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
    ev.Set();
    ev.Set();  // does not count
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
}

TEST(SyncEvent, ManualResetReleasesEveryWaiter)
{
    CEvent ev(true);
    std::atomic<int> released{0};
    {
        std::array<CThread, 3> threads;
        for (auto &t : threads)
            t = CThread([&] {
                if (ev.Wait(INFINITE))
                    ++released;
            });
        // Threads that reach Wait only after this still pass, because a manual-reset event stays
        // signalled. The closing brace joins all three before released is read.
        ev.Set();
    }  // joined
    EXPECT_EQ(released.load(), 3);
}

TEST(SyncEvent, AutoResetReleasesOneWaiterPerSet)
{
    CEvent ev(false);
    std::atomic<int> released{0};
    std::array<CThread, 3> threads;
    for (auto &t : threads)
        t = CThread([&] {
            if (ev.Wait(INFINITE))
                ++released;
        });
    for (int n = 1; n <= 3; ++n) {
        ev.Set();
        // The next Set must wait for this release: two Sets in a row count as one, and a thread
        // would then stay blocked for good. For n = 2, the count must reach 2 and still be 2 after
        // the sleep.
        ASSERT_TRUE(Eventually([&] { return released.load() >= n; }));
        // A wrong wake-up of a second waiter would show here; waiting longer
        // can only make the check stricter, never fail a correct build.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(released.load(), n);
    }
    for (auto &t : threads)
        t.Join();
    EXPECT_FALSE(ev.Wait(0));
}

TEST(SyncEvent, WaitTimesOutNoEarlierThanAsked)
{
    CEvent ev(true);
    const auto start = Clock::now();
    EXPECT_FALSE(ev.Wait(60));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 60ms);
    EXPECT_LT(elapsed, 30s);
}

TEST(SyncEvent, InfiniteWaitEndsWhenSetFromAnotherThread)
{
    CEvent ev(false);
    CThread setter([&] {
        std::this_thread::sleep_for(20ms);
        ev.Set();
    });
    EXPECT_TRUE(ev.Wait(INFINITE));
}

TEST(SyncWaitForMultiple, AnyReturnsLowestSignalledAndConsumesOnlyIt)
{
    CEvent a(false), b(false), c(true);
    std::array<CEvent *, 3> set{&a, &b, &c};
    b.Set();
    c.Set();
    // a at index 0 is not signalled, so b at index 1 is the lowest that is.
    EXPECT_EQ(WaitForMultiple(set, false, 0), WAIT_OBJECT_0 + 1);
    // b was consumed, c (manual) stays and is next.
    EXPECT_EQ(WaitForMultiple(set, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultiple(set, false, 0), WAIT_OBJECT_0 + 2);
    c.Reset();
    EXPECT_EQ(WaitForMultiple(set, false, 0), WAIT_TIMEOUT);
    a.Set();
    b.Set();
    EXPECT_EQ(WaitForMultiple(set, false, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(b.Wait(0));  // left for someone else
}

TEST(SyncWaitForMultiple, AllConsumesNothingUntilEveryEventIsSignalled)
{
    CEvent a(false), b(false), m(true);
    std::array<CEvent *, 3> set{&a, &b, &m};
    a.Set();
    m.Set();
    EXPECT_EQ(WaitForMultiple(set, true, 30), WAIT_TIMEOUT);
    EXPECT_TRUE(a.Wait(0)) << "a timed-out wait-all must not consume a";
    a.Set();
    b.Set();
    EXPECT_EQ(WaitForMultiple(set, true, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(a.Wait(0));
    EXPECT_FALSE(b.Wait(0));
    EXPECT_TRUE(m.Wait(0));  // manual reset stays signalled
}

TEST(SyncWaitForMultiple, AllIsAtomicAgainstACompetingWaiter)
{
    CEvent a(false), b(false);
    std::array<CEvent *, 2> both{&a, &b};
    std::atomic<DWORD> allResult{WAIT_FAILED};
    std::atomic<bool> allDone{false};
    CThread all([&] {
        allResult = WaitForMultiple(both, true, INFINITE);
        allDone = true;
    });
    std::this_thread::sleep_for(10ms);

    // Only a is set: the competitor must get it, the wait-all must not.
    a.Set();
    // With b unset the wait-all can't finish, so the signal on a is still there for this thread.
    // After it is taken, setting b leaves the wait-all one event short again.
    EXPECT_TRUE(a.Wait(10000));
    b.Set();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(allDone.load()) << "wait-all ran with a already consumed";

    // b is still signalled, so this completes the pair and the wait-all takes both in one step.
    a.Set();
    all.Join();
    EXPECT_EQ(allResult.load(), WAIT_OBJECT_0);
    EXPECT_FALSE(a.Wait(0));
    EXPECT_FALSE(b.Wait(0));
}

TEST(SyncWaitForMultiple, AnyWakesWhenAnEventIsSetLater)
{
    CEvent a(false), b(false);
    std::array<CEvent *, 2> set{&a, &b};
    CThread setter([&] {
        std::this_thread::sleep_for(20ms);
        b.Set();
    });
    EXPECT_EQ(WaitForMultiple(set, false, 20000), WAIT_OBJECT_0 + 1);
}

TEST(SyncWaitForMultiple, OneDeadlineForTheWholeWait)
{
    // Events keep being set outside the waited set; the wait must still end
    // at its deadline.
    CEvent a(false), b(false), other(false);
    std::array<CEvent *, 2> set{&a, &b};
    std::atomic<bool> stop{false};
    CThread noise([&] {
        // This loop doesn't look at a stop token, so stop must be set before the CThread
        // destructor joins.
        while (!stop) {
            other.Set();
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto start = Clock::now();
    EXPECT_EQ(WaitForMultiple(set, true, 80), WAIT_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    stop = true;
    EXPECT_GE(elapsed, 80ms);
    EXPECT_LT(elapsed, 30s);
}

TEST(SyncWaitForMultiple, RefusesBadSets)
{
    CEvent a(false, true);
    std::array<CEvent *, 2> twice{&a, &a};
    std::array<CEvent *, 2> withNull{&a, nullptr};
    // These are 65 distinct, valid events, so only the size of the set can cause the refusal.
    std::array<CEvent, 65> many;
    std::array<CEvent *, 65> tooMany{};
    for (size_t i = 0; i < many.size(); ++i)
        tooMany[i] = &many[i];

    EXPECT_EQ(WaitForMultiple(std::span<CEvent *const>(), false, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultiple(withNull, false, 0), WAIT_FAILED);
    // One signal on an auto-reset event can't serve two places in a wait-all. A wait-any needs
    // just one entry, so the same set works there and returns index 0.
    EXPECT_EQ(WaitForMultiple(twice, true, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultiple(tooMany, false, 0), WAIT_FAILED);
    EXPECT_TRUE(a.Wait(0)) << "a refused wait consumed an event";
    a.Set();
    EXPECT_EQ(WaitForMultiple(twice, false, 0), WAIT_OBJECT_0);  // any: harmless
}

TEST(SyncThread, DestructorStopsAndJoins)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> sawStop{false};
    {
        CThread t([&](std::stop_token st) {
            ran = true;
            // Nothing else ends this loop, so the destructor has to request the stop before it
            // joins; joining first would hang.
            while (!st.stop_requested())
                std::this_thread::sleep_for(1ms);
            sawStop = true;
        });
        EXPECT_TRUE(t.Joinable());
        ASSERT_TRUE(Eventually([&] { return ran.load(); }));
    }
    EXPECT_TRUE(sawStop.load());
}

TEST(SyncThread, ExplicitJoinAndMove)
{
    int value = 0;
    CThread t([&](int v) { value = v; }, 42);
    CThread moved = std::move(t);
    EXPECT_FALSE(t.Joinable());
    // Join orders the write to value before the read below, so a plain int is enough.
    moved.Join();
    EXPECT_FALSE(moved.Joinable());
    EXPECT_EQ(value, 42);
    moved.Join();  // harmless when nothing runs

    moved.SetPriority(2);
    EXPECT_EQ(moved.GetPriority(), 2);
}

TEST(SyncThreadIds, ProcessAndThreadIds)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
    const DWORD mine = GetCurrentThreadId();
    DWORD other = 0, otherKernel = 0, otherPid = 0;
    // The ids depend on the calling thread, so the body collects them and the checks run after
    // Join.
    CThread([&] {
        other = GetCurrentThreadId();
        otherKernel = static_cast<DWORD>(gettid());
        otherPid = GetCurrentProcessId();
    }).Join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(other, otherKernel);
    EXPECT_EQ(otherPid, GetCurrentProcessId());
}

} // namespace
