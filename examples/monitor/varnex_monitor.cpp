// A small host of the HSQ I/O server: it loads the server library, adds a
// serial network with a few I/O modules, advises their channels and prints
// live values with their status texts and time stamps.
//
//   varnex-demo [--port COMn] [--ethernet HOST] [--seconds N] [--rate MS]
//               [--library PATH] [--help]
//
// With --ethernet it also monitors an analog module on the Ethernet network
// module at HOST.
//
// Ctrl+C ends it cleanly.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits.h>
#include <mutex>
#include <string>
#include <vector>

#include <hsqbind.h>

#include "monitor_options.h"
#include "monitor_settings.h"
#include "monitor_text.h"

namespace {

// Shared by main and by StatusText, which also runs inside the OnValue callback, so it has to stay
// loaded as long as values can arrive.
HsqLibrary g_server;
std::atomic<bool> g_stopping{false};
// Held while the heading or a value line is printed and flushed, so that lines from callbacks do
// not mix with it.
std::mutex g_printLock;

// Records are SAFEARRAYs of VARIANT; texts are 8-bit strings in byte BSTRs.
class Record {
public:
    Record &I2(short v) { return Add(VT_I2, [v](VARIANT &x) { x.iVal = v; }); }
    Record &I4(long v) { return Add(VT_I4, [v](VARIANT &x) { x.lVal = LONG(v); }); }
    Record &UI1(BYTE v) { return Add(VT_UI1, [v](VARIANT &x) { x.bVal = v; }); }
    Record &Bool(bool v) { return Add(VT_BOOL, [v](VARIANT &x) { x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }); }
    Record &R8(double v) { return Add(VT_R8, [v](VARIANT &x) { x.dblVal = v; }); }
    Record &Text(const std::string &s)
    {
        // The length is passed in bytes, so the 8-bit text is stored as it is, without widening to
        // UTF-16.
        return Add(VT_BSTR, [&s](VARIANT &x) { x.bstrVal = SysAllocStringByteLen(s.data(), UINT(s.size())); });
    }
    // Builds the array on the first call and returns the same one afterwards, so fields must be
    // added before it. SafeArrayPutElement copies each VARIANT with its string, which is why the
    // local one is cleared straight away. The Record keeps ownership and must outlive the call the
    // array is passed to.
    SAFEARRAY *Array()
    {
        if (!m_array) {
            m_array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(m_values.size()));
            for (LONG i = 0; i < LONG(m_values.size()); ++i) {
                SafeArrayPutElement(m_array, &i, &m_values[size_t(i)]);
                VariantClear(&m_values[size_t(i)]);
            }
        }
        return m_array;
    }
    ~Record()
    {
        if (m_array)
            SafeArrayDestroy(m_array);
    }

private:
    // The setter has to fill the union member that belongs to vt. Returning *this lets the calls
    // chain, and the order of the chain is the order of the fields in the record.
    template <class F> Record &Add(VARTYPE vt, F set)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        set(v);
        m_values.push_back(v);
        return *this;
    }
    std::vector<VARIANT> m_values;
    SAFEARRAY *m_array = nullptr;
};

// Fields are known by position alone, so none may be dropped or reordered here or in the record
// builders below.
void SerialRecord(Record &r, const std::string &port)
{
    r.I2(1).I4(1000).Text("RS232/485").I4(0).I4(8).I4(0).I4(0).Text(port).Text("9600");
}

void EthernetRecord(Record &r, const std::string &host)
{
    // Version, connection time-out, type, host, wait for the first data.
    r.I2(1).I4(1000).Text("Ethernet").Text(host).I4(1000);
}

void DeviceRecord(Record &r, int address, const char *type, long typeId, const char *resource)
{
    r.I2(1).Bool(true).R8(1000.0).I4(100).I2(1).Text(std::to_string(address)).Text(type).Text(resource);
    // The appended tail: deadband, channel types, watchdog and configuration
    // texts, module type id, watchdog delay and mode, start-up settings.
    r.Text("").Text("").Text("").Text("").I4(typeId).I4(5000).I2(0).I2(1).I4(0).Text("");
}

// Takes low before high but writes high first, as the record's order wants it. The vt is written
// twice, in two neighbouring fields.
void ItemRecord(Record &r, WORD itemType, VARTYPE vt, BYTE access, long count, const std::string &mask,
                const std::string &device, double low, double high)
{
    r.I2(1).UI1(access).Bool(true).I2(short(vt)).I2(short(vt)).R8(1000.0).I4(count).Text(mask).Text(device);
    r.Text("").R8(high).R8(low).I4(32).I2(short(itemType));
}

// One advised point. Its address is the callback's userData and its buffer receives the data, so
// an Item must not move or be resized between Advise and the clearing of its task. A task of 0
// means there is nothing to stop.
struct Item {
    std::string name;
    HSHandle handle = 0;
    VARTYPE vt = VT_UI2;
    DWORD count = 1;
    std::vector<uint8_t> buffer;
    HSHandle task = 0;
};

std::string StatusText(DWORD status)
{
    if (status == 0)
        return "good";
    char text[512];
    // If the server has no text for the code, or an empty one, the bare number is shown instead.
    if (g_server.ErrorMsg(status, text) != 0 || !text[0])
        return "status " + std::to_string(status);
    return text;
}

// Called by the server for a delivery of an advised item. Values are decoded when the status is 0;
// otherwise the row keeps its time stamp and status text and leaves the values column empty.
void OnValue(HSHandle, DWORD status, void *buffer, DWORD size, double date, void *userData)
{
    // Stopping the advises ends each task with "terminated"; that is the
    // shut-down itself, not news about the item.
    if (status == HS_TASK_TERMINATED && g_stopping)
        return;
    const auto *item = static_cast<const Item *>(userData);
    const std::string values =
        status == 0 ? ValuesText(item->vt, item->count, {static_cast<const uint8_t *>(buffer), size}) : "";
    std::lock_guard lock(g_printLock);
    std::printf("%s\n", RowLine(item->name, DateText(date), values, StatusText(status)).c_str());
    std::fflush(stdout);
}

std::string DefaultLibrary()
{
    char exe[PATH_MAX] = {};
    // readlink does not terminate its result, so the string is built from the returned length. If
    // it fails, "." has no slash to cut at and the path becomes "./../lib/libvarnex.so".
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../lib/libvarnex.so";
}

// Waits for Ctrl+C or SIGTERM (blocked in every thread), at most seconds
// when that is not 0.
void WaitForStop(const sigset_t &stopSignals, long seconds)
{
    if (seconds == 0) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        return;
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    // The end is fixed once on the monotonic clock, so neither a change of the system time nor a
    // restarted wait alters the total duration.
    end.tv_sec += seconds;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Worked out in nanoseconds so that a negative tv_nsec difference borrows from the
        // seconds: from 10.9 s to 12.4 s leaves 1500000000, split below into 1 s and 500000000 ns.
        long long left = (end.tv_sec - now.tv_sec) * 1000000000LL + (end.tv_nsec - now.tv_nsec);
        if (left <= 0)
            return;
        const timespec wait{time_t(left / 1000000000LL), long(left % 1000000000LL)};
        // A stop signal gives a result of 0 or more and a time-out gives EAGAIN; both end the
        // wait. EINTR goes round again with the time that is left.
        if (sigtimedwait(&stopSignals, nullptr, &wait) >= 0 || errno != EINTR)
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const ParsedOptions parsed = ParseMonitorOptions(argc, argv);
    if (parsed.outcome == ParsedOptions::Outcome::Help) {
        std::fputs(MonitorUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == ParsedOptions::Outcome::Error) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        // Exit code 2 marks a bad command line, 1 a failed start or set-up, and 0 a completed run
        // or --help.
        return 2;
    }
    const MonitorOptions &options = parsed.options;
    const std::string &port = options.port;
    const std::string &ethernetHost = options.ethernetHost;
    const DWORD rate = options.rateMs;
    const std::string library = options.library.empty() ? DefaultLibrary()
                                                        : std::filesystem::absolute(options.library).string();

    // Blocked before the server starts its threads, so that they inherit the
    // mask and only the wait below takes these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (!g_server.Load(library)) {
        std::fprintf(stderr, "%s\n", g_server.Error().c_str());
        if (!g_server.Missing().empty())
            std::fprintf(stderr, "The server does not comply with the HSQ 1.6 standard!\n");
        return 1;
    }

    // The server names no registry entry when one is missing; say which
    // are once, after the first step that failed.
    bool explained = false;
    // Prints a failed step with its status text and returns whether the step succeeded, so calls
    // can be chained with && or followed by break. The registry is looked at just for the first
    // failure.
    auto check = [&](const char *what, DWORD status) {
        if (status == 0)
            return true;
        std::fprintf(stderr, "%s: %s\n", what, StatusText(status).c_str());
        if (!explained) {
            explained = true;
            for (const std::string &line : MissingSettings(port))
                std::fprintf(stderr, "  %s\n", line.c_str());
        }
        return false;
    };
    if (!check("InitializeHSIOServer", g_server.InitializeHSIOServer(nullptr)))
        return 1;

    // Stays 1 until the wait has ended, so each break below leaves with a failure code. items and
    // completion are declared outside the block because the clean-up after it needs them.
    int rc = 1;
    std::vector<Item> items;
    HSHandle completion = 0;
    // Runs once; the loop form lets a failed step break to the shared clean-up instead of
    // returning past it.
    do {
        Record comm;
        SerialRecord(comm, port);
        HSHandle serial = 0;
        if (!check("AddCommResource", g_server.AddCommResource("Serial", comm.Array(), &serial, 1, nullptr)))
            break;
        struct Module {
            const char *name;
            int address;
            const char *type;
            long typeId;
            bool ethernet = false;
        };
        // The order counts: the points below name their module by its index here, so Analog is 1,
        // Outputs 2 and Inputs 3.
        std::vector<Module> modules = {{"Network", 0, "VX-2100", 0x0110},
                                       {"Analog", 1, "VX-3108", 0x0181},
                                       {"Outputs", 2, "VX-4216", 0x0192},
                                       {"Inputs", 3, "VX-1104", 0x0155}};
        HSHandle ethernet = 0;
        if (!ethernetHost.empty()) {
            Record rec;
            EthernetRecord(rec, ethernetHost);
            if (!check("AddCommResource Ethernet",
                       g_server.AddCommResource("Ethernet", rec.Array(), &ethernet, 1, nullptr)))
                break;
            // Becomes index 4, which the Ethernet point relies on. It may share address 1 with
            // Analog because it is added under the other resource's handle.
            modules.push_back({"EthAnalog", 1, "VX-3108", 0x0181, true});
        }
        std::vector<HSHandle> devices;
        bool ok = true;
        for (const auto &m : modules) {
            Record dev;
            DeviceRecord(dev, m.address, m.type, m.typeId, m.ethernet ? "Ethernet" : "Serial");
            HSHandle h = 0;
            // After the first failure && skips the remaining AddDevice calls. A handle of 0 is
            // still pushed, so devices keeps the same indexes as modules.
            ok = ok && check(m.name, g_server.AddDevice(m.ethernet ? ethernet : serial, m.name, dev.Array(), &h, 1,
                                                        nullptr));
            devices.push_back(h);
        }
        if (!ok)
            break;
        struct Point {
            const char *name;
            size_t device;
            WORD type;
            VARTYPE vt;
            BYTE access;
            DWORD count;
            const char *mask;
        };
        // The mask picks the channels and count says how many values come back: "000F" on the
        // analog module gives four floats, while the sixteen outputs of "FFFF" share a single
        // 16-bit word.
        std::vector<Point> points = {{"AI 0-3", 1, 2, VT_R4, 0, 4, "000F"},
                                     {"DO 0-15", 2, 1, VT_UI2, 2, 1, "FFFF"},
                                     {"DI 0-3", 3, 0, VT_UI2, 0, 1, "000F"}};
        if (ethernet)
            points.push_back({"Eth AI 0-1", 4, 2, VT_R4, 0, 2, "0003"});
        // Sized once, before any address is handed out: a later resize could move the items while
        // the server still holds pointers to them.
        items.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const Point &p = points[i];
            Record rec;
            ItemRecord(rec, p.type, p.vt, p.access, long(p.count), p.mask, modules[p.device].name, -10, 10);
            Item &item = items[i];
            item.name = p.name;
            item.vt = p.vt;
            item.count = p.count;
            // Room for one full delivery: four VT_R4 values take 16 bytes, one VT_UI2 takes 2.
            item.buffer.assign(p.count * (p.vt == VT_R4 ? 4 : 2), 0);
            ok = ok && check(p.name, g_server.AddIOPoint(devices[p.device], p.name, rec.Array(), &item.handle, 1,
                                                         nullptr));
        }
        if (!ok)
            break;
        // Set a pattern on the outputs once; monitoring shows it coming back.
        const WORD pattern = 0xA5A5;
        // The result is reported but not acted on, so monitoring goes on after a failed write.
        // items[1] is "DO 0-15" by its place in points.
        check("Write DO 0-15", g_server.Write(items[1].handle, &pattern, sizeof pattern));

        if (!check("CreateAsynchCBCompletion", g_server.CreateAsynchCBCompletion(OnValue, &completion)))
            break;
        // The first failure skips the remaining calls. Tasks already started are found by their
        // nonzero handle in the clean-up.
        for (auto &item : items)
            ok = ok && check(item.name.c_str(),
                             g_server.Advise(item.handle, rate, FALSE, item.buffer.data(), DWORD(item.buffer.size()),
                                             completion, &item, &item.task));
        if (!ok)
            break;
        {
            // The advises are already active here, so callbacks may be printing at the same time.
            std::lock_guard lock(g_printLock);
            std::printf("Monitoring %zu items every %u ms on %s%s%s; Ctrl+C ends.\n%s\n", items.size(), rate,
                        port.c_str(), ethernet ? " and " : "", ethernetHost.c_str(), HeaderLine().c_str());
            std::fflush(stdout);
        }
        WaitForStop(stopSignals, options.seconds);
        rc = 0;
    } while (false);

    // Stop every advise, let its last delivery through, then clear it.
    g_stopping = true;
    for (auto &item : items) {
        if (!item.task)
            continue;
        g_server.Stop(item.task);
        g_server.Wait(item.task, 5000);
        g_server.Clear(item.task);
    }
    // Released after the tasks are cleared, because they deliver through it; the server itself is
    // terminated last.
    if (completion)
        g_server.ReleaseCompletion(completion);
    g_server.TerminateHSIOServer();
    if (rc == 0)
        std::printf("Monitoring stopped.\n");
    return rc;
}
