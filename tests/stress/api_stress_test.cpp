// The HSQ API from 8 threads at once on the fake product: each thread picks
// calls at random (the seed is printed; VARNEX_STRESS_SEED repeats a run)
// among adding, finding and destroying objects, synchronous and queued
// reads and writes, advise tasks with stop, wait and clear, and the list
// exports, while the product's latency changes between 0 and 3 ms; in the
// second test one thread also terminates and initializes the server now and
// then. Every
// result must be one the export may give in that situation; the sanitizers
// watch the rest, and a watchdog ends a run that hangs with each thread's
// last call.
#include "stress_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;

// ApiStress sizes its thread states with this, and g_deliveries, m_calls and the handle lists are
// shared by all of these threads.
constexpr size_t kThreads = 8;
// Limit on known tasks, tested before ReadA and Advise. The test and the later Keep are separate
// steps, so the limit is approximate: if 8 threads all see 63, the list can reach 71.
constexpr size_t kMaxTasks = 64;

// Global because Count is a plain function without access to an ApiStress object. Nothing resets
// it, so the number printed by a second test in the same process includes the deliveries of the
// first.
std::atomic<uint64_t> g_deliveries{0};

// Takes no lock and calls no export, so a delivery cannot wait on m_lock. Relaxed order is enough
// because the number is only printed and guards no other data.
void Count(HSHandle, DWORD, void *, DWORD, double, void *) { g_deliveries.fetch_add(1, std::memory_order_relaxed); }

// The results each export may give when its handles may be stale, of
// another kind, or belong to a server that is being terminated.
const std::map<std::string, std::set<DWORD>> &Allowed()
{
    static const std::set<DWORD> down = {HS_NOT_INITIALIZED, HS_SHUTDOWN};
    // Takes the set by value, adds success and the two results of a server that is down, and
    // returns the copy. It and down must stand before the table, whose initializer uses both.
    static const auto with = [](std::set<DWORD> codes) {
        codes.insert(HS_OK);
        codes.insert(down.begin(), down.end());
        return codes;
    };
    // The keys must match the names given to Check letter for letter, because the lookup uses
    // at(), which throws for an unknown key. The last two rows allow success only, which holds as
    // long as a single thread terminates and initializes.
    static const std::map<std::string, std::set<DWORD>> table = {
        {"AddCommResource", with({HS_NAME_EXISTS})},
        {"AddDevice", with({HS_NAME_EXISTS, HS_INVALID_HANDLE})},
        {"AddIOPoint", with({HS_NAME_EXISTS, HS_INVALID_HANDLE})},
        {"DestroyHandle", with({HS_INVALID_HANDLE, HS_ITEM_IN_USE, HS_COMPLETION_IN_USE, HS_TASK_STILL_PENDING})},
        {"GetHandle", with({HS_NAME_NOT_FOUND, HS_COMM_PORT_BIND})}, // no such resource
        {"Read", with({HS_INVALID_ITEM, HS_TASK_TERMINATED})},
        {"Write", with({HS_INVALID_ITEM, HS_TASK_TERMINATED})},
        {"ReadA", with({HS_INVALID_ITEM, HS_INVALID_COMPLETION})},
        {"Advise", with({HS_INVALID_ITEM, HS_INVALID_COMPLETION})},
        {"Stop", with({HS_INVALID_TASK})},
        {"Wait", with({HS_INVALID_TASK, HS_TIMEOUT, HS_TASK_TERMINATED})},
        {"Clear", with({HS_INVALID_TASK, HS_TASK_STILL_PENDING})},
        {"GetCommList", with({})},
        {"GetDeviceList", with({HS_NAME_NOT_FOUND})},
        {"GetDeviceIOPointList", with({HS_NAME_NOT_FOUND})},
        {"CreateAsynchCBCompletion", with({})},
        {"TerminateHSIOServer", {HS_OK}},
        {"InitializeHSIOServer", {HS_OK}},
    };
    return table;
}

// Frees a list that ends with a null pointer: first each string, then the array that holds their
// addresses, since the array is still read in the loop. A null list is fine, as the loop is
// skipped and CoTaskMemFree ignores null.
void FreeNames(char **names)
{
    for (char **p = names; p && *p; ++p)
        CoTaskMemFree(*p);
    CoTaskMemFree(names);
}

// One object is shared by all threads. Each step picks handles from the shared lists, makes its
// call through Check and, on success, adds the new handle or removes the destroyed one. Handles
// are thus used by threads that did not create them, and may be gone by the time of the call.
class ApiStress {
public:
    // terminates: thread 0 also terminates and initializes the server.
    ApiStress(ServerLib &s, bool terminates) : s(s), m_terminates(terminates) {}

    void Run(size_t index, unsigned seed, std::chrono::steady_clock::time_point end)
    {
        // Each thread has its own generator, so drawing needs no lock: with seed 100, thread 3
        // starts from 103.
        std::mt19937 random(seed + unsigned(index));
        // The time is looked at only between steps, so a step that has begun is finished,
        // including the initialize that follows a terminate.
        while (std::chrono::steady_clock::now() < end)
            Step(index, random);
        m_states.Set(index, "done");
    }

    stress::ThreadStates<kThreads> &States() { return m_states; }

    // Unexpected results: "export: code" with how often.
    std::map<std::string, int> Unexpected()
    {
        std::lock_guard hold(m_lock);
        return m_unexpected;
    }
    uint64_t Calls() const { return m_calls.load(); }

private:
    // Counts the call, compares its result with the table and hands the result back, so callers
    // can keep or forget a handle in the same expression. The lock is taken only for an unexpected
    // result.
    DWORD Check(const char *name, DWORD rc)
    {
        m_calls.fetch_add(1, std::memory_order_relaxed);
        const auto &allowed = Allowed().at(name);
        if (!allowed.count(rc)) {
            std::lock_guard hold(m_lock);
            ++m_unexpected[std::string(name) + ": " + std::to_string(rc)];
        }
        return rc;
    }

    // A handle of the kind, 0 when none is known (which the call refuses).
    HSHandle Pick(std::vector<HSHandle> &list, std::mt19937 &random)
    {
        std::lock_guard hold(m_lock);
        // With an empty list the number is drawn from 0 to 300, so exports are also called with
        // handles that no list supplied.
        if (list.empty())
            return std::uniform_int_distribution<HSHandle>(0, 300)(random); // any number at all
        // The lock ends with this return, so another thread may destroy the handle before the
        // caller uses it; the table therefore allows the invalid-handle results.
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
    }
    void Keep(std::vector<HSHandle> &list, HSHandle h)
    {
        std::lock_guard hold(m_lock);
        // Beyond 256 entries the handle is not remembered, but the object stays in the server
        // until it is terminated.
        if (list.size() < 256)
            list.push_back(h);
    }
    void Forget(std::vector<HSHandle> &list, HSHandle h)
    {
        std::lock_guard hold(m_lock);
        // Removes every equal entry and does nothing if another thread was quicker or the lists
        // were cleared meanwhile.
        std::erase(list, h);
    }
    size_t Tasks()
    {
        std::lock_guard hold(m_lock);
        return m_tasks.size();
    }

    static std::string Name(const char *prefix, std::mt19937 &random, int n)
    {
        // The upper bound is n - 1, so "d" with 3 gives d0 to d2. So few names make threads
        // collide, which brings out HS_NAME_EXISTS.
        return prefix + std::to_string(std::uniform_int_distribution<int>(0, n - 1)(random));
    }

    void Step(size_t index, std::mt19937 &random)
    {
        // Both bounds are included: 0 to 17 for most threads, and 18 as well for thread 0 when it
        // may terminate. Operations with two case labels come up twice as often.
        const int op = std::uniform_int_distribution<int>(0, index == 0 && m_terminates ? 18 : 17)(random);
        const char *comm[] = {"c0", "c1", "c2"};
        const std::string commName = comm[std::uniform_int_distribution<int>(0, 2)(random)];
        switch (op) {
        case 0: {
            m_states.Set(index, "AddCommResource");
            Record rec = FakeCommRecord();
            HSHandle h = 0;
            if (Check("AddCommResource", s.AddCommResource(commName.c_str(), rec.Get(), &h, 1, nullptr)) == 0)
                Keep(m_resources, h);
            break;
        }
        case 1: {
            m_states.Set(index, "AddDevice");
            Record rec = FakeDeviceRecord();
            HSHandle h = 0;
            const std::string name = Name("d", random, 3);
            if (Check("AddDevice", s.AddDevice(Pick(m_resources, random), name.c_str(), rec.Get(), &h, 1, nullptr)) == 0)
                Keep(m_devices, h);
            break;
        }
        case 2:
        case 3: {
            m_states.Set(index, "AddIOPoint");
            const std::string name = Name("i", random, 8);
            Record rec = FakeItemRecord(name);
            HSHandle h = 0;
            if (Check("AddIOPoint", s.AddIOPoint(Pick(m_devices, random), name.c_str(), rec.Get(), &h, 1, nullptr)) == 0)
                Keep(m_items, h);
            break;
        }
        case 4: {
            m_states.Set(index, "DestroyHandle");
            // Items are listed twice and so are chosen in 2 of 5 draws. Tasks are absent because
            // they leave through Clear.
            std::vector<HSHandle> *lists[] = {&m_resources, &m_devices, &m_items, &m_items, &m_completions};
            std::vector<HSHandle> &list = *lists[std::uniform_int_distribution<int>(0, 4)(random)];
            const HSHandle h = Pick(list, random);
            if (Check("DestroyHandle", s.DestroyHandle(h)) == 0)
                Forget(list, h);
            break;
        }
        case 5: {
            m_states.Set(index, "GetHandle");
            HSHandle h = 0;
            const std::string device = Name("d", random, 3), item = Name("i", random, 8);
            (void)Check("GetHandle", s.GetHandle(commName.c_str(), device.c_str(), item.c_str(), &h));
            break;
        }
        case 6: {
            m_states.Set(index, "Read");
            WORD value = 0;
            double stamp = 0;
            (void)Check("Read", s.Read(Pick(m_items, random), &value, sizeof value, &stamp));
            break;
        }
        case 7: {
            m_states.Set(index, "Write");
            const WORD value = WORD(random());
            (void)Check("Write", s.Write(Pick(m_items, random), &value, sizeof value));
            break;
        }
        case 8:
        case 9: {
            // Tested before the state is set, so a skipped step leaves the name of the last
            // operation in place.
            if (Tasks() >= kMaxTasks)
                break;
            m_states.Set(index, "ReadA");
            HSHandle task = 0;
            // The read may end after this step has returned, so its target comes from the shared
            // arena and not from a local variable as in Read.
            if (Check("ReadA", s.ReadA(Pick(m_items, random), m_buffers.Take(), sizeof(WORD), Pick(m_completions, random),
                                       nullptr, &task)) == 0)
                Keep(m_tasks, task);
            break;
        }
        case 10: {
            if (Tasks() >= kMaxTasks)
                break;
            m_states.Set(index, "Advise");
            HSHandle task = 0;
            const DWORD period = std::uniform_int_distribution<DWORD>(5, 50)(random);
            if (Check("Advise", s.Advise(Pick(m_items, random), period, random() & 1, m_buffers.Take(), sizeof(WORD),
                                         Pick(m_completions, random), nullptr, &task)) == 0)
                Keep(m_tasks, task);
            break;
        }
        case 11: {
            m_states.Set(index, "Stop");
            (void)Check("Stop", s.Stop(Pick(m_tasks, random)));
            break;
        }
        case 12: {
            m_states.Set(index, "Wait");
            (void)Check("Wait", s.Wait(Pick(m_tasks, random), std::uniform_int_distribution<DWORD>(0, 10)(random)));
            break;
        }
        case 13: {
            m_states.Set(index, "Clear");
            const HSHandle task = Pick(m_tasks, random);
            // A task that is still pending stays in the list, so a later step can stop, wait for
            // or clear it again.
            if (Check("Clear", s.Clear(task)) == 0)
                Forget(m_tasks, task);
            break;
        }
        case 14: {
            m_states.Set(index, "lists");
            char **names = nullptr, **addresses = nullptr;
            if (Check("GetCommList", s.GetCommList(&names)) == 0)
                FreeNames(names);
            const std::string device = Name("d", random, 3);
            // FreeNames leaves the old address in the variable, so it is reset before being passed
            // again.
            names = nullptr;
            if (Check("GetDeviceList", s.GetDeviceList(commName.c_str(), &names, &addresses)) == 0) {
                FreeNames(names);
                FreeNames(addresses);
            }
            VARTYPE *types = nullptr;
            WORD *access = nullptr;
            names = addresses = nullptr;
            if (Check("GetDeviceIOPointList", s.GetDeviceIOPointList(commName.c_str(), device.c_str(), &names,
                                                                     &addresses, &types, &access)) == 0) {
                FreeNames(names);
                FreeNames(addresses);
                // These two arrays hold plain values, so one call frees each, unlike the string
                // lists above.
                CoTaskMemFree(types);
                CoTaskMemFree(access);
            }
            break;
        }
        case 15: {
            m_states.Set(index, "CreateAsynchCBCompletion");
            HSHandle c = 0;
            if (Check("CreateAsynchCBCompletion", s.CreateAsynchCBCompletion(Count, &c)) == 0)
                Keep(m_completions, c);
            break;
        }
        case 16:
            m_states.Set(index, "latency");
            // Applies to the server all threads share, and is not counted as a call because it
            // does not go through Check.
            s.FakeSetLatency(std::uniform_int_distribution<DWORD>(0, 3)(random));
            break;
        case 17:
            m_states.Set(index, "pause");
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 500)(random)));
            break;
        default: {
            // Rarely: the server goes and comes back; every handle is gone.
            if (std::uniform_int_distribution<int>(0, 40)(random) != 0)
                break;
            m_states.Set(index, "TerminateHSIOServer");
            (void)Check("TerminateHSIOServer", s.TerminateHSIOServer());
            {
                // Cleared after the terminate, in one locked block. A thread whose add succeeded
                // just before may still keep its handle afterwards; such a stale handle only leads
                // to results the table allows.
                std::lock_guard hold(m_lock);
                m_resources.clear();
                m_devices.clear();
                m_items.clear();
                m_tasks.clear();
                m_completions.clear();
            }
            // Leaves the server down for a moment so that other threads' calls meet that state.
            std::this_thread::sleep_for(1ms);
            m_states.Set(index, "InitializeHSIOServer");
            (void)Check("InitializeHSIOServer", s.InitializeHSIOServer(nullptr));
            break;
        }
        }
    }

    ServerLib &s;
    const bool m_terminates;
    // Guards the handle lists and m_unexpected. It is not recursive and is never held during a
    // server call; holding it there would make the calls run one after another.
    std::mutex m_lock;
    std::vector<HSHandle> m_resources, m_devices, m_items, m_tasks, m_completions;
    std::map<std::string, int> m_unexpected;
    std::atomic<uint64_t> m_calls{0};
    stress::BufferArena m_buffers;
    stress::ThreadStates<kThreads> m_states;
};

void RunStress(bool terminates)
{
    ServerLib &s = FakeServer();
    const auto length = stress::RunLength(10);
    const unsigned seed = stress::Seed();
    // A failed ASSERT returns from this function, so no threads are started on a server that did
    // not come up.
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    ApiStress stress(s, terminates);
    stress::RunWatched(
        stress.States(), length, [&](size_t i, auto end) { stress.Run(i, seed, end); },
        [&] {
            s.FakeSetLatency(0);
            // Expects success, which needs an initialized server; thread 0 always follows its
            // terminate with an initialize in the same step.
            EXPECT_EQ(s.TerminateHSIOServer(), 0u);
        });
    std::printf("%llu calls, %llu deliveries\n", static_cast<unsigned long long>(stress.Calls()),
                static_cast<unsigned long long>(g_deliveries.load()));
    // Gives one failure per export and code with its count, however often it occurred.
    for (const auto &[what, count] : stress.Unexpected())
        ADD_FAILURE() << "unexpected result " << what << " (" << count << " times)";
}

TEST(ApiStress, EightThreadsOnTheFakeProduct)
{
    RunStress(false);
}

TEST(ApiStress, EightThreadsWithTerminateAndInitialize)
{
    RunStress(true);
}

} // namespace
