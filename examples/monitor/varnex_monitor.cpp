// A small host of the HSQ I/O server: it loads the server library, adds a
// serial network with a few I/O modules, advises their channels and prints
// live values with their status texts and time stamps.
//
//   varnex-demo [--port COM1] [--ethernet HOST] [--seconds N] [--rate MS]
//               [--library PATH]
//
// With --ethernet it also monitors an analog module on the Ethernet network
// module at HOST.
//
// Ctrl+C ends it cleanly.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <hsqapi.h>

namespace {

// The exports this host uses, bound by name as every host does.
struct Server {
#define VX_MEMBER(name, args) PFN_##name name = nullptr;
    VX_HSQ_EXPORTS(VX_MEMBER)
#undef VX_MEMBER
    bool Load(const std::string &path)
    {
        void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            return false;
        }
#define VX_BIND(name, args)                                                                                            \
    if (!(name = reinterpret_cast<PFN_##name>(dlsym(lib, #name)))) {                                                   \
        std::fprintf(stderr, "The server does not comply with the HSQ 1.6 standard! (%s)\n", #name);                 \
        return false;                                                                                                  \
    }
        VX_HSQ_EXPORTS(VX_BIND)
#undef VX_BIND
        return true;
    }
};

Server g_server;
std::atomic<bool> g_stop{false};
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
        return Add(VT_BSTR, [&s](VARIANT &x) { x.bstrVal = SysAllocStringByteLen(s.data(), UINT(s.size())); });
    }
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

void ItemRecord(Record &r, WORD itemType, VARTYPE vt, BYTE access, long count, const std::string &mask,
                const std::string &device, double low, double high)
{
    r.I2(1).UI1(access).Bool(true).I2(short(vt)).I2(short(vt)).R8(1000.0).I4(count).Text(mask).Text(device);
    r.Text("").R8(high).R8(low).I4(32).I2(short(itemType));
}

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
    if (g_server.ErrorMsg(status, text) != 0 || !text[0])
        return "status " + std::to_string(status);
    return text;
}

// An OLE DATE (days since 30 December 1899, UTC) as calendar text.
std::string DateText(double date)
{
    const double seconds = (date - 25569.0) * 86400.0; // 25569: 1970-01-01
    const time_t whole = time_t(seconds);
    const int ms = int((seconds - double(whole)) * 1000.0 + 0.5) % 1000;
    tm utc{};
    gmtime_r(&whole, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d UTC", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return text;
}

void OnValue(HSHandle, DWORD status, void *buffer, DWORD size, double date, void *userData)
{
    const auto *item = static_cast<const Item *>(userData);
    std::string values;
    for (DWORD i = 0; status == 0 && i < item->count; ++i) {
        char v[32];
        if (item->vt == VT_R4 && (i + 1) * 4 <= size)
            std::snprintf(v, sizeof v, "%s%.3f", i ? " " : "", static_cast<const float *>(buffer)[i]);
        else if ((i + 1) * 2 <= size)
            std::snprintf(v, sizeof v, "%s0x%04X", i ? " " : "", static_cast<const WORD *>(buffer)[i]);
        else
            continue;
        values += v;
    }
    std::lock_guard lock(g_printLock);
    std::printf("%-10s %-28s %-30s %s\n", item->name.c_str(), DateText(date).c_str(), values.c_str(),
                StatusText(status).c_str());
    std::fflush(stdout);
}

std::string DefaultLibrary()
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../lib/libvarnex.so";
}

} // namespace

int main(int argc, char **argv)
{
    std::string port = "COM1";
    std::string library = DefaultLibrary();
    std::string ethernetHost;
    int seconds = 0; // 0: until Ctrl+C
    DWORD rate = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--port")
            port = argv[i + 1];
        else if (opt == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (opt == "--rate")
            rate = DWORD(std::atoi(argv[i + 1]));
        else if (opt == "--library")
            library = argv[i + 1];
        else if (opt == "--ethernet")
            ethernetHost = argv[i + 1];
    }
    if (!g_server.Load(library))
        return 1;
    std::signal(SIGINT, [](int) { g_stop = true; });
    std::signal(SIGTERM, [](int) { g_stop = true; });

    auto check = [](const char *what, DWORD status) {
        if (status != 0)
            std::fprintf(stderr, "%s: %s\n", what, StatusText(status).c_str());
        return status == 0;
    };
    if (!check("InitializeHSIOServer", g_server.InitializeHSIOServer(nullptr)))
        return 1;

    int rc = 1;
    std::vector<Item> items;
    HSHandle completion = 0;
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
            modules.push_back({"EthAnalog", 1, "VX-3108", 0x0181, true});
        }
        std::vector<HSHandle> devices;
        bool ok = true;
        for (const auto &m : modules) {
            Record dev;
            DeviceRecord(dev, m.address, m.type, m.typeId, m.ethernet ? "Ethernet" : "Serial");
            HSHandle h = 0;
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
        std::vector<Point> points = {{"AI 0-3", 1, 2, VT_R4, 0, 4, "000F"},
                                     {"DO 0-15", 2, 1, VT_UI2, 2, 1, "FFFF"},
                                     {"DI 0-3", 3, 0, VT_UI2, 0, 1, "000F"}};
        if (ethernet)
            points.push_back({"Eth AI 0-1", 4, 2, VT_R4, 0, 2, "0003"});
        items.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const Point &p = points[i];
            Record rec;
            ItemRecord(rec, p.type, p.vt, p.access, long(p.count), p.mask, modules[p.device].name, -10, 10);
            Item &item = items[i];
            item.name = p.name;
            item.vt = p.vt;
            item.count = p.count;
            item.buffer.assign(p.count * (p.vt == VT_R4 ? 4 : 2), 0);
            ok = ok && check(p.name, g_server.AddIOPoint(devices[p.device], p.name, rec.Array(), &item.handle, 1,
                                                         nullptr));
        }
        if (!ok)
            break;
        // Set a pattern on the outputs once; monitoring shows it coming back.
        const WORD pattern = 0xA5A5;
        check("Write DO 0-15", g_server.Write(items[1].handle, &pattern, sizeof pattern));

        if (!check("CreateAsynchCBCompletion", g_server.CreateAsynchCBCompletion(OnValue, &completion)))
            break;
        for (auto &item : items)
            ok = ok && check(item.name.c_str(),
                             g_server.Advise(item.handle, rate, FALSE, item.buffer.data(), DWORD(item.buffer.size()),
                                             completion, &item, &item.task));
        if (!ok)
            break;
        std::printf("Monitoring %zu items every %u ms on %s%s%s; Ctrl+C ends.\n", items.size(), rate, port.c_str(),
                    ethernet ? " and " : "", ethernetHost.c_str());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!g_stop && (seconds == 0 || std::chrono::steady_clock::now() < end))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rc = 0;
    } while (false);

    // Stop every advise, let its last delivery through, then clear it.
    for (auto &item : items) {
        if (!item.task)
            continue;
        g_server.Stop(item.task);
        g_server.Wait(item.task, 5000);
        g_server.Clear(item.task);
    }
    if (completion)
        g_server.ReleaseCompletion(completion);
    g_server.TerminateHSIOServer();
    return rc;
}
