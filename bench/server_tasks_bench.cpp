// Task engine figures on the instant fake device: the ReadA to callback round
// trip, and how punctually one resource runs 1000 advise tasks.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/server/api/server_lib.h"

namespace {

struct Signal {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::chrono::steady_clock::time_point delivered;
};

void OnResult(HSHandle, DWORD, void *, DWORD, double, void *userData)
{
    auto *s = static_cast<Signal *>(userData);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(s->lock);
    s->delivered = now;
    s->done = true;
    s->cv.notify_one();
}

void Silent(HSHandle, DWORD, void *, DWORD, double, void *) {}

struct Server {
    ServerLib &s = FakeServer();
    HSHandle port = 0, device = 0;
    Server()
    {
        s.InitializeHSIOServer(nullptr);
        Record comm = FakeCommRecord();
        Record dev = FakeDeviceRecord();
        s.AddCommResource("port", comm.Get(), &port, 1, nullptr);
        s.AddDevice(port, "dev", dev.Get(), &device, 1, nullptr);
    }
    ~Server() { s.TerminateHSIOServer(); }
    HSHandle Item(const std::string &name)
    {
        Record rec = FakeItemRecord(name);
        HSHandle h = 0;
        s.AddIOPoint(device, name.c_str(), rec.Get(), &h, 1, nullptr);
        return h;
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// CPU seconds used by one thread of this process.
double ThreadCpuSeconds(DWORD tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/stat", tid);
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char *p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    // Fields after the command: state is field 3; utime 14, stime 15.
    unsigned long utime = 0, stime = 0;
    int field = 2;
    for (const char *c = p + 1; *c; ++c) {
        if (*c == ' ') {
            ++field;
            if (field == 14)
                utime = std::strtoul(c + 1, nullptr, 10);
            if (field == 15)
                stime = std::strtoul(c + 1, nullptr, 10);
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_ReadARoundTrip(benchmark::State &state)
{
    Server server;
    ServerLib &s = server.s;
    const HSHandle item = server.Item("rt");
    HSHandle completion = 0;
    s.CreateAsynchCBCompletion(OnResult, &completion);
    WORD buf = 0;
    std::vector<double> us;
    for (auto _ : state) {
        Signal sig;
        HSHandle task = 0;
        const auto start = std::chrono::steady_clock::now();
        s.ReadA(item, &buf, sizeof buf, completion, &sig, &task);
        {
            std::unique_lock lock(sig.lock);
            sig.cv.wait(lock, [&] { return sig.done; });
        }
        // From the call to the moment the callback runs with the result.
        const double seconds = std::chrono::duration<double>(sig.delivered - start).count();
        state.SetIterationTime(seconds);
        us.push_back(seconds * 1e6);
        state.PauseTiming();
        while (s.Clear(task) != 0)
            std::this_thread::yield();
        state.ResumeTiming();
    }
    state.counters["median_us"] = Percentile(us, 0.5);
    state.counters["p99_us"] = Percentile(us, 0.99);
}
BENCHMARK(BM_ReadARoundTrip)->UseManualTime()->Iterations(20000);

void BM_ThousandAdvisesAt100ms(benchmark::State &state)
{
    for (auto _ : state) {
        Server server;
        ServerLib &s = server.s;
        HSHandle completion = 0;
        s.CreateAsynchCBCompletion(Silent, &completion);
        constexpr int kTasks = 1000;
        std::vector<HSHandle> items, tasks(kTasks);
        std::vector<WORD> bufs(kTasks);
        for (int i = 0; i < kTasks; ++i)
            items.push_back(server.Item("a" + std::to_string(i)));
        for (int i = 0; i < kTasks; ++i)
            s.Advise(items[size_t(i)], 100, TRUE, &bufs[size_t(i)], sizeof(WORD), completion, nullptr,
                     &tasks[size_t(i)]);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // settle
        const DWORD worker = s.FakeLastReaderThread();
        const double cpu0 = ThreadCpuSeconds(worker);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu1 = ThreadCpuSeconds(worker);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        std::vector<double> lateMs;
        std::vector<int64_t> times(64);
        for (int i = 0; i < kTasks; ++i) {
            const std::string name = "a" + std::to_string(i);
            const DWORD n = s.FakeReadTimes(name.c_str(), times.data(), DWORD(times.size()));
            for (DWORD k = 1; k < n; ++k)
                lateMs.push_back(double(times[k] - times[k - 1] - 100000000LL) / 1e6);
        }
        // The buffers must outlive the tasks: stop, wait for the last
        // delivery, clear.
        for (HSHandle t : tasks)
            s.Stop(t);
        for (HSHandle t : tasks) {
            s.Wait(t, 5000);
            s.Clear(t);
        }
        state.counters["late_p50_ms"] = Percentile(lateMs, 0.5);
        state.counters["late_p99_ms"] = Percentile(lateMs, 0.99);
        state.counters["worker_cpu_pct"] = 100.0 * (cpu1 - cpu0) / wall;
        state.counters["runs"] = double(lateMs.size());
    }
}
BENCHMARK(BM_ThousandAdvisesAt100ms)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
