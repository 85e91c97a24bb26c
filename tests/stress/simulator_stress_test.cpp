// The HSQ API from 8 threads against the simulators instead of the fake
// product: a serial resource on the serial network module simulator (an
// analog input and a discrete output module) and an Ethernet resource on
// the Ethernet network module simulator (analog input, discrete input,
// discrete output). Each thread picks at random (seed printed) among reads,
// writes, queued reads, advise tasks with stop, wait and clear, items added
// and destroyed, look-ups and the list exports; every result must be one the
// export may give, and a watchdog ends a run that hangs.
#include "stress_support.h"

#include "../server/ethernet/ethernet_fixture.h"
#include "../server/serialitems/serial_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The test body builds both resources, their devices and one shared completion, then hands a table
// of points to a single SimulatorStress object that eight threads run at once. Each thread keeps
// its own item and task handles, so no other thread stops or destroys them, while the buffer
// arena, the name and call counters and the map of unexpected results are shared. Results are
// tallied during the run and turned into test failures only after the threads have joined. The
// server is terminated after the joins but still under the watchdog, and the simulators stop after
// that.
constexpr size_t kThreads = 8;

// Uses none of its arguments and no shared state, so it may run on any server thread at any
// moment, even while the task's owner is inside another call.
void Ignore(HSHandle, DWORD, void *, DWORD, double, void *) {}

// A template from which items are made again and again. The device handle must stay valid for the
// whole run. The serial flag picks the record builder; writable matters to the serial record
// alone, as the Ethernet builder is given 2 for every point.
struct Point {
    HSHandle device;
    WORD itemType;
    VARTYPE vt;
    std::string address;
    bool writable;
    bool serial;
};

// One object serves all threads. It owns the buffers handed to tasks, so it must outlive the
// server's termination, not just the threads.
class SimulatorStress {
public:
    SimulatorStress(ServerLib &s, std::vector<Point> points, HSHandle completion)
        : s(s), m_points(std::move(points)), m_completion(completion)
    {
    }

    // Seeds differ by thread: with seed 100, thread 3 draws from 103. The same seed repeats each
    // thread's draws, but not how the threads interleave or how many steps fit in the time.
    void Run(size_t index, unsigned seed, std::chrono::steady_clock::time_point end)
    {
        std::mt19937 random(seed + unsigned(index));
        std::vector<HSHandle> items, tasks;
        // The time is looked at between steps only, so a call that blocks runs past the end and is
        // left to the watchdog.
        while (std::chrono::steady_clock::now() < end)
            Step(index, random, items, tasks);
        m_states.Set(index, "clean-up");
        // At most four tasks are left here. Stop and Wait are called for their effect and their
        // results dropped; only Clear must return 0. Items are not destroyed, so the server still
        // holds some when it is terminated.
        for (HSHandle t : tasks) {
            (void)s.Stop(t);
            (void)s.Wait(t, HS_INFINITE);
            Check("Clear", s.Clear(t), {0});
        }
        m_states.Set(index, "done");
    }

    stress::ThreadStates<kThreads> &States() { return m_states; }
    uint64_t Calls() const { return m_calls.load(); }
    // Returns a copy made under the lock, so the caller can walk it without holding anything.
    std::map<std::string, int> Unexpected()
    {
        std::lock_guard hold(m_lock);
        return m_unexpected;
    }

private:
    // Passes rc through so that callers can branch on it. An unexpected code is counted under a
    // key such as "Read: 5", so a fault that repeats thousands of times becomes one entry with a
    // count.
    DWORD Check(const char *name, DWORD rc, std::set<DWORD> allowed)
    {
        m_calls.fetch_add(1, std::memory_order_relaxed);
        if (!allowed.count(rc)) {
            std::lock_guard hold(m_lock);
            ++m_unexpected[std::string(name) + ": " + std::to_string(rc)];
        }
        return rc;
    }

    // One draw from 0 to 9 sets the odds: reads get two shares in ten, as do new tasks (one each
    // for ReadA and Advise), the rest one each. An empty item list overrides the draw and adds an
    // item. As 0 returns before the switch, the default case stands for 9 alone.
    void Step(size_t index, std::mt19937 &random, std::vector<HSHandle> &items, std::vector<HSHandle> &tasks)
    {
        // The list must not be empty: size() - 1 would wrap around. Items are sure to exist past
        // the add branch, and case 6 tests tasks first.
        const auto pick = [&](auto &list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)]; };
        const int op = std::uniform_int_distribution<int>(0, 9)(random);
        if (items.empty() || op == 0) {
            // Six items per thread keeps the total at 48 or fewer.
            if (items.size() >= 6)
                return;
            m_states.Set(index, "AddIOPoint");
            const Point &p = pick(m_points);
            Record rec = p.serial ? SerialItemRecord(p.itemType, p.vt, p.writable ? 2 : 0, 1, p.address)
                                  : EthernetItemRecord(p.itemType, p.vt, 2, 1, p.address);
            // Several threads add to the same device, so names must not clash. The shared counter
            // never repeats a number, and thread 3 drawing 17 gives "t3_17", even if earlier items
            // were destroyed.
            const std::string name = "t" + std::to_string(index) + "_" + std::to_string(m_names++);
            HSHandle h = 0;
            if (Check("AddIOPoint", s.AddIOPoint(p.device, name.c_str(), rec.Get(), &h, 1, nullptr), {0}) == 0)
                items.push_back(h);
            return;
        }
        const HSHandle item = pick(items);
        // Four bytes are passed for every item, enough for both VT_R4 and VT_UI2. The buffer is
        // fresh in each step, so writes send zeros.
        uint8_t buffer[8] = {};
        switch (op) {
        case 1:
        case 2:
            m_states.Set(index, "Read");
            Check("Read", s.Read(item, buffer, 4, nullptr), {0});
            break;
        case 3:
            m_states.Set(index, "Write");
            // Items of input modules refuse writes.
            Check("Write", s.Write(item, buffer, 4), {0, HS_ITEM_READ_ONLY});
            break;
        case 4:
        case 5: {
            // With four tasks per thread, at most 32 are open at once.
            if (tasks.size() >= 4)
                break;
            m_states.Set(index, op == 4 ? "ReadA" : "Advise");
            HSHandle task = 0;
            // The task outlives this step, so its buffer comes from the arena; a local one would
            // be gone when the server writes the result.
            const DWORD rc = op == 4 ? s.ReadA(item, m_buffers.Take(), 4, m_completion, nullptr, &task)
                                     : s.Advise(item, std::uniform_int_distribution<DWORD>(20, 100)(random), FALSE,
                                                m_buffers.Take(), 4, m_completion, nullptr, &task);
            if (Check(op == 4 ? "ReadA" : "Advise", rc, {0}) == 0)
                tasks.push_back(task);
            break;
        }
        case 6: {
            if (tasks.empty())
                break;
            m_states.Set(index, "Stop, Wait, Clear");
            // The task may be a queued read that has already finished, and Stop must return 0 for
            // that too. Wait has no time limit, so a task that never ends shows up as a watchdog
            // abort. The handle leaves the list only after Clear.
            const HSHandle task = pick(tasks);
            Check("Stop", s.Stop(task), {0});
            Check("Wait", s.Wait(task, HS_INFINITE), {0, HS_TASK_TERMINATED});
            Check("Clear", s.Clear(task), {0});
            std::erase(tasks, task);
            break;
        }
        // A refused item stays in the list for later steps; a destroyed one is removed at once so
        // that no step uses its handle again.
        case 7: {
            m_states.Set(index, "DestroyHandle");
            // Refused while a task of the item is not cleared.
            if (Check("DestroyHandle", s.DestroyHandle(item), {0, HS_ITEM_IN_USE}) == 0)
                std::erase(items, item);
            break;
        }
        case 8: {
            m_states.Set(index, "GetHandle");
            // The first look-up names an item that is never added; the second gives no item name
            // and must find the device itself.
            HSHandle h = 0;
            Check("GetHandle", s.GetHandle("serial", "ai", "nothing", &h), {HS_NAME_NOT_FOUND});
            Check("GetHandle", s.GetHandle("eth", "ai", nullptr, &h), {0});
            break;
        }
        default: {
            m_states.Set(index, "lists");
            char **names = nullptr, **addresses = nullptr;
            VARTYPE *types = nullptr;
            WORD *access = nullptr;
            // Both resources have a device called "ai", so either choice is valid.
            const char *comm = random() & 1 ? "serial" : "eth";
            if (Check("GetDeviceIOPointList", s.GetDeviceIOPointList(comm, "ai", &names, &addresses, &types, &access),
                      {0}) == 0) {
                // Both string arrays end with a null pointer, which is the only sign of their
                // length while other threads add and destroy items. Each string is freed before
                // its array; types and access are single blocks.
                for (char **list : {names, addresses}) {
                    for (char **p = list; p && *p; ++p)
                        CoTaskMemFree(*p);
                    CoTaskMemFree(list);
                }
                CoTaskMemFree(types);
                CoTaskMemFree(access);
            }
            break;
        }
        }
    }

    ServerLib &s;
    const std::vector<Point> m_points;
    const HSHandle m_completion;
    std::atomic<unsigned> m_names{0};
    std::atomic<uint64_t> m_calls{0};
    // Guards m_unexpected only; the counters are atomic and the arena has its own lock.
    std::mutex m_lock;
    std::map<std::string, int> m_unexpected;
    stress::BufferArena m_buffers;
    stress::ThreadStates<kThreads> m_states;
};

TEST(SimulatorStress, EightThreadsOnSerialAndEthernetResources)
{
    const char *dir = ProcessScratchDir("vxsimstress").Folder().c_str();
    // The environment is set before the server is fetched and the simulators start, because setenv
    // must not run while another thread reads the environment.
    setenv("VARNEX_REGISTRY_DIR", dir, 1);
    setenv("XDG_DATA_HOME", dir, 1);
    for (const char *f : {"vx2100", "vx2400", "vx3108", "vx1104", "vx4216"})
        SetMisFile(f);
    ServerLib &s = RealServer();

    // Addresses 2 and 3 must match those in the serial device records below.
    vxsim::CSerialSimulator serialSim(SimNetworkConfig({{2, "vx3108"}, {3, "vx4216"}}, true));
    // What Start returns is stored under COM5, the port the serial resource is then opened with,
    // so this has to come before AddCommResource.
    SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", serialSim.Start());
    auto network = vxethsim::DescFromMisFile(MisPath("vx2400"));
    ASSERT_TRUE(network);
    vxethsim::EthernetModuleSim ethSim(*network);
    for (auto [pos, file] : {std::pair{kAnalogPos, "vx3108"}, {kDiscretePos, "vx1104"}, {kOutputPos, "vx4216"}}) {
        auto desc = vxethsim::DescFromMisFile(MisPath(file));
        ASSERT_TRUE(desc);
        ASSERT_TRUE(ethSim.PlaceModule(pos, *desc));
    }
    ASSERT_TRUE(ethSim.Start(kEthHost));
    ASSERT_TRUE(vxethsim::RegisterSirelPort(kEthHost, ethSim.Port()));

    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    HSHandle serial = 0, eth = 0;
    Record serialRec = SerialCommRecord("COM5", 500);
    ASSERT_EQ(s.AddCommResource("serial", serialRec.Get(), &serial, 1, nullptr), 0u);
    Record ethRec = EthernetCommRecord(kEthHost, 1000, 100);
    ASSERT_EQ(s.AddCommResource("eth", ethRec.Get(), &eth, 1, nullptr), 0u);
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
    // test goes on with handle 0.
    const auto device = [&](HSHandle comm, const char *name, Record rec) {
        HSHandle h = 0;
        EXPECT_EQ(s.AddDevice(comm, name, rec.Get(), &h, 1, nullptr), 0u);
        return h;
    };
    // No point refers to this device; it is only part of the configuration.
    const HSHandle serialNet = device(serial, "net", SerialDeviceRecord({0, 0x0110}));
    (void)serialNet;
    const HSHandle serialAi = device(serial, "ai", SerialDeviceRecord({2, 0x0181}));
    const HSHandle serialDo = device(serial, "do", SerialDeviceRecord({3, 0x0192}));
    const HSHandle ethAi = device(eth, "ai", EthernetDeviceRecord(std::to_string(kAnalogPos), "VX-3108", 0x181));
    const HSHandle ethDi = device(eth, "di", EthernetDeviceRecord(std::to_string(kDiscretePos), "VX-1104", 0x155));
    const HSHandle ethDo = device(eth, "do", EthernetDeviceRecord(std::to_string(kOutputPos), "VX-4216", 0x192));
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateAsynchCBCompletion(Ignore, &completion), 0u);
    std::vector<Point> points = {
        {serialAi, 2, VT_R4, "0001", false, true},  {serialAi, 2, VT_R4, "0004", false, true},
        {serialDo, 1, VT_UI2, "0001", true, true},  {ethAi, 2, VT_R4, "0001", false, false},
        {ethDi, 0, VT_UI2, "0003", false, false},   {ethDo, 1, VT_UI2, "0001", true, false},
    };

    const auto length = stress::RunLength(10);
    const unsigned seed = stress::Seed();
    SimulatorStress stress(s, points, completion);
    stress::RunWatched(
        stress.States(), length, [&](size_t i, auto end) { stress.Run(i, seed, end); },
        [&] { EXPECT_EQ(s.TerminateHSIOServer(), 0u); });
    std::printf("%llu calls, %zu frames logged on the serial line\n", static_cast<unsigned long long>(stress.Calls()),
                serialSim.Log().Entries().size());
    serialSim.Stop();
    ethSim.Stop();
    // One failure per distinct call and code, raised after all calls have ended.
    for (const auto &[what, count] : stress.Unexpected())
        ADD_FAILURE() << "unexpected result " << what << " (" << count << " times)";
}

} // namespace
