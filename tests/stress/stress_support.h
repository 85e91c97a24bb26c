// Shared pieces of the HSQ API stress tests: the run length and seed (both
// printed, both settable), buffers that outlive every task given them, a
// counter of callback deliveries and a watchdog that ends a hung test with
// what each thread was doing.
#ifndef VX_TESTS_STRESS_SUPPORT_H
#define VX_TESTS_STRESS_SUPPORT_H

#include "../server/api/server_lib.h"

#include <dirent.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace stress {

// VARNEX_STRESS_SECONDS, else fallback.
inline std::chrono::seconds RunLength(int fallback)
{
    const char *given = std::getenv("VARNEX_STRESS_SECONDS");
    const int seconds = given && *given ? std::atoi(given) : fallback;
    std::printf("VARNEX_STRESS_SECONDS=%d\n", seconds);
    return std::chrono::seconds(seconds > 0 ? seconds : fallback);
}

// VARNEX_STRESS_SEED, else a random one; printed so a run can be repeated.
inline unsigned Seed()
{
    const char *given = std::getenv("VARNEX_STRESS_SEED");
    const unsigned seed = given && *given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("VARNEX_STRESS_SEED=%u\n", seed);
    std::fflush(stdout);
    return seed;
}

// Result buffers are never reused while the test runs: a task may write its
// buffer until it is cleared or the server terminated, which the test does
// not track per buffer.
class BufferArena {
public:
    static constexpr size_t kCell = 16;
    void *Take()
    {
        std::lock_guard hold(m_lock);
        if (m_used == kChunk) {
            m_chunks.push_back(std::make_unique<uint8_t[]>(kCell * kChunk));
            m_used = 0;
        }
        return m_chunks.back().get() + kCell * m_used++;
    }

private:
    static constexpr size_t kChunk = 4096;
    std::mutex m_lock;
    std::deque<std::unique_ptr<uint8_t[]>> m_chunks;
    size_t m_used = kChunk;
};

// What each thread is doing, for the watchdog's report.
template <size_t N> class ThreadStates {
public:
    void Set(size_t thread, const char *what) { m_states[thread].store(what, std::memory_order_relaxed); }
    void Print() const
    {
        for (size_t i = 0; i < N; ++i) {
            const char *what = m_states[i].load(std::memory_order_relaxed);
            std::fprintf(stderr, "  thread %zu: %s\n", i, what ? what : "(not started)");
        }
    }

private:
    std::array<std::atomic<const char *>, N> m_states{};
};

// Ends the process with the threads' states when Done is not called in time.
template <size_t N> class Watchdog {
public:
    Watchdog(const ThreadStates<N> &states, std::chrono::seconds limit)
        : m_thread([this, &states, limit] {
              std::unique_lock hold(m_lock);
              if (!m_done_cv.wait_for(hold, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "watchdog: no end after %llds; the threads are at:\n",
                               static_cast<long long>(limit.count()));
                  states.Print();
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog() { Done(); }
    void Done()
    {
        {
            std::lock_guard hold(m_lock);
            m_done = true;
        }
        m_done_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done_cv;
    bool m_done = false;
    std::thread m_thread; // last: starts once the rest is made
};

// Runs body(thread, end) on N threads until the run length is over, then
// after(), all under a watchdog that allows a minute more.
template <size_t N, class Body, class After>
void RunWatched(const ThreadStates<N> &states, std::chrono::seconds length, Body body, After after)
{
    Watchdog<N> watchdog(states, length + std::chrono::seconds(60));
    const auto end = std::chrono::steady_clock::now() + length;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < N; ++i)
        threads.emplace_back([&body, i, end] { body(i, end); });
    for (auto &t : threads)
        t.join();
    after();
}

// Threads of this process.
inline int ThreadCount()
{
    int n = 0;
    if (DIR *dir = ::opendir("/proc/self/task")) {
        while (const dirent *e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return n;
}

// The thread count once it has come down to expected, or as it is after a
// second: a joined thread may still be listed for a moment while the kernel
// finishes its exit.
inline int ThreadCountAfterExits(int expected)
{
    for (int i = 0; i < 100; ++i) {
        if (const int n = ThreadCount(); n <= expected)
            return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ThreadCount();
}

} // namespace stress

#endif
