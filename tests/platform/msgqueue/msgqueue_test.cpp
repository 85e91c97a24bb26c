/*
 * Exercises the per-thread message queues behind windows and thread posts: who receives a message,
 * in what order, which filters take it and when a post is refused. A window belongs to the thread
 * that created it, and window and thread posts share that thread's one queue, so several tests run
 * a second thread and pass its window or id over through a promise. GetMessageA waits for a match,
 * while PeekMessageA returns at once. Tests that use the calling thread's queue must leave it
 * empty, or the leftovers would show up in the next test.
 */
#include "platform/msgqueue.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <limits>
#include <thread>
#include <vector>

namespace {

// As a filter, this handle with all bits set takes only messages that were posted to the thread
// without a window.
const HWND kThreadOnly = reinterpret_cast<HWND>(~uintptr_t(0));

// Thread posts are addressed by the kernel's thread id, so a std::thread::id would not do here.
DWORD ThisThreadId() { return static_cast<DWORD>(::gettid()); }

// Removes and returns the numbers of every message the filter takes.
std::vector<UINT> DrainMatching(HWND filter, UINT min, UINT max)
{
    std::vector<UINT> out;
    MSG m{};
    // Zero for both bounds means no range limit. PM_REMOVE is what lets the loop end, because a
    // message left in place would be found again on each pass.
    while (PeekMessageA(&m, filter, min, max, PM_REMOVE))
        out.push_back(m.message);
    return out;
}

TEST(MessageQueue, PostToWindowReachesItsOwnerThreadIntact)
{
    std::promise<HWND> made;
    std::promise<std::vector<MSG>> received;
    std::thread owner([&] {
        // The window has to be made on this thread, since its messages go to the queue of the
        // thread that creates it.
        made.set_value(VxCreateMessageWindow());
        std::vector<MSG> got(2);
        // A failed read leaves WM_NULL, which matches neither posted number, so the expectations
        // on the main thread report it.
        for (auto &m : got)
            if (GetMessageA(&m, nullptr, 0, 0) != TRUE)
                m.message = WM_NULL;
        received.set_value(got);
    });
    HWND w = made.get_future().get();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(IsWindow(w));

    // The largest WPARAM and the smallest LPARAM would arrive changed if either were narrowed on
    // its way through the queue.
    ASSERT_TRUE(PostMessageA(w, WM_USER + 1, std::numeric_limits<WPARAM>::max(),
                             std::numeric_limits<LPARAM>::min()));
    ASSERT_TRUE(PostMessageA(w, WM_USER + 2, 42, -7));
    auto got = received.get_future().get();
    owner.join();

    EXPECT_EQ(got[0].hwnd, w);
    EXPECT_EQ(got[0].message, WM_USER + 1);
    EXPECT_EQ(got[0].wParam, std::numeric_limits<WPARAM>::max());
    EXPECT_EQ(got[0].lParam, std::numeric_limits<LPARAM>::min());
    EXPECT_EQ(got[1].hwnd, w);
    EXPECT_EQ(got[1].message, WM_USER + 2);
    EXPECT_EQ(got[1].wParam, 42u);
    EXPECT_EQ(got[1].lParam, -7);
    // Times follow the order of posting (modulo the 32-bit wrap).
    EXPECT_LE(static_cast<DWORD>(got[1].time - got[0].time), 10000u);

    // The poster's own queue got nothing.
    MSG m{};
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, UnknownAndDestroyedWindowsRefusePosts)
{
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x12345))));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t(0x12345)), WM_USER, 0, 0));

    HWND kept = VxCreateMessageWindow();
    HWND gone = VxCreateMessageWindow();
    ASSERT_NE(kept, gone);
    // The posts alternate between the windows, so dropping those for gone has to take entries from
    // both sides of the one for kept.
    ASSERT_TRUE(PostMessageA(gone, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(kept, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessageA(gone, WM_USER + 3, 0, 0));

    ASSERT_TRUE(VxDestroyMessageWindow(gone));
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
    EXPECT_FALSE(VxDestroyMessageWindow(gone));
    // What was queued for the destroyed window went with it.
    EXPECT_EQ(DrainMatching(nullptr, 0, 0), std::vector<UINT>{WM_USER + 2});

    // A new window never takes an old handle.
    for (int i = 0; i < 100; ++i) {
        HWND w = VxCreateMessageWindow();
        EXPECT_NE(w, gone);
        ASSERT_TRUE(VxDestroyMessageWindow(w));
    }
}

TEST(MessageQueue, WindowsAndQueueEndWithTheirThread)
{
    std::promise<std::pair<HWND, DWORD>> made;
    std::promise<void> release;
    // The thread waits on release so that its window and queue stay alive while the main thread
    // probes them.
    std::thread owner([&] {
        HWND w = VxCreateMessageWindow();
        made.set_value({w, ThisThreadId()});
        release.get_future().wait();
    });
    auto [w, tid] = made.get_future().get();
    ASSERT_TRUE(IsWindow(w));
    // Only the owner destroys its window.
    EXPECT_FALSE(VxDestroyMessageWindow(w));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(PostThreadMessageA(tid, WM_USER, 0, 0));
    EXPECT_TRUE(PostMessageA(w, WM_USER, 0, 0));

    release.set_value();
    // Only after the join has the thread certainly ended, and the refusals below depend on that.
    owner.join();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));
}

TEST(MessageQueue, ThreadMessagesReachThreadsThatHaveAQueue)
{
    std::promise<DWORD> ready;
    std::promise<std::vector<MSG>> received;
    std::thread receiver([&] {
        // The queue must exist before the id is published, because a post to a live thread without
        // a queue is refused, as the plain thread further down shows.
        VxEnsureThreadQueue();
        ready.set_value(ThisThreadId());
        std::vector<MSG> got;
        MSG m{};
        // GetMessageA returns FALSE for WM_QUIT, so the loop stops with the quit message still in
        // m.
        while (GetMessageA(&m, nullptr, 0, 0) == TRUE)
            got.push_back(m);
        got.push_back(m); // the WM_QUIT that ended the loop
        received.set_value(got);
    });
    DWORD tid = ready.get_future().get();
    ASSERT_TRUE(PostThreadMessageA(tid, WM_USER + 5, 1, -2));
    ASSERT_TRUE(PostThreadMessageA(tid, WM_QUIT, 0, 0));
    auto got = received.get_future().get();
    receiver.join();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, nullptr);
    EXPECT_EQ(got[0].message, WM_USER + 5);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[0].lParam, -2);
    EXPECT_EQ(got[1].message, WM_QUIT);

    // A live thread that never used a queue, and ids of no thread at all.
    std::promise<DWORD> plainId;
    std::promise<void> release;
    std::thread plain([&] {
        plainId.set_value(ThisThreadId());
        release.get_future().wait();
    });
    EXPECT_FALSE(PostThreadMessageA(plainId.get_future().get(), WM_USER, 0, 0));
    release.set_value();
    plain.join();
    EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0)); // its thread ended

    // The calling thread itself, by id and by a NULL window.
    ASSERT_TRUE(VxEnsureThreadQueue());
    ASSERT_TRUE(PostThreadMessageA(ThisThreadId(), WM_USER + 7, 0, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 8, 0, 0));
    EXPECT_EQ(DrainMatching(kThreadOnly, 0, 0), (std::vector<UINT>{WM_USER + 7, WM_USER + 8}));
}

TEST(MessageQueue, FiltersSelectByWindowAndRange)
{
    HWND w1 = VxCreateMessageWindow();
    HWND w2 = VxCreateMessageWindow();
    // Posts 100, 200, 300, 400 and 150 in that order, with 300 and 150 going to the thread and not
    // to a window. Pass false once w2 is destroyed: its post must then fail and four messages
    // remain.
    auto postAll = [&](bool w2Alive = true) {
        ASSERT_TRUE(PostMessageA(w1, 100, 0, 0));
        ASSERT_EQ(PostMessageA(w2, 200, 0, 0), w2Alive ? TRUE : FALSE);
        ASSERT_TRUE(PostThreadMessageA(ThisThreadId(), 300, 0, 0));
        ASSERT_TRUE(PostMessageA(w1, 400, 0, 0));
        ASSERT_TRUE(PostThreadMessageA(ThisThreadId(), 150, 0, 0));
    };
    // Both bounds are inclusive, and taken follows the order of posting, not of number: the range
    // 150 to 300 yields 200, 300, 150 and passes over 100 and 400.
    struct Case {
        HWND filter;
        UINT min, max;
        std::vector<UINT> taken;
    } cases[] = {
        {nullptr, 0, 0, {100, 200, 300, 400, 150}},
        {w1, 0, 0, {100, 400}},
        {w2, 0, 0, {200}},
        {kThreadOnly, 0, 0, {300, 150}},
        {nullptr, 150, 300, {200, 300, 150}},
        {nullptr, 100, 100, {100}},
        {w1, 101, 400, {400}},
        {w2, 300, 400, {}},
        {nullptr, 500, 600, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " range " << c.min << "-" << c.max);
        postAll();
        EXPECT_EQ(DrainMatching(c.filter, c.min, c.max), c.taken);
        // Clears what the filter left behind, so that the next row starts from its own five
        // messages alone.
        DrainMatching(nullptr, 0, 0);
    }

    // PM_NOREMOVE leaves the message first in line; GetMessage skips what
    // its filter does not take.
    postAll();
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, 100u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, 100u);
    // The message for w2 is second in line. Taking it from behind 100 must not disturb the order
    // of the other four.
    ASSERT_EQ(GetMessageA(&m, w2, 0, 0), TRUE);
    EXPECT_EQ(m.message, 200u);
    EXPECT_EQ(m.hwnd, w2);
    EXPECT_EQ(DrainMatching(nullptr, 0, 0), (std::vector<UINT>{100, 300, 400, 150}));

    // A filter that is not a window of this thread would never match.
    ASSERT_TRUE(VxDestroyMessageWindow(w2));
    postAll(false);
    EXPECT_FALSE(PeekMessageA(&m, w2, 0, 0, PM_REMOVE));
    // The error value has to come back at once, since waiting on a window that no longer exists
    // would hang the test.
    EXPECT_EQ(GetMessageA(&m, w2, 0, 0), -1);
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DrainMatching(nullptr, 0, 0), (std::vector<UINT>{100, 300, 400, 150}));
    VxDestroyMessageWindow(w1);
}

TEST(MessageQueue, WaitMessageEndsOnArrivalOrTimeOut)
{
    EXPECT_FALSE(VxWaitMessage(0));
    EXPECT_FALSE(VxWaitMessage(10));

    // Read before the thread starts, because inside the lambda ThisThreadId would give the
    // poster's own id.
    DWORD self = ThisThreadId();
    std::thread poster([&] { PostThreadMessageA(self, WM_USER, 0, 0); });
    EXPECT_TRUE(VxWaitMessage(INFINITE));
    poster.join();
    // A message already waiting ends the wait at once, and stays queued.
    EXPECT_TRUE(VxWaitMessage(0));
    EXPECT_EQ(DrainMatching(nullptr, 0, 0), std::vector<UINT>{WM_USER});
}

TEST(MessageQueue, FullQueueRefusesPosts)
{
    HWND w = VxCreateMessageWindow();
    // The index travels in wParam, so that the message removed later can be recognised as the
    // oldest, number 0.
    for (UINT i = 0; i < VX_MSGQUEUE_LIMIT; ++i)
        ASSERT_TRUE(PostMessageA(w, WM_USER, i, 0)) << i;
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    // Window and thread posts count against the same limit, so a queue filled through the window
    // refuses this one too.
    EXPECT_FALSE(PostThreadMessageA(ThisThreadId(), WM_USER, 0, 0));
    MSG m{};
    // Taking out a single message frees one slot, which is enough for the next post to succeed.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_TRUE(PostMessageA(w, WM_USER, 0, 0));
    ASSERT_TRUE(VxDestroyMessageWindow(w));
    EXPECT_FALSE(VxWaitMessage(0)) << "destroying the window dropped its messages";
}

TEST(MessageQueue, ConcurrentPostersKeepEachPostersOrder)
{
    constexpr int kPosters = 4;
    constexpr int kEach = 500;
    HWND w = VxCreateMessageWindow();
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([w, p] {
            for (int i = 0; i < kEach; ++i)
                while (!PostMessageA(w, WM_USER + p, static_cast<WPARAM>(i), p))
                    std::this_thread::yield(); // queue full: the receiver catches up
        });
    std::vector<int> next(kPosters, 0);
    for (int n = 0; n < kPosters * kEach; ++n) {
        MSG m{};
        // The range WM_USER to WM_USER + 3 covers the four posters. Their messages may interleave
        // freely, so order is checked per poster: next[p] holds the wParam that poster p must
        // deliver next.
        ASSERT_EQ(GetMessageA(&m, w, WM_USER, WM_USER + kPosters - 1), TRUE);
        // lParam names the poster independently of the message number, and the two must agree.
        int p = static_cast<int>(m.lParam);
        ASSERT_EQ(m.message, static_cast<UINT>(WM_USER + p));
        ASSERT_EQ(m.wParam, static_cast<WPARAM>(next[p])) << "poster " << p;
        ++next[p];
    }
    for (auto &t : posters)
        t.join();
    // The loop took 2000 messages, one for each successful post, so a retried post that was also
    // queued would show up here.
    EXPECT_FALSE(VxWaitMessage(0));
}

} // namespace
