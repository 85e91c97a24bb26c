// Task engine figures on the fake product (devices in memory), each with the
// CPU time of this process beside its wall time:
// - BM_ReadARoundTrip: ReadA to its callback on an instant device.
// - BM_AdvisesOnFake: resources x items advised at a period; CPU %, CPU per
//   delivered item, the busiest thread, threads, resident memory, and how
//   late deliveries come against their due times (the Advise call plus
//   whole periods).
// - BM_BlockedReadIdle: the CPU a caller costs while it is blocked in a
//   synchronous Read on a device that takes 1 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/server/api/server_lib.h"
#include "../tests/support/scratch_dir.h"
#include "bench_util.h"

namespace {

using namespace vxbench;

// The library's start writes module information into the registry and the
// data folder: give it scratch ones before it loads, never the user's own.
const struct ScratchSettings {
    ScratchDir dir{"vxtasksbench"};
    ScratchSettings()
    {
        setenv("VARNEX_REGISTRY_DIR", dir.Path("registry").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
    }
} g_scratch;

struct Signal {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    Clock::time_point delivered;
};

void OnResult(HSHandle, DWORD, void *, DWORD, double, void *userData)
{
    auto *s = static_cast<Signal *>(userData);
    const auto now = Clock::now();
    std::lock_guard lock(s->lock);
    s->delivered = now;
    s->done = true;
    s->cv.notify_one();
}

// The fake server with resources, each with one device.
struct Server {
    ServerLib &s = FakeServer();
    std::vector<HSHandle> devices;
    explicit Server(int resources = 1)
    {
        s.InitializeHSIOServer(nullptr);
        for (int r = 0; r < resources; ++r) {
            Record comm = FakeCommRecord();
            Record dev = FakeDeviceRecord();
            HSHandle port = 0, device = 0;
            const std::string name = "port" + std::to_string(r);
            s.AddCommResource(name.c_str(), comm.Get(), &port, 1, nullptr);
            s.AddDevice(port, "dev", dev.Get(), &device, 1, nullptr);
            devices.push_back(device);
        }
    }
    ~Server() { s.TerminateHSIOServer(); }
    HSHandle Item(const std::string &name, size_t device = 0)
    {
        Record rec = FakeItemRecord(name);
        HSHandle h = 0;
        s.AddIOPoint(devices[device], name.c_str(), rec.Get(), &h, 1, nullptr);
        return h;
    }
};

void BM_ReadARoundTrip(benchmark::State &state)
{
    Server server;
    ServerLib &s = server.s;
    const HSHandle item = server.Item("rt");
    HSHandle completion = 0;
    s.CreateAsynchCBCompletion(OnResult, &completion);
    WORD buf = 0;
    Transactions trips;
    HSHandle previous = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        Signal sig;
        HSHandle task = 0;
        const auto start = Clock::now();
        s.ReadA(item, &buf, sizeof buf, completion, &sig, &task);
        {
            std::unique_lock lock(sig.lock);
            sig.cv.wait(lock, [&] { return sig.done; });
        }
        // From the call to the moment the callback runs with the result.
        const double seconds = std::chrono::duration<double>(sig.delivered - start).count();
        state.SetIterationTime(seconds);
        trips.us.push_back(seconds * 1e6);
        trips.wall += seconds;
        // The task before this one has surely finished by now.
        if (previous)
            s.Clear(previous);
        previous = task;
    }
    while (previous && s.Clear(previous) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    trips.cpu = ProcessCpuSeconds() - cpu0;
    trips.Report(state, "");
    state.counters["p99_us"] = Percentile(trips.us, 0.99);
    s.ReleaseCompletion(completion);
}
BENCHMARK(BM_ReadARoundTrip)->UseManualTime()->Iterations(20000);

// The deliveries of one advise task: when it was advised and when each
// result reached the callback (monotonic nanoseconds).
struct Deliveries {
    double advisedNs = 0;
    std::mutex lock;
    std::vector<double> atNs; // reserved ahead: the callback does not allocate

    std::vector<double> Taken()
    {
        std::lock_guard hold(lock);
        return atNs;
    }
};

void OnDelivery(HSHandle, DWORD, void *, DWORD, double, void *userData)
{
    auto *d = static_cast<Deliveries *>(userData);
    const double now = NowNs();
    std::lock_guard hold(d->lock);
    if (d->atNs.size() < d->atNs.capacity())
        d->atNs.push_back(now);
}

// CPU seconds of each thread of this process, by thread id.
std::vector<std::pair<pid_t, double>> ThreadCpu()
{
    std::vector<std::pair<pid_t, double>> cpu;
    for (pid_t tid : ThreadIds())
        cpu.emplace_back(tid, ThreadCpuSeconds(tid));
    return cpu;
}

// The most CPU one thread spent between two ThreadCpu() snapshots.
double BusiestThread(const std::vector<std::pair<pid_t, double>> &before,
                     const std::vector<std::pair<pid_t, double>> &after)
{
    double most = 0;
    for (const auto &[tid, cpu] : after) {
        double start = 0;
        for (const auto &[t, c] : before)
            if (t == tid)
                start = c;
        most = std::max(most, cpu - start);
    }
    return most;
}

// Arguments: resources, items per resource, period in ms. Settles for a
// second, then measures three. Resident memory is the process's; the cases
// run from the smallest up, so each shows about its own size.
void BM_AdvisesOnFake(benchmark::State &state)
{
    const int resources = int(state.range(0)), perResource = int(state.range(1));
    const DWORD periodMs = DWORD(state.range(2));
    const double periodNs = double(periodMs) * 1e6;
    constexpr double kSettle = 1.0, kMeasure = 3.0;
    for (auto _ : state) {
        Server server(resources);
        ServerLib &s = server.s;
        HSHandle completion = 0;
        s.CreateAsynchCBCompletion(OnDelivery, &completion);
        const size_t total = size_t(resources) * size_t(perResource);
        std::vector<HSHandle> items, tasks(total);
        std::vector<WORD> bufs(total);
        auto deliveries = std::make_unique<Deliveries[]>(total);
        const size_t capacity = size_t((kSettle + kMeasure + 1.0) * 1e9 / periodNs) + 2;
        for (int r = 0; r < resources; ++r)
            for (int i = 0; i < perResource; ++i)
                items.push_back(server.Item("r" + std::to_string(r) + "i" + std::to_string(i), size_t(r)));
        for (size_t i = 0; i < total; ++i) {
            deliveries[i].atNs.reserve(capacity);
            deliveries[i].advisedNs = NowNs();
            s.Advise(items[i], periodMs, FALSE, &bufs[i], sizeof(WORD), completion, &deliveries[i], &tasks[i]);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
        const auto threads0 = ThreadCpu();
        const double from = NowNs();
        Span span;
        std::this_thread::sleep_for(std::chrono::duration<double>(kMeasure));
        const double cpu = span.Cpu(), wall = span.Wall();
        const double to = NowNs();
        const auto threads1 = ThreadCpu();
        const long threads = StatusField("Threads"), rssKb = StatusField("VmRSS");

        // Lateness of the deliveries in the window: delivery k of a task was
        // due k periods after its Advise call.
        // Beside it, how much longer than a period each step from the
        // delivery before took: a schedule that drifts is late by the sum
        // of its steps.
        std::vector<double> lateMs, stepMs;
        for (size_t i = 0; i < total; ++i) {
            const std::vector<double> at = deliveries[i].Taken();
            for (size_t k = 0; k < at.size(); ++k)
                if (at[k] >= from && at[k] < to) {
                    lateMs.push_back((at[k] - deliveries[i].advisedNs - double(k) * periodNs) / 1e6);
                    if (k > 0)
                        stepMs.push_back((at[k] - at[k - 1] - periodNs) / 1e6);
                }
        }
        // The buffers must outlive the tasks: stop, wait for the last
        // delivery, clear.
        for (HSHandle t : tasks)
            s.Stop(t);
        for (HSHandle t : tasks) {
            s.Wait(t, 5000);
            s.Clear(t);
        }
        s.ReleaseCompletion(completion);
        const double delivered = double(lateMs.size());
        state.counters["delivered_per_s"] = delivered / wall;
        state.counters["delivered_pct_of_due"] = 100.0 * delivered / (wall * double(total) * 1e9 / periodNs);
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["cpu_us_per_item"] = delivered > 0 ? cpu * 1e6 / delivered : 0;
        state.counters["busiest_thread_pct"] = 100.0 * BusiestThread(threads0, threads1) / wall;
        state.counters["threads"] = double(threads);
        state.counters["rss_mb"] = double(rssKb) / 1024.0;
        state.counters["late_p50_ms"] = Percentile(lateMs, 0.5);
        state.counters["late_p99_ms"] = Percentile(lateMs, 0.99);
        state.counters["step_late_p50_ms"] = Percentile(stepMs, 0.5);
        state.counters["step_late_p99_ms"] = Percentile(stepMs, 0.99);
    }
}
BENCHMARK(BM_AdvisesOnFake)
    ->ArgNames({"resources", "items", "period_ms"})
    ->Args({1, 1, 10})
    ->Args({1, 100, 100})
    ->Args({10, 100, 100})
    ->Args({1, 1000, 100})
    ->Args({100, 100, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A synchronous Read of a device that takes 1 s: all this process spends
// while the caller waits.
void BM_BlockedReadIdle(benchmark::State &state)
{
    Server server;
    ServerLib &s = server.s;
    const HSHandle item = server.Item("slow");
    WORD v = 0;
    s.Read(item, &v, sizeof v, nullptr); // the first read out of the way
    s.FakeSetLatency(1000);
    Transactions reads;
    for (auto _ : state) {
        reads.Run(1, [&] { s.Read(item, &v, sizeof v, nullptr); });
        state.SetIterationTime(reads.us.back() * 1e-6);
    }
    s.FakeSetLatency(0);
    state.counters["cpu_pct"] = 100.0 * reads.cpu / reads.wall;
    state.counters["cpu_us_per_read"] = reads.CpuUs();
    state.counters["wall_ms_per_read"] = reads.wall * 1e3 / double(reads.us.size());
}
BENCHMARK(BM_BlockedReadIdle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
