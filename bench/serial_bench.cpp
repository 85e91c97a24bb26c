// Serial figures, each with the CPU time of this process per transaction
// beside its wall time. The simulated devices (our module simulator and
// libmodbus's RTU server) run in vxbench_device processes of their own and
// sleep until a command comes, so neither side is credited or charged with
// what the device spends.
//
// - BM_AnalogRead8BesideModbus: an 8-channel analog Read over a
//   pseudo-terminal against the module answering at once, in alternating
//   rounds with libmodbus's RTU client reading 8 holding registers.
// - BM_PacedAnalogReadAt115200: the same Read against the module paced at
//   115200 baud, as a share of what the wire allows.
// - BM_MergedAdviseBesideBareLoopAt115200: 16 discrete items of one module
//   advised at once (one K frame serves them all), in alternating rounds
//   with a bare loop of the system calls (purge, write, wait, read) on a
//   module of its own.
// - BM_MonitorHostIdle: the CPU of the example host as ./run starts it
//   (4 items advised over the simulated serial and Ethernet networks).
//
// The gap figures are the module's own time stamps: from the moment it wrote
// a reply to the moment the next command had arrived.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/server/serialitems/serial_fixture.h"
#include "bench_util.h"

namespace {

using namespace vxbench;

const std::string kMis = std::string(VX_TEST_DATA_DIR) + "/mis/";

struct Frame {
    bool received = false;
    double ns = 0;
    std::string text;
};

// A vxbench_device process.
class CDevice {
public:
    static std::unique_ptr<CDevice> Serial(const char *module, unsigned baud)
    {
        return std::make_unique<CDevice>(std::vector<std::string>{VX_BIN_DIR "/vxbench_device", "serial",
                                                                  "--network", kMis + "vx2100.mis", "--module",
                                                                  "1=" + kMis + module + ".mis", "--baud",
                                                                  std::to_string(baud)});
    }
    static std::unique_ptr<CDevice> Modbus()
    {
        return std::make_unique<CDevice>(std::vector<std::string>{VX_BIN_DIR "/vxbench_device", "modbus"});
    }
    explicit CDevice(std::vector<std::string> argv) : m_child(std::move(argv)), m_path(m_child.ReadLine()) {}

    const std::string &Path() const { return m_path; }
    void ClearLog()
    {
        m_child.WriteLine("clear");
        m_child.ReadLine();
    }
    std::vector<Frame> Log()
    {
        m_child.WriteLine("log");
        std::vector<Frame> frames;
        for (std::string line = m_child.ReadLine(); !line.empty() && line != "end"; line = m_child.ReadLine()) {
            std::istringstream in(line);
            char direction = 0;
            Frame f;
            in >> direction >> f.ns >> f.text;
            f.received = direction == 'R';
            frames.push_back(std::move(f));
        }
        return frames;
    }

private:
    CChild m_child;
    std::string m_path;
};

// Microseconds from each reply the module wrote to the next command it had.
std::vector<double> Gaps(const std::vector<Frame> &log)
{
    std::vector<double> us;
    for (size_t i = 1; i < log.size(); ++i)
        if (log[i].received && !log[i - 1].received)
            us.push_back((log[i].ns - log[i - 1].ns) / 1e3);
    return us;
}

size_t CountReceived(const std::vector<Frame> &log, const std::string &prefix)
{
    size_t n = 0;
    for (const auto &f : log)
        n += f.received && f.text.rfind(prefix, 0) == 0;
    return n;
}

// Characters both ways of the first exchange in the log, carriage returns
// included: what one transaction takes on the wire.
size_t ExchangeChars(const std::vector<Frame> &log)
{
    for (size_t i = 1; i < log.size(); ++i)
        if (log[i - 1].received && !log[i].received)
            return log[i - 1].text.size() + log[i].text.size() + 2;
    return 0;
}

void ScratchRegistry()
{
    static const bool made =
        UseScratchRegistry("/tmp/vxbenchXXXXXX", {"vx2100", "vx2400", "vx3108", "vx4216", "vx1104"});
    (void)made;
}

// The real server with one resource and one device on a simulated line.
struct SerialServer {
    ServerLib *s = nullptr;
    HSHandle port = 0, device = 0;

    SerialServer(const std::string &path, long typeId)
    {
        ScratchRegistry();
        s = &RealServer();
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM6", path);
        s->InitializeHSIOServer(nullptr);
        Record comm = SerialCommRecord("COM6", 1000);
        s->AddCommResource("serial", comm.Get(), &port, 1, nullptr);
        Record dev = SerialDeviceRecord({1, typeId, 1});
        s->AddDevice(port, "dev", dev.Get(), &device, 1, nullptr);
    }
    ~SerialServer() { s->TerminateHSIOServer(); }
    HSHandle Item(const std::string &name, WORD type, VARTYPE vt, long count, const std::string &mask)
    {
        Record rec = SerialItemRecord(type, vt, 0, count, mask);
        HSHandle h = 0;
        s->AddIOPoint(device, name.c_str(), rec.Get(), &h, 1, nullptr);
        return h;
    }
};

// libmodbus's RTU client as the library ships it, on the terminal that a
// vxbench_device modbus process serves.
class ModbusClient {
public:
    explicit ModbusClient(const std::string &path)
    {
        m_ctx = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
        modbus_set_slave(m_ctx, 1);
        m_connected = modbus_connect(m_ctx) == 0;
    }
    ~ModbusClient()
    {
        if (m_connected)
            modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
    bool Connected() const { return m_connected; }
    bool Read8()
    {
        uint16_t regs[8];
        return modbus_read_registers(m_ctx, 0, 8, regs) == 8;
    }

private:
    modbus_t *m_ctx = nullptr;
    bool m_connected = false;
};

// The two sides take turns in short rounds, so that a change in the
// machine's load falls on both alike.
void BM_AnalogRead8BesideModbus(benchmark::State &state)
{
    auto module = CDevice::Serial("vx3108", 0);
    auto modbusServer = CDevice::Modbus();
    SerialServer server(module->Path(), 0x0181);
    const HSHandle item = server.Item("ai", 2, VT_R4, 8, "00FF");
    float values[8];
    ModbusClient modbus(modbusServer->Path());
    if (server.s->Read(item, values, sizeof values, nullptr) != 0 || !modbus.Connected() || !modbus.Read8()) {
        state.SkipWithError("a side cannot read");
        return;
    }
    constexpr int kRounds = 20, kPerRound = 250;
    for (auto _ : state) {
        Transactions ours, theirs;
        for (int round = 0; round < kRounds; ++round) {
            module->ClearLog(); // keeps the module's log short
            ours.Run(kPerRound, [&] { server.s->Read(item, values, sizeof values, nullptr); });
            theirs.Run(kPerRound, [&] { modbus.Read8(); });
        }
        state.SetIterationTime(ours.wall + theirs.wall);
        ours.Report(state, "ours_");
        theirs.Report(state, "modbus_");
        state.counters["ratio_tx_per_s"] = ours.PerSecond() / theirs.PerSecond();
        state.counters["ratio_tx_per_cpu_s"] = ours.PerCpuSecond() / theirs.PerCpuSecond();
        state.counters["ratio_median"] = ours.Median() / theirs.Median();
    }
}
BENCHMARK(BM_AnalogRead8BesideModbus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr double kBaud = 115200;

// Microseconds by which the module's replies left after their wire time
// (the command's and the reply's characters from the command's arrival):
// its own lateness, which no client can make up for.
std::vector<double> ModuleLateness(const std::vector<Frame> &log)
{
    std::vector<double> us;
    for (size_t i = 1; i < log.size(); ++i)
        if (log[i - 1].received && !log[i].received) {
            const double wire = double(log[i - 1].text.size() + log[i].text.size() + 2) * 10.0 / kBaud * 1e6;
            us.push_back((log[i].ns - log[i - 1].ns) / 1e3 - wire);
        }
    return us;
}

void ReportLine(benchmark::State &state, const std::string &prefix, const std::vector<double> &gaps,
                const std::vector<double> &moduleLate)
{
    state.counters[prefix + "gap_median_us"] = Percentile(gaps, 0.5);
    state.counters[prefix + "gap_p90_us"] = Percentile(gaps, 0.9);
    state.counters[prefix + "module_late_median_us"] = Percentile(moduleLate, 0.5);
}

void BM_PacedAnalogReadAt115200(benchmark::State &state)
{
    auto module = CDevice::Serial("vx3108", unsigned(kBaud));
    SerialServer server(module->Path(), 0x0181);
    const HSHandle item = server.Item("ai", 2, VT_R4, 8, "00FF");
    float values[8];
    if (server.s->Read(item, values, sizeof values, nullptr) != 0) {
        state.SkipWithError("cannot read");
        return;
    }
    for (auto _ : state) {
        module->ClearLog();
        Transactions reads;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end)
            reads.Run(1, [&] { server.s->Read(item, values, sizeof values, nullptr); });
        const auto log = module->Log();
        // 52 characters of 10 bits for ">01!G00FF" and 8 channels back.
        const double wireLimit = kBaud / (10.0 * double(ExchangeChars(log)));
        state.SetIterationTime(reads.wall);
        reads.Report(state, "");
        state.counters["wire_limit_per_s"] = wireLimit;
        state.counters["wire_pct"] = 100.0 * reads.PerSecond() / wireLimit;
        ReportLine(state, "", Gaps(log), ModuleLateness(log));
    }
}
BENCHMARK(BM_PacedAnalogReadAt115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One side's K frames in the rounds of a run: counts, time, CPU, gaps.
struct FrameRounds {
    double frames = 0, items = 0, wall = 0, cpu = 0;
    std::vector<double> gaps, moduleLate;

    void Add(const std::vector<Frame> &log, double seconds, double cpuSeconds)
    {
        frames += double(CountReceived(log, ">01!K"));
        wall += seconds;
        cpu += cpuSeconds;
        const auto g = Gaps(log), m = ModuleLateness(log);
        gaps.insert(gaps.end(), g.begin(), g.end());
        moduleLate.insert(moduleLate.end(), m.begin(), m.end());
    }
    double PerSecond() const { return wall > 0 ? frames / wall : 0; }
    void Report(benchmark::State &state, const std::string &prefix, double wireLimit) const
    {
        state.counters[prefix + "frames_per_s"] = PerSecond();
        state.counters[prefix + "wire_pct"] = 100.0 * PerSecond() / wireLimit;
        state.counters[prefix + "cpu_us_per_frame"] = frames > 0 ? cpu * 1e6 / frames : 0;
        state.counters[prefix + "cpu_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
        ReportLine(state, prefix, gaps, moduleLate);
    }
};

// One bare exchange: purge, write the K frame, wait for the reply (asleep
// in ppoll, or watching the line without sleeping), read it; true for a
// whole reply.
bool BareExchange(int fd, bool watch)
{
    static constexpr char kFrame[] = ">01!KCD\r";
    ::tcflush(fd, TCIOFLUSH);
    if (::write(fd, kFrame, sizeof kFrame - 1) != ssize_t(sizeof kFrame - 1))
        return false;
    std::string reply;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(100);
    while (reply.empty() || reply.back() != '\r') {
        const auto left = giveUp - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        if (watch) {
            int waiting = 0;
            if (::ioctl(fd, FIONREAD, &waiting) != 0)
                return false;
            if (waiting == 0) {
                std::this_thread::yield();
                continue;
            }
        } else {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
            pollfd p{fd, POLLIN, 0};
            if (::ppoll(&p, 1, &ts, nullptr) <= 0)
                continue;
        }
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            reply.append(buf, size_t(n));
    }
    return reply.front() == 'A';
}

// Merged advise reads beside the bare loop, in alternating rounds of one
// second, each on a module of its own paced at 115200 baud. The bare loop
// sleeping in ppoll is the reference (the same system calls the server
// makes); the watching one shows what the pseudo-terminal allows at the
// price of a core.
void BM_MergedAdviseBesideBareLoopAt115200(benchmark::State &state)
{
    auto oursModule = CDevice::Serial("vx4216", unsigned(kBaud));
    auto bareModule = CDevice::Serial("vx4216", unsigned(kBaud));
    SerialServer server(oursModule->Path(), 0x0192);
    std::vector<HSHandle> items;
    for (int i = 0; i < 16; ++i) {
        char mask[8];
        std::snprintf(mask, sizeof mask, "%.4X", 1u << i);
        items.push_back(server.Item("do" + std::to_string(i), 0, VT_UI2, 1, mask));
    }
    WORD v = 0;
    const int fd = ::open(bareModule->Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (server.s->Read(items[0], &v, sizeof v, nullptr) != 0 || fd < 0 || ::tcgetattr(fd, &tio) != 0) {
        state.SkipWithError("cannot read");
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    static std::atomic<long> delivered{0};
    HSHandle completion = 0;
    server.s->CreateAsynchCBCompletion([](HSHandle, DWORD, void *, DWORD, double, void *) { ++delivered; },
                                       &completion);
    std::vector<WORD> bufs(items.size());
    std::vector<HSHandle> tasks(items.size());
    constexpr int kRounds = 3;
    const auto kRound = std::chrono::seconds(1);
    for (auto _ : state) {
        FrameRounds ours, bare, watching;
        double oursItems = 0;
        size_t chars = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < items.size(); ++i)
                server.s->Advise(items[i], 1, FALSE, &bufs[i], sizeof(WORD), completion, nullptr, &tasks[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            oursModule->ClearLog();
            const long delivered0 = delivered;
            Span span;
            std::this_thread::sleep_for(kRound);
            const double cpu = span.Cpu(), wall = span.Wall();
            oursItems += double(delivered - delivered0);
            const auto log = oursModule->Log();
            chars = ExchangeChars(log);
            ours.Add(log, wall, cpu);
            // The buffers must outlive the tasks: stop, wait for the last
            // delivery, clear.
            for (HSHandle t : tasks)
                server.s->Stop(t);
            for (HSHandle t : tasks) {
                server.s->Wait(t, 5000);
                server.s->Clear(t);
            }
            for (bool watch : {false, true}) {
                bareModule->ClearLog();
                Span bareSpan;
                while (bareSpan.Wall() < std::chrono::duration<double>(kRound).count())
                    BareExchange(fd, watch);
                const double bareCpu = bareSpan.Cpu(), bareWall = bareSpan.Wall();
                (watch ? watching : bare).Add(bareModule->Log(), bareWall, bareCpu);
            }
        }
        // ">01!KCD" out, "A" + status + data + checksum back: 20 characters.
        const double wireLimit = chars ? kBaud / (10.0 * double(chars)) : 0;
        state.SetIterationTime(ours.wall + bare.wall + watching.wall);
        state.counters["wire_limit_per_s"] = wireLimit;
        ours.Report(state, "ours_", wireLimit);
        bare.Report(state, "bare_", wireLimit);
        watching.Report(state, "bare_watch_", wireLimit);
        state.counters["ours_pct_of_bare"] = 100.0 * ours.PerSecond() / bare.PerSecond();
        state.counters["ours_pct_of_bare_watch"] = 100.0 * ours.PerSecond() / watching.PerSecond();
        state.counters["ours_items_per_s"] = oursItems / ours.wall;
        state.counters["ours_cpu_us_per_item"] = oursItems > 0 ? ours.cpu * 1e6 / oursItems : 0;
    }
    server.s->ReleaseCompletion(completion);
    ::close(fd);
}
BENCHMARK(BM_MergedAdviseBesideBareLoopAt115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The example host of ./run, as its own process beside the two simulators:
// only its CPU is counted, over a window after its start-up.
void BM_MonitorHostIdle(benchmark::State &state)
{
    ScratchRegistry();
    const std::string rate = std::to_string(state.range(0));
    CChild serial({VX_BIN_DIR "/vxsersim", "--network", "0", "--module", "1=" + kMis + "vx3108.mis", "--module",
                   "2=" + kMis + "vx4216.mis", "--module", "3=" + kMis + "vx1104.mis", "--cleared", "--live"});
    SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM7", serial.ReadLine());
    CChild ethernet({VX_BIN_DIR "/vxethsim", "--address", "127.0.0.1", "--port", "0", "--register", "127.0.0.1",
                     "--network", kMis + "vx2400.mis", "--module", "1=" + kMis + "vx3108.mis"});
    if (ethernet.ReadLine().rfind("listening", 0) != 0) {
        state.SkipWithError("the Ethernet simulator did not start");
        return;
    }
    for (auto _ : state) {
        CChild host({VX_BIN_DIR "/varnex-demo", "--port", "COM7", "--ethernet", "127.0.0.1", "--seconds", "60",
                     "--rate", rate, "--library", VX_LIB_DIR "/libvarnex.so"});
        std::string line;
        do
            line = host.ReadLine();
        while (!line.empty() && line.rfind("Monitoring", 0) != 0);
        if (line.empty()) {
            state.SkipWithError("the host did not start monitoring");
            break;
        }
        std::atomic<long> lines{0};
        std::thread counting([&] {
            while (!host.ReadLine().empty())
                ++lines;
        });
        std::this_thread::sleep_for(std::chrono::seconds(1)); // past the first reads
        const double cpu0 = ProcessCpuSeconds(host.Pid());
        const long lines0 = lines;
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = ProcessCpuSeconds(host.Pid()) - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double deliveries = double(lines - lines0);
        host.Signal(SIGINT); // ends it cleanly, as Ctrl+C does
        host.Reap(std::chrono::seconds(10));
        counting.join();
        state.SetIterationTime(wall);
        state.counters["host_cpu_pct"] = 100.0 * cpu / wall;
        state.counters["deliveries_per_s"] = deliveries / wall;
        state.counters["cpu_us_per_delivery"] = deliveries > 0 ? cpu * 1e6 / deliveries : 0;
    }
}
BENCHMARK(BM_MonitorHostIdle)
    ->ArgName("rate_ms")
    ->Arg(100)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
