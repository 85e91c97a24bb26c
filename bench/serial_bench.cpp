// Serial figures: transactions per second of an 8-channel analog read over a
// pseudo-terminal against the simulated module answering at once, beside
// the same number of Modbus RTU round trips (8 holding registers) between
// libmodbus's client and server on a pseudo-terminal; and, with the module
// paced at 115200 baud, how close merged advise reads of 16 items come to
// what the wire allows.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <modbus/modbus.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../tests/server/serialitems/serial_fixture.h"

namespace {

constexpr int kTransactions = 5000;
// Both simulated devices, ours and libmodbus's server, watch their line
// this long after each reply before they sleep, as hardware answers
// without a thread's wake-up.
constexpr auto kDeviceWatch = std::chrono::milliseconds(2);

// Watches a line without sleeping until input waits, the time is up or
// stop is set; true when input waits.
bool WatchLine(int fd, std::chrono::steady_clock::time_point until, const std::atomic<bool> &stop)
{
    int waiting = 0;
    while (!stop && std::chrono::steady_clock::now() < until) {
        if (::ioctl(fd, FIONREAD, &waiting) != 0)
            return false;
        if (waiting > 0)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// The real server on the simulated network, set up once per benchmark.
struct SerialBench {
    ServerLib *s = nullptr;
    std::unique_ptr<vxsim::CSerialSimulator> sim;
    HSHandle port = 0, device = 0;

    explicit SerialBench(unsigned baud, const char *module, long typeId)
    {
        static bool registry = UseScratchRegistry("/tmp/vxbenchXXXXXX", {"vx2100", "vx3108", "vx4216"});
        (void)registry;
        s = &RealServer();
        // One power-up cleared I/O module at address 1, watching its line after each reply.
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig({{1, module}}, true, baud, kDeviceWatch));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM6", sim->Start());
        s->InitializeHSIOServer(nullptr);
        Record comm = SerialCommRecord("COM6", 1000);
        s->AddCommResource("serial", comm.Get(), &port, 1, nullptr);
        Record dev = SerialDeviceRecord({1, typeId, 1});
        s->AddDevice(port, "dev", dev.Get(), &device, 1, nullptr);
    }
    ~SerialBench()
    {
        s->TerminateHSIOServer();
        sim->Stop();
    }
    HSHandle Item(const std::string &name, WORD type, VARTYPE vt, long count, const std::string &mask)
    {
        Record rec = SerialItemRecord(type, vt, 0, count, mask);
        HSHandle h = 0;
        s->AddIOPoint(device, name.c_str(), rec.Get(), &h, 1, nullptr);
        return h;
    }
};

// libmodbus's RTU client and server on the two ends of a pseudo-terminal:
// the server side serves the master end from its own thread, watching the
// line after each reply as our simulator does; the client opens the slave
// end as a serial port, as our server does.
class ModbusPair {
public:
    ModbusPair()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(m_master);
        unlockpt(m_master);
        m_server = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
        modbus_set_slave(m_server, 1);
        modbus_set_socket(m_server, m_master);
        m_map = modbus_mapping_new(0, 0, 16, 0);
        m_serving = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            modbus_set_response_timeout(m_server, 0, 100000);
            while (!m_stop) {
                WatchLine(m_master, std::chrono::steady_clock::now() + kDeviceWatch, m_stop);
                const int rc = modbus_receive(m_server, query);
                if (rc > 0)
                    modbus_reply(m_server, query, rc, m_map);
            }
        });
        m_client = modbus_new_rtu(ptsname(m_master), 115200, 'N', 8, 1);
        modbus_set_slave(m_client, 1);
        m_connected = modbus_connect(m_client) == 0;
    }
    ~ModbusPair()
    {
        if (m_connected)
            modbus_close(m_client);
        m_stop = true;
        modbus_free(m_client);
        m_serving.join();
        modbus_mapping_free(m_map);
        modbus_free(m_server);
        close(m_master);
    }
    bool Connected() const { return m_connected; }
    bool Read8()
    {
        uint16_t regs[8];
        return modbus_read_registers(m_client, 0, 8, regs) == 8;
    }

private:
    int m_master = -1;
    modbus_t *m_server = nullptr;
    modbus_t *m_client = nullptr;
    modbus_mapping_t *m_map = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_serving;
    bool m_connected = false;
};

// Per-transaction times of one side, in microseconds.
struct Timings {
    std::vector<double> us;
    double total = 0;
    template <class F> void Run(int count, F transaction)
    {
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            transaction();
            const double t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            us.push_back(t);
            total += t;
        }
    }
    double PerSecond() const { return us.empty() ? 0 : double(us.size()) / total * 1e6; }
    double Percentile(double p)
    {
        if (us.empty())
            return 0;
        auto at = us.begin() + long(p * double(us.size() - 1));
        std::nth_element(us.begin(), at, us.end());
        return *at;
    }
};

// The two sides take turns in short rounds, so that a change in the
// machine's load falls on both alike.
void BM_AnalogRead8BesideModbus(benchmark::State &state)
{
    SerialBench bench(0, "vx3108", 0x0181);
    const HSHandle item = bench.Item("ai", 2, VT_R4, 8, "00FF");
    float values[8];
    bench.s->Read(item, values, sizeof values, nullptr); // identification out of the way
    ModbusPair modbus;
    if (!modbus.Connected()) {
        state.SkipWithError("libmodbus cannot open the terminal");
        return;
    }
    modbus.Read8();
    constexpr int kRounds = 20;
    for (auto _ : state) {
        Timings ours, theirs;
        double moduleSeconds = 0;
        for (int round = 0; round < kRounds; ++round) {
            bench.sim->Log().Clear();
            ours.Run(kTransactions / kRounds, [&] { bench.s->Read(item, values, sizeof values, nullptr); });
            // The module's own share: from a command's arrival to its reply.
            const auto log = bench.sim->Log().Entries();
            for (size_t i = 1; i < log.size(); ++i)
                if (log[i].direction == vxsim::FrameDirection::Sent &&
                    log[i - 1].direction == vxsim::FrameDirection::Received)
                    moduleSeconds += std::chrono::duration<double>(log[i].time - log[i - 1].time).count();
            theirs.Run(kTransactions / kRounds, [&] { modbus.Read8(); });
        }
        state.SetIterationTime((ours.total + theirs.total) / 1e6);
        state.counters["ours_per_s"] = ours.PerSecond();
        state.counters["ours_median_us"] = ours.Percentile(0.5);
        state.counters["ours_p90_us"] = ours.Percentile(0.9);
        state.counters["ours_server_us"] = (ours.total / 1e6 - moduleSeconds) * 1e6 / double(ours.us.size());
        state.counters["modbus_per_s"] = theirs.PerSecond();
        state.counters["modbus_median_us"] = theirs.Percentile(0.5);
        state.counters["modbus_p90_us"] = theirs.Percentile(0.9);
        state.counters["ratio"] = ours.PerSecond() / theirs.PerSecond();
    }
}
BENCHMARK(BM_AnalogRead8BesideModbus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MergedAdvisesAt115200(benchmark::State &state)
{
    SerialBench bench(115200, "vx4216", 0x0192);
    std::vector<HSHandle> items;
    for (int i = 0; i < 16; ++i) {
        char mask[8];
        std::snprintf(mask, sizeof mask, "%.4X", 1u << i);
        items.push_back(bench.Item("do" + std::to_string(i), 0, VT_UI2, 1, mask));
    }
    WORD v = 0;
    bench.s->Read(items[0], &v, sizeof v, nullptr);
    HSHandle completion = 0;
    bench.s->CreateAsynchCBCompletion([](HSHandle, DWORD, void *, DWORD, double, void *) {}, &completion);
    std::vector<WORD> bufs(16);
    std::vector<HSHandle> tasks(16);
    for (auto _ : state) {
        for (size_t i = 0; i < items.size(); ++i)
            bench.s->Advise(items[i], 1, FALSE, &bufs[i], sizeof(WORD), completion, nullptr, &tasks[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bench.sim->Log().Clear();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        size_t frames = 0;
        double turnaround = 0, moduleTime = 0;
        size_t turns = 0;
        const auto log = bench.sim->Log().Entries();
        for (size_t i = 0; i < log.size(); ++i) {
            const auto &e = log[i];
            if (e.direction == vxsim::FrameDirection::Received && e.text.rfind(">01!K", 0) == 0)
                ++frames;
            if (i > 0 && e.direction == vxsim::FrameDirection::Received &&
                log[i - 1].direction == vxsim::FrameDirection::Sent) {
                turnaround += std::chrono::duration<double>(e.time - log[i - 1].time).count();
                ++turns;
            }
            if (i > 0 && e.direction == vxsim::FrameDirection::Sent)
                moduleTime += std::chrono::duration<double>(e.time - log[i - 1].time).count();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The buffers must outlive the tasks: stop, wait for the last
        // delivery, clear.
        for (HSHandle t : tasks)
            bench.s->Stop(t);
        for (HSHandle t : tasks) {
            bench.s->Wait(t, 5000);
            bench.s->Clear(t);
        }
        // ">01!KCD" CR out, "A" + status + data + checksum + CR back: 20
        // characters of 10 bits each.
        const double wireLimit = 115200.0 / (10.0 * 20.0);
        state.SetIterationTime(seconds);
        state.counters["k_frames_per_s"] = double(frames) / seconds;
        state.counters["wire_limit_per_s"] = wireLimit;
        state.counters["wire_use_pct"] = 100.0 * double(frames) / seconds / wireLimit;
        state.counters["server_turnaround_us"] = turns ? turnaround / double(turns) * 1e6 : 0;
        state.counters["module_us_per_frame"] = frames ? moduleTime / double(frames) * 1e6 : 0;
    }
}
BENCHMARK(BM_MergedAdvisesAt115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The ceiling for the figure above on this machine: a bare loop that sends
// the same K frame to the same paced module and does nothing but the
// system calls (purge, write, watching for the reply without sleeping,
// read). What it misses of the wire limit is the pseudo-terminal's own
// cost, which our server pays as well.
void BM_BareLoopAt115200(benchmark::State &state)
{
    vxsim::CSerialSimulator sim(SimNetworkConfig({{1, "vx4216"}}, true, 115200, kDeviceWatch));
    const int fd = ::open(sim.Start().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0) {
        state.SkipWithError("cannot open the simulated line");
        return;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    constexpr char kFrame[] = ">01!KCD\r";
    for (auto _ : state) {
        size_t frames = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            ::tcflush(fd, TCIOFLUSH);
            if (::write(fd, kFrame, sizeof kFrame - 1) != ssize_t(sizeof kFrame - 1))
                break;
            std::string reply;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            const std::atomic<bool> never{false};
            while ((reply.empty() || reply.back() != '\r') && WatchLine(fd, giveUp, never)) {
                char buf[64];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    reply.append(buf, size_t(n));
            }
            if (!reply.empty() && reply.front() == 'A' && reply.back() == '\r')
                ++frames;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double wireLimit = 115200.0 / (10.0 * 20.0);
        state.SetIterationTime(seconds);
        state.counters["k_frames_per_s"] = double(frames) / seconds;
        state.counters["wire_use_pct"] = 100.0 * double(frames) / seconds / wireLimit;
    }
    ::close(fd);
    sim.Stop();
}
BENCHMARK(BM_BareLoopAt115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
