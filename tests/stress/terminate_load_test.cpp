// TerminateHSIOServer under load, 20 rounds: 16 resources of 4 devices of 8
// items on the fake product (2 ms per read or write), 256 advise tasks at
// 5 ms, 64 queued reads and writes, and 4 threads in Read loops while a
// fifth thread terminates. Every task is delivered exactly once by the time
// terminate returns (its last delivery; 32768 for those it ended), nothing
// comes after, the concurrent calls succeed or get 32808, the process's
// threads are back to their number before InitializeHSIOServer, and the
// server starts again.
#include "stress_support.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each round builds a tree of resources, devices and items, loads it with tasks and reader
// threads, terminates the server in the middle and then judges the outcome from counters. Deliver
// finds a task's TaskLog through the user data, and g_terminated tells it whether terminate has
// already returned. Logs and buffers are locals of Round, so they must outlast every callback. One
// random generator runs through all rounds, so a single seed fixes the delays and choices, and the
// loop stops after the first round that fails.
constexpr int kRounds = 20;
// 16 * 4 * 8 makes 512 items, 32 on each resource.
constexpr int kResources = 16, kDevices = 4, kItems = 8;
constexpr int kAdvise = 256, kQueued = 64, kReaders = 4;

// The fields are atomic because callbacks and checks run on different threads. The server holds
// pointers to these logs, so the vectors are made at full size and never grow.
struct TaskLog {
    std::atomic<int> deliveries{0};
    std::atomic<int> terminated{0};
    std::atomic<int> late{0}; // after terminate returned
};

// Set by the terminating thread once terminate returns, and cleared before the next round's server
// starts.
std::atomic<bool> g_terminated{false};

void Deliver(HSHandle, DWORD status, void *, DWORD, double, void *userData)
{
    auto *log = static_cast<TaskLog *>(userData);
    log->deliveries.fetch_add(1);
    if (status == HS_TASK_TERMINATED)
        log->terminated.fetch_add(1);
    if (g_terminated.load())
        log->late.fetch_add(1);
}

// Item names repeat from device to device, but addresses do not: resource 3, device 1, item 7
// gives "a3.1.7".
std::string Address(int r, int d, int i) { return "a" + std::to_string(r) + "." + std::to_string(d) + "." + std::to_string(i); }

void Round(ServerLib &s, std::mt19937 &random, stress::ThreadStates<kReaders + 1> &states)
{
    // Taken before the server starts. The watchdog's thread is already running, so it is in this
    // count and in the final one.
    const int threadsBefore = stress::ThreadCount();
    g_terminated = false;
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    s.FakeSetLatency(2);
    std::vector<HSHandle> items;
    for (int r = 0; r < kResources; ++r) {
        Record comm = FakeCommRecord();
        HSHandle resource = 0;
        ASSERT_EQ(s.AddCommResource(("r" + std::to_string(r)).c_str(), comm.Get(), &resource, 1, nullptr), 0u);
        for (int d = 0; d < kDevices; ++d) {
            Record dev = FakeDeviceRecord(std::to_string(d + 1));
            HSHandle device = 0;
            ASSERT_EQ(s.AddDevice(resource, ("d" + std::to_string(d)).c_str(), dev.Get(), &device, 1, nullptr), 0u);
            for (int i = 0; i < kItems; ++i) {
                Record rec = FakeItemRecord(Address(r, d, i));
                HSHandle item = 0;
                ASSERT_EQ(s.AddIOPoint(device, ("i" + std::to_string(i)).c_str(), rec.Get(), &item, 1, nullptr), 0u);
                items.push_back(item);
            }
        }
    }
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateAsynchCBCompletion(Deliver, &completion), 0u);

    std::vector<TaskLog> advised(kAdvise), queued(kQueued);
    // Every task has a WORD of its own: advise tasks use 0 to 255, queued ones 256 to 319.
    std::vector<WORD> buffers(kAdvise + kQueued);
    for (int t = 0; t < kAdvise; ++t) {
        HSHandle task = 0;
        // Task t gets item 2t (t * 512 / 256), so the tasks spread evenly, 16 to each resource.
        ASSERT_EQ(s.Advise(items[size_t(t) * items.size() / kAdvise], 5, FALSE, &buffers[size_t(t)], sizeof(WORD),
                           completion, &advised[size_t(t)], &task),
                  0u);
    }
    // All on the first resource, whose one worker takes 128 ms for them:
    // terminate comes while some are still queued.
    for (int t = 0; t < kQueued; ++t) {
        HSHandle task = 0;
        // Items were added resource by resource, so indexes 0 to 31 are those of the first one.
        const HSHandle item = items[std::uniform_int_distribution<size_t>(0, kDevices * kItems - 1)(random)];
        WORD *buffer = &buffers[size_t(kAdvise + t)];
        // Odd tasks write and even ones read, 32 of each.
        const DWORD rc = t % 2 ? s.WriteA(item, buffer, sizeof(WORD), completion, &queued[size_t(t)], &task)
                               : s.ReadA(item, buffer, sizeof(WORD), completion, &queued[size_t(t)], &task);
        ASSERT_EQ(rc, 0u);
    }

    std::atomic<bool> stop{false};
    std::mutex lock;
    std::map<DWORD, int> readResults;
    std::vector<std::thread> readers;
    // The seed is drawn here on the test's thread, as the shared generator must not be used from
    // several threads. Each reader tallies its results locally and merges them once under the
    // lock, so the read loops do not hold each other up.
    for (int n = 0; n < kReaders; ++n)
        readers.emplace_back([&, n, seed = random()] {
            std::mt19937 mine(seed);
            states.Set(size_t(n), "Read loop");
            std::map<DWORD, int> results;
            while (!stop.load()) {
                WORD value = 0;
                ++results[s.Read(items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(mine)], &value,
                                 sizeof value, nullptr)];
            }
            std::lock_guard hold(lock);
            for (const auto &[rc, count] : results)
                readResults[rc] += count;
            states.Set(size_t(n), "done");
        });

    // At 20 to 80 ms, terminate starts well within the 128 ms the queued tasks need.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 80)(random)));
    std::vector<int> atReturn(kAdvise + kQueued);
    std::thread terminator([&] {
        states.Set(kReaders, "TerminateHSIOServer");
        EXPECT_EQ(s.TerminateHSIOServer(), 0u);
        g_terminated = true;
        // The counts are copied right after terminate returns, so that the checks see what had
        // been delivered by then, not what arrived later.
        for (int t = 0; t < kAdvise + kQueued; ++t)
            atReturn[size_t(t)] = t < kAdvise ? advised[size_t(t)].deliveries.load()
                                              : queued[size_t(t - kAdvise)].deliveries.load();
        states.Set(kReaders, "done");
    });
    terminator.join();
    // The readers see the server gone.
    std::this_thread::sleep_for(5ms);
    stop = true;
    for (auto &t : readers)
        t.join();

    // No lock is needed now that the readers have joined.
    for (const auto &[rc, count] : readResults)
        EXPECT_TRUE(rc == 0 || rc == HS_NOT_INITIALIZED) << "Read gave " << rc << " " << count << " times";
    int ended = 0;
    for (int t = 0; t < kAdvise; ++t) {
        // An advise task repeats until it is ended, so it must see exactly one terminated status;
        // ordinary deliveries may come before it, hence at least one in all.
        EXPECT_EQ(advised[size_t(t)].terminated.load(), 1) << "advise task " << t;
        EXPECT_EQ(advised[size_t(t)].late.load(), 0) << "advise task " << t << " delivered after terminate";
        EXPECT_GE(atReturn[size_t(t)], 1);
    }
    for (int t = 0; t < kQueued; ++t) {
        // A queued task gets one delivery whether it finished or was ended. How many were ended
        // depends on the delay, so that number is only printed.
        EXPECT_EQ(atReturn[size_t(kAdvise + t)], 1) << "queued task " << t;
        EXPECT_EQ(queued[size_t(t)].late.load(), 0) << "queued task " << t << " delivered after terminate";
        ended += queued[size_t(t)].terminated.load();
    }
    std::printf("queued tasks ended by terminate: %d of %d\n", ended, kQueued);
    // The readers and the terminating thread have been joined, so any surplus belongs to the
    // server.
    EXPECT_EQ(stress::ThreadCountAfterExits(threadsBefore), threadsBefore) << "threads left after terminate";
    s.FakeSetLatency(0);
}

TEST(TerminateUnderLoad, EveryTaskDeliveredOnceAndEveryThreadGone)
{
    ServerLib &s = FakeServer();
    std::mt19937 random(stress::Seed());
    stress::ThreadStates<kReaders + 1> states;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new watchdog for each round gives each its own 60 seconds. It is made before Round
        // counts the threads.
        stress::Watchdog<kReaders + 1> watchdog(states, 60s);
        Round(s, random, states);
    }
    // The server starts again after the last round.
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

} // namespace
