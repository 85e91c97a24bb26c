// A stand-in host of the proxy: runs a scenario read from standard input,
// one command a line, and journals every call it makes through the stand-in
// database library. Built twice: vxdbhost (the dataflow host, database
// mode, no function table) and vxglhost (the graphical host, polling mode,
// with the function table; occurrences wake a host thread that fetches the
// values and the last error).
//
//   mode <hex>                       mode word KSEStat answers
//   launch <path> | nolaunch         the registry's "Launch"
//   fake | latency <ms> | value <address> <hex bytes> | failure <address> <status> <data status>
//   written <address>                the bytes last written to the address
//                                    the test server library's fake product
//   start <id> <name> <config> [ref,comm\device,item,type,access,report ...] [comm-rows=<n>] [item-rows=<n>]
//   write <id> <ref>=<value>[t] ... [texts=<text>]   (t: a text-flagged tag)
//   repeat <id> <n> <ref> <value>    one write call with n tags
//   transfer | error | poll on|off | resizefail <n>
//   shutdown <id> | shutdown all
//   await <count> <text>             until count journal lines hold text
//   thread <command>                 run on the second host thread; join waits for it
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <platform/registry.h>
#include <proxy/vxproxy.h>

#include "journal_text.h"
#include "ksrtdatabase.h"

namespace {

// Reads commands from standard input and turns them into calls on the proxy, journaling the
// results so that a scenario can be checked by its output. Run dispatches a line; Start, Write and
// Shutdown pack its words into host handles, make one proxy call and free the handles again. In
// the polling build GLRTTable offers the proxy Resize and Fire, and Fire hands the fetching to a
// poller thread. A second thread runs the commands given with thread, so that calls can overlap.
constexpr HostOccurrence kValueOccurrence = 1;
constexpr HostOccurrence kErrorOccurrence = 2;


void Journal(const std::string &line) { KSETestJournal(line.c_str()); }

// A host handle: a master pointer to a malloc'ed block.
template <class T> T **NewHandle(size_t bytes)
{
    // The block has at least 8 bytes and starts zeroed, which later code relies on: name table
    // rows are copied without a terminator and get it from the zeros.
    auto **h = static_cast<T **>(std::malloc(sizeof(T *)));
    *h = static_cast<T *>(std::calloc(1, bytes < 8 ? 8 : bytes));
    return h;
}
template <class T> void FreeHandle(T **h)
{
    // Follows the master pointer at this moment, since a resize may have moved the block after the
    // handle was made.
    std::free(*h);
    std::free(h);
}

template <class E> HostArrayHandle NewArray(const std::vector<E> &elements)
{
    // Elements start right after the 4-byte count, so three doubles take 4 + 24 = 28 bytes and may
    // sit off their natural alignment; this is why they are copied with memcpy and not assigned.
    HostArrayHandle h = NewHandle<HostArray>(4 + elements.size() * sizeof(E));
    (*h)->count = int32_t(elements.size());
    if (!elements.empty())
        std::memcpy(reinterpret_cast<uint8_t *>(*h) + 4, elements.data(), elements.size() * sizeof(E));
    return h;
}
template <class E> E Element(HostArrayHandle h, int32_t i)
{
    E e;
    std::memcpy(&e, reinterpret_cast<uint8_t *>(*h) + 4 + size_t(i) * sizeof(E), sizeof e);
    return e;
}

HostNameTableHandle NewNameTable(const std::vector<std::string> &rows)
{
    // One column more than the longest name, so each row ends in a zero. Names of 8 and 6
    // characters give 9 columns, a block of 8 + 2 * 9 = 26 bytes and a second row at offset 17.
    size_t columns = 1;
    for (const auto &r : rows)
        columns = std::max(columns, r.size() + 1);
    HostNameTableHandle h = NewHandle<HostNameTable>(8 + rows.size() * columns);
    (*h)->rows = int32_t(rows.size());
    (*h)->columns = int32_t(columns);
    for (size_t i = 0; i < rows.size(); ++i)
        std::memcpy(reinterpret_cast<uint8_t *>(*h) + 8 + i * columns, rows[i].data(), rows[i].size());
    return h;
}

HostStringHandle NewString(const std::string &text)
{
    HostStringHandle h = NewHandle<HostString>(4 + text.size());
    (*h)->length = int32_t(text.size());
    std::memcpy(reinterpret_cast<char *>(*h) + 4, text.data(), text.size());
    return h;
}
std::string Text(HostStringHandle h) { return std::string(reinterpret_cast<char *>(*h) + 4, size_t((*h)->length)); }

std::vector<std::string> Split(const std::string &s, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    // Empty fields in the middle are kept, but one after the last separator is lost: a,,b gives
    // three parts and a,b, gives two.
    for (std::string part; std::getline(in, part, by);)
        parts.push_back(part);
    return parts;
}

std::string g_launch;
void *g_server = nullptr;
std::atomic<int> g_resizeFailures{0};

template <class F> F Fake(const char *name)
{
    // A scenario must give launch and fake before the commands that come through here; with no
    // server loaded, or no such symbol, the run ends with exit code 3.
    auto f = g_server ? reinterpret_cast<F>(dlsym(g_server, name)) : nullptr;
    if (!f) {
        std::fprintf(stderr, "no %s in %s\n", name, g_launch.c_str());
        std::exit(3);
    }
    return f;
}

void SetLaunch(const char *path)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    if (path)
        RegSetValueExA(key, "Launch", 0, REG_SZ, reinterpret_cast<const BYTE *>(path), DWORD(std::strlen(path) + 1));
    else
        RegDeleteValueA(key, "Launch");
    RegCloseKey(key);
}

void Transfer()
{
    // The arrays go in with count 0 and it is for the proxy to grow them, so the count is read
    // only after the call, and not at all when the result is nonzero.
    HostArrayHandle refs = NewArray<int32_t>({}), values = NewArray<double>({}), times = NewArray<double>({}),
                    codes = NewArray<int32_t>({});
    const int32_t result = TransferToGL(refs, values, times, codes);
    Journal(Printf("TransferToGL result=%d count=%d", result, result ? 0 : (*refs)->count));
    for (int32_t i = 0; !result && i < (*refs)->count; ++i)
        Journal(Printf("queued ref=%d value=%.17g time=%.0f code=%d", Element<int32_t>(refs, i),
                       Element<double>(values, i), Element<double>(times, i), Element<int32_t>(codes, i)));
    for (HostArrayHandle h : {refs, values, times, codes})
        FreeHandle(h);
}

void LastError()
{
    HostStringHandle server = NewString(""), message = NewString("");
    double time = 0;
    int32_t code = 0;
    uint8_t flag = 0;
    const int32_t result = SrvErrToGL(server, message, &time, &code, &flag);
    Journal(Printf("SrvErrToGL result=%d server=%s code=0x%08X flag=%u time=%.0f message=%s", result,
                   Text(server).c_str(), uint32_t(code), unsigned(flag), time, Text(message).c_str()));
    FreeHandle(server);
    FreeHandle(message);
}

// Runs queued work on a thread of its own.
class HostThread {
public:
    template <class F> void Post(F f)
    {
        std::lock_guard lock(m_lock);
        m_work.emplace_back(std::move(f));
        m_changed.notify_all();
    }
    void Join()
    {
        // Both conditions are needed: Run takes work off the queue before running it, so an empty
        // queue alone doesn't mean finished. Work running on this same thread must not call Join,
        // since its own busy flag would never clear.
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_work.empty() && !m_busy; });
    }
    void Stop()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_work.empty(); });
            if (m_work.empty())
                return;
            auto f = std::move(m_work.front());
            m_work.pop_front();
            m_busy = true;
            // The lock is let go while the work runs, so that others can Post meanwhile; m_busy
            // was set before that, so Join sees no gap between queued and running.
            lock.unlock();
            f();
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_stop = false;
    // Declared last because members are built in order, and the thread uses the lock, queue and
    // flags as soon as it starts.
    std::thread m_thread{[this] { Run(); }};
};

HostThread *g_poller = nullptr;
// While this is off, Fire still journals the occurrence but posts no fetch, which leaves fetching
// to the transfer and error commands.
std::atomic<bool> g_polling{true};

void Run(const std::string &line);

} // namespace

#ifdef VX_POLLING_HOST
namespace {
int32_t Resize(void **handle, int32_t size)
{
    // Each failing call uses up one, so resizefail 2 makes the next two resizes fail with the
    // handle left as it was.
    if (g_resizeFailures.load() > 0) {
        --g_resizeFailures;
        Journal(Printf("resize size=%d failed", size));
        return 2;
    }
    // The contents are kept, and the master pointer changes only on success, since a failed
    // realloc leaves the old block valid.
    void *block = std::realloc(*handle, size_t(size < 8 ? 8 : size));
    if (!block)
        return 2;
    *handle = block;
    return 0;
}

int32_t Fire(HostOccurrence occurrence)
{
    // Journaled before the work is posted, so the fire line comes ahead of the lines of the fetch
    // it causes.
    Journal(Printf("fire occurrence=%u", occurrence));
    // Never call back into the proxy from inside the fire call.
    if (g_polling.load() && g_poller)
        g_poller->Post([occurrence] { occurrence == kErrorOccurrence ? LastError() : Transfer(); });
    return 0;
}

// Its constructor fills the table during static initialisation, so the entries are in place before
// main reads the first command.
struct TableFiller {
    TableFiller();
};
} // namespace

extern "C" {
__attribute__((visibility("default"))) void *GLRTTable[HOST_TABLE_ENTRIES] = {};
}
TableFiller::TableFiller()
{
    GLRTTable[HOST_TABLE_RESIZE] = reinterpret_cast<void *>(&Resize);
    GLRTTable[HOST_TABLE_FIRE] = reinterpret_cast<void *>(&Fire);
}
namespace {
TableFiller g_filler;
}
#endif

namespace {

HostThread *g_second = nullptr;

void Start(std::istringstream &in)
{
    int32_t id = 0;
    std::string name, config;
    in >> id >> name >> config;
    std::vector<std::string> comms, items;
    std::vector<uint16_t> types, access;
    std::vector<int32_t> report, refs;
    // Unset is -1 for the comm rows, where 0 is a real request for an empty table, but 0 for the
    // item rows.
    long commRows = -1, itemRows = 0;
    for (std::string tag; in >> tag;) {
        if (tag.rfind("comm-rows=", 0) == 0) {
            commRows = std::stol(tag.substr(10));
            continue;
        }
        if (tag.rfind("item-rows=", 0) == 0) {
            itemRows = std::stol(tag.substr(10));
            continue;
        }
        // A tag such as 7,COM1\dev,AI003.00,1,1,0 gives six fields, one for each of the parallel
        // lists filled below.
        auto f = Split(tag, ',');
        if (f.size() != 6) {
            std::fprintf(stderr, "bad tag %s\n", tag.c_str());
            std::exit(3);
        }
        refs.push_back(std::stoi(f[0]));
        comms.push_back(f[1]);
        items.push_back(f[2]);
        types.push_back(uint16_t(std::stoi(f[3])));
        access.push_back(uint16_t(std::stoi(f[4])));
        report.push_back(std::stoi(f[5]));
    }
    // Cuts the comm table short or pads it with empty names, so that its row count can differ from
    // the number of tags.
    if (commRows >= 0)
        comms.resize(size_t(commRows));
    HostNameTableHandle c = NewNameTable(comms), i = NewNameTable(items);
    if (itemRows)
        (*i)->rows = int32_t(itemRows); // a table that lies about its size
    HostArrayHandle t = NewArray(types), a = NewArray(access), r = NewArray(report), g = NewArray(refs);
    const uint8_t ok = ProxyInitServer(name.c_str(), id, config.c_str(), c, i, t, a, nullptr, nullptr, r, g,
                                       kValueOccurrence, kErrorOccurrence);
    Journal(Printf("ProxyInitServer id=%d result=%u", id, unsigned(ok)));
    // All handles are freed as soon as the call has returned, so what the proxy needs later it
    // must take over during the call.
    FreeHandle(c);
    FreeHandle(i);
    for (HostArrayHandle h : {t, a, r, g})
        FreeHandle(h);
}

void Write(std::istringstream &in, bool repeat)
{
    int32_t id = 0;
    in >> id;
    std::vector<int32_t> refs;
    std::vector<double> values;
    std::vector<uint8_t> flags;
    std::string texts;
    if (repeat) {
        int n = 0, ref = 0;
        double value = 0;
        in >> n >> ref >> value;
        refs.assign(size_t(n), ref);
        values.assign(size_t(n), value);
        flags.assign(size_t(n), 0);
    }
    for (std::string w; !repeat && in >> w;) {
        if (w.rfind("texts=", 0) == 0) {
            texts = w.substr(6);
            continue;
        }
        const size_t eq = w.find('=');
        std::string v = w.substr(eq + 1);
        // 5=12t gives ref 5, value 12 and flag 1; without the t the flag is 0.
        const bool text = !v.empty() && v.back() == 't';
        if (text)
            v.pop_back();
        refs.push_back(std::stoi(w.substr(0, eq)));
        values.push_back(std::strtod(v.c_str(), nullptr));
        flags.push_back(text ? 1 : 0);
    }
    HostArrayHandle r = NewArray(refs), v = NewArray(values), f = NewArray(flags);
    HostStringHandle s = NewString(texts);
    const int32_t result = WriteToDevice(id, r, v, f, s);
    Journal(Printf("WriteToDevice id=%d result=%d", id, result));
    for (HostArrayHandle h : {r, v, f})
        FreeHandle(h);
    FreeHandle(s);
}

void Shutdown(const std::string &which)
{
    const bool all = which == "all";
    HostStringHandle name = NewString("");
    // Starts at -1 so that the journal shows when the proxy leaves it unset.
    int32_t remaining = -1;
    const uint8_t ok = ShutdownServer(all ? 0 : std::stoi(which), name, all ? 1 : 0, &remaining);
    Journal(Printf("ShutdownServer result=%u remaining=%d name=%s", unsigned(ok), remaining, Text(name).c_str()));
    FreeHandle(name);
}

void Run(const std::string &line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command.empty() || command[0] == '#') {
    } else if (command == "mode") {
        std::string hex;
        in >> hex;
        KSETestSetMode(uint16_t(std::stoul(hex, nullptr, 16)));
    } else if (command == "launch") {
        in >> g_launch;
        SetLaunch(g_launch.c_str());
    } else if (command == "nolaunch") {
        SetLaunch(nullptr);
    } else if (command == "fake") {
        // Loaded before the proxy loads it, so both share one instance.
        g_server = dlopen(g_launch.c_str(), RTLD_NOW | RTLD_LOCAL);
        Fake<void (*)()>("VxTestInstallFakeProduct")();
    } else if (command == "latency") {
        DWORD ms = 0;
        in >> ms;
        Fake<void (*)(DWORD)>("VxTestFakeSetLatency")(ms);
    } else if (command == "value") {
        std::string address, hex;
        in >> address >> hex;
        std::vector<uint8_t> bytes;
        // Two digits make one byte, 0a1b giving 0x0a and 0x1b; an odd last digit is dropped.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        Fake<void (*)(const char *, const void *, DWORD)>("VxTestFakeSetValue")(address.c_str(), bytes.data(),
                                                                                 DWORD(bytes.size()));
    } else if (command == "failure") {
        std::string address;
        DWORD status = 0, data = 0;
        in >> address >> status >> data;
        Fake<void (*)(const char *, DWORD, DWORD)>("VxTestFakeSetFailure")(address.c_str(), status, data);
    } else if (command == "written") {
        std::string address;
        in >> address;
        uint8_t bytes[64] = {};
        const DWORD n = Fake<DWORD (*)(const char *, void *, DWORD)>("VxTestFakeGetWritten")(address.c_str(), bytes,
                                                                                             sizeof bytes);
        std::string hex;
        for (DWORD i = 0; i < n && i < sizeof bytes; ++i)
            hex += Printf("%02x", bytes[i]);
        Journal("written " + address + " " + hex);
    } else if (command == "start") {
        Start(in);
    } else if (command == "write" || command == "repeat") {
        Write(in, command == "repeat");
    } else if (command == "transfer") {
        Transfer();
    } else if (command == "error") {
        LastError();
    } else if (command == "poll") {
        std::string on;
        in >> on;
        g_polling.store(on == "on");
    } else if (command == "resizefail") {
        int n = 0;
        in >> n;
        g_resizeFailures.store(n);
    } else if (command == "shutdown") {
        std::string which;
        in >> which;
        Shutdown(which);
    } else if (command == "await") {
        int count = 0;
        in >> count;
        std::string text;
        std::getline(in >> std::ws, text);
        // Lines from the start of the run count too, so waiting for a second match needs count 2.
        // After 20 seconds the timeout is journaled and the scenario goes on.
        Journal(KSETestAwait(text.c_str(), count, 20000) ? "awaited" : "await timed out: " + text);
    } else if (command == "thread") {
        std::string rest;
        std::getline(in >> std::ws, rest);
        // The command is copied into the closure, since rest may be gone by the time the other
        // thread runs it.
        g_second->Post([rest] { Run(rest); });
    } else if (command == "join") {
        g_second->Join();
    } else {
        std::fprintf(stderr, "unknown command %s\n", command.c_str());
        std::exit(3);
    }
}

} // namespace

int main()
{
#ifdef VX_POLLING_HOST
    KSETestSetMode(0);
#else
    KSETestSetMode(KSE_MODE_DATABASE);
#endif
    HostThread poller, second;
    g_poller = &poller;
    g_second = &second;
    for (std::string line; std::getline(std::cin, line);)
        Run(line);
    // The second thread is waited for first, as its commands can fire occurrences that add work
    // for the poller.
    second.Join();
    poller.Join();
    // The server's threads may still run when a scenario leaves an instance
    // running: end without static destructors.
    std::fflush(stdout);
    // _exit need not flush the streams, so both are flushed by hand. It also skips the destructors
    // of the two HostThreads, whose threads are still joinable and would end the program through
    // std::terminate.
    std::fflush(stderr);
    _exit(0);
}
