// Sessions, subscriptions, writes and link faults against the simulated
// Ethernet network module on loopback addresses.
#include "ethernet_sim.h"
#include "../../support/scratch_dir.h"

#include <sirel/osrealt.h>
#include <sirel/ossock.h>
#include <sirel/sirelwire.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vxethsim::EthernetModuleSim;
using vxethsim::WriteFault;

// The registry of this test process lives in a fresh folder, chosen before
// any thread starts.
class RegistryFolder {
public:
    // The folder member is constructed before this body runs, so its path is ready to use. The
    // final 1 replaces a value inherited from the environment, which keeps the tests away from any
    // other registry folder.
    RegistryFolder() { ::setenv("VARNEX_REGISTRY_DIR", m_dir.Folder().c_str(), 1); }

private:
    ScratchDir m_dir{"sirel"};
};
// Being a namespace-scope object, it is constructed at program start, ahead of the tests and of
// the threads they cause to run.
const RegistryFolder g_registry;

// One flat record serves all three notifications, and fields that do not belong to the kind keep
// their defaults. Data fills flags, value, status and time; Status fills code and result; Confirm
// carries nothing but the cookie.
struct Event {
    enum Kind { Data, Confirm, Status } kind = Data;
    void *cookie = nullptr;
    DWORD flags = 0;
    OsdValue value;
    DWORD status = 0;
    uint64_t time = 0;
    LONG code = 0;
    HRESULT result = S_OK;
};

// Cookies are small numbers carried in a pointer that is not dereferenced. Tests count from 1,
// because 0 means "all cookies" in Events and WaitFor.
void *Cookie(int n) { return reinterpret_cast<void *>(static_cast<uintptr_t>(n)); }
int CookieNumber(void *cookie) { return static_cast<int>(reinterpret_cast<uintptr_t>(cookie)); }

// Records every notification. onEvent, when set before the first
// subscription, runs inside the notification on the library's thread.
class Receiver final : public ISirelRealTimeReceiver {
public:
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISirelRealTimeReceiver)) {
            // The caller receives a reference of its own, so the count goes up before the pointer
            // is handed out. On failure the out pointer is cleared instead.
            AddRef();
            *out = static_cast<ISirelRealTimeReceiver *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing, since receivers are plain members or locals of the tests. The
    // count exists so that a test can see whether the library returned every reference it took.
    ULONG Release() override { return --m_refs; }

    HRESULT OnData(void *cookie, DWORD flags, const OsdValue &value, DWORD statusBits, DWORD timeLow,
                   DWORD timeHigh) override
    {
        Event e;
        e.kind = Event::Data;
        e.cookie = cookie;
        e.flags = flags;
        // The value arrives by reference, so the event keeps a copy that stays valid after the
        // notification returns.
        e.value = value;
        e.status = statusBits;
        // The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is
        // undefined. High 1 and low 2 give 4294967298.
        e.time = (static_cast<uint64_t>(timeHigh) << 32) | timeLow;
        Push(std::move(e));
        return S_OK;
    }
    HRESULT OnConfirm(void *cookie, DWORD) override
    {
        Event e;
        e.kind = Event::Confirm;
        e.cookie = cookie;
        Push(std::move(e));
        return S_OK;
    }
    HRESULT OnStatus(void *cookie, LONG code, HRESULT result, DWORD) override
    {
        Event e;
        e.kind = Event::Status;
        e.cookie = cookie;
        e.code = code;
        e.result = result;
        Push(std::move(e));
        return S_OK;
    }

    std::vector<Event> Events(int cookie = 0) const
    {
        // The result is a copy made under the lock, so a test can walk through it while the
        // library's thread keeps adding events.
        std::lock_guard lock(m_mutex);
        std::vector<Event> out;
        for (const auto &e : m_events)
            if (cookie == 0 || e.cookie == Cookie(cookie))
                out.push_back(e);
        return out;
    }
    // Waits until pred holds for the events of cookie (all with 0).
    bool WaitFor(int cookie, const std::function<bool(const std::vector<Event> &)> &pred,
                 std::chrono::milliseconds timeout = 5s) const
    {
        // The deadline is fixed once, so wake-ups caused by events of other cookies do not prolong
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The lock is dropped while pred runs because Events takes the same mutex, which is
            // not recursive; calling it with the lock held would deadlock.
            lock.unlock();
            const bool done = pred(Events(cookie));
            lock.lock();
            if (done)
                return true;
            if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                lock.unlock();
                // A last look after the deadline, so an event recorded just as the time ran out
                // still counts.
                return pred(Events(cookie));
            }
        }
    }
    bool WaitForData(int cookie, const OsdValue &value, std::chrono::milliseconds timeout = 5s) const
    {
        // The whole recorded history is searched, so a value delivered earlier satisfies the wait
        // at once. To prove a new delivery, wait for a value the cookie has not had before. Events
        // without SIREL_DATA_VALUE are passed over, whatever their value field holds.
        return WaitFor(
            cookie,
            [&](const auto &ev) {
                for (const auto &e : ev)
                    if (e.kind == Event::Data && (e.flags & SIREL_DATA_VALUE) && e.value == value)
                        return true;
                return false;
            },
            timeout);
    }
    bool WaitForStatus(int cookie, LONG code, HRESULT result, std::chrono::milliseconds timeout = 5s) const
    {
        // Code and result must match in the same event. As with data, an event from before the
        // call is enough.
        return WaitFor(
            cookie,
            [&](const auto &ev) {
                for (const auto &e : ev)
                    if (e.kind == Event::Status && e.code == code && e.result == result)
                        return true;
                return false;
            },
            timeout);
    }
    // Counts what has been recorded so far, without waiting. A test that expects nothing more to
    // come has to let some time pass first.
    size_t Count(int cookie, Event::Kind kind) const
    {
        size_t n = 0;
        for (const auto &e : Events(cookie))
            n += e.kind == kind;
        return n;
    }
    ULONG Refs() const { return m_refs; }

    std::function<void(const Event &)> onEvent;

private:
    void Push(Event e)
    {
        // The hook runs before the event is recorded and outside the mutex, so it may sleep or
        // release items without blocking readers. By the time a waiter can see the event, the hook
        // has finished with it.
        if (onEvent)
            onEvent(e);
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(e));
        }
        m_cv.notify_all();
    }

    // Starts at 1 for the test that owns the receiver, so a count of 1 at the end means that no
    // one else still holds it.
    std::atomic<ULONG> m_refs{1};
    // Mutable because the const readers have to lock it too.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Event> m_events;
};

// Each char becomes one UTF-16 unit, which is right for the ASCII names used here and not a
// general text conversion.
std::u16string W(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Two discrete inputs (points 0, 1), two discrete outputs (2, 3), two analog
// inputs with attributes and a command register (4, 5), two count outputs
// (6, 7). Its item names begin with "1MX" at position 1.
vxethsim::ModuleDesc TestModule()
{
    vxethsim::ModuleDesc m;
    m.typeId = 0x01C8;
    m.name = "VX-MX-8";
    // Points are numbered on from channel to channel in the order of these calls, two for each.
    // Inserting or reordering a channel would shift the item names that the tests spell out, such
    // as 04 and 06.
    m.AddChannel({0x21, 0, 1, 2, 0, {{0, "Input filter", 1}}, {}});
    m.AddChannel({0x31, 1, 1, 2, 0, {}, {}});
    m.AddChannel({0x11, 2, 2, 16, 3, {{0, "Filter", 0}, {1, "Averaging", 4}}, {{0, "Zero Cal", 0}}});
    m.AddChannel({0x61, 5, 2, 32, 1, {}, {}});
    return m;
}

// Name("h", "p") gives \\h\p, the form in which Subscribe expects a host and the path on it.
std::string Name(const std::string &host, const std::string &path) { return "\\\\" + host + "\\" + path; }

SirelPtr<ISirelItem> SubscribeOn(ISirelRealTime *rt, const std::string &name, int cookie,
                                 const SirelSubscribeOptions *options = nullptr)
{
    SirelPtr<ISirelItem> item;
    const std::u16string wide = W(name);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. If
    // the subscription fails, the test goes on with whatever item was filled in, possibly none.
    EXPECT_EQ(rt->Subscribe(wide.c_str(), Cookie(cookie), options, item.put()), S_OK) << name;
    return item;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the module has to listen before its port number can be registered,
        // the port has to be registered before a subscription connects, and NewSirelSession
        // returns SIREL_E_NOTSTARTED unless SirelStartup came first.
        sim.PlaceModule(1, TestModule());
        ASSERT_TRUE(sim.Start("127.0.0.1"));
        ASSERT_TRUE(vxethsim::RegisterSirelPort("127.0.0.1", sim.Port()));
        ASSERT_EQ(SirelStartup(), S_OK);
        ASSERT_EQ(NewSirelSession(session.put()), S_OK);
        ASSERT_EQ(NewSirelRealTime(session.get(), &receiver, rt.put()), S_OK);
        ASSERT_EQ(rt->QueryInterface(IID_ISirelRealTime2, rt2.put_void()), S_OK);
    }
    void TearDown() override
    {
        // Everything is let go in the reverse order of its making: items, both pointers to the
        // real-time object, the session, then the library. The receiver's count is checked after
        // that, and the module stops last so that the releases do not run into a lost link.
        items.clear();
        rt2.reset();
        rt.reset();
        session.reset();
        SirelCleanup();
        EXPECT_EQ(receiver.Refs(), 1u); // the real-time object gave its reference back
        sim.Stop();
    }

    // Subscribes to path on 127.0.0.1 and waits for the first value.
    ISirelItem *Subscribed(const std::string &path, int cookie)
    {
        items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", path), cookie));
        EXPECT_TRUE(receiver.WaitFor(cookie, [](const auto &ev) {
            for (const auto &e : ev)
                if (e.kind == Event::Data)
                    return true;
            return false;
        })) << path;
        // The pointer is borrowed: items keeps the reference. It stays valid when the vector
        // grows, because that moves the smart pointers and not the objects behind them, but it
        // ends with items.clear().
        return items.back().get();
    }

    Receiver receiver; // outlives everything that holds it
    EthernetModuleSim sim;
    SirelPtr<ISirelSession> session;
    SirelPtr<ISirelRealTime> rt;
    SirelPtr<ISirelRealTime2> rt2;
    std::vector<SirelPtr<ISirelItem>> items;
};

TEST_F(SessionTest, SubscriptionIsConfirmedThenDeliversValueStatusAndTime)
{
    // Value and status are set before the subscription, so the first delivery has known contents
    // to be compared with.
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\04", OsdValue(2.5)));
    ASSERT_TRUE(sim.SetStatusBits("VX\\1MX\\04", 0x0C000020));
    EXPECT_EQ(sim.ConnectionCount(), 0u); // nothing connects before a subscription

    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\04"), 1));
    // Two events are awaited, the confirmation and the first data, since both are indexed below.
    ASSERT_TRUE(receiver.WaitFor(1, [](const auto &ev) { return ev.size() >= 2; }));
    const auto ev = receiver.Events(1);
    ASSERT_EQ(ev[0].kind, Event::Confirm);
    ASSERT_EQ(ev[1].kind, Event::Data);
    EXPECT_EQ(ev[1].flags, SIREL_DATA_VALUE | SIREL_DATA_STATUS | SIREL_DATA_TIME);
    EXPECT_EQ(ev[1].value, OsdValue(2.5));
    EXPECT_EQ(ev[1].value.Type(), OSD_DOUBLE);
    EXPECT_EQ(ev[1].status, 0x0C000020u);
    // Comparing the full 64 bits also shows that the two halves of the time reach OnData in the
    // right order.
    EXPECT_EQ(ev[1].time, *sim.Time("VX\\1MX\\04"));
    EXPECT_NE(ev[1].time, 0u);

    // Further items of the host share its connection: a real-time data point
    // and a text item of the network module.
    sim.SetDataPoint("Flow", OsdValue(3.25));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "GL\\Flow"), 2));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\Control\\Version"), 3));
    EXPECT_TRUE(receiver.WaitForData(2, OsdValue(3.25)));
    EXPECT_TRUE(receiver.WaitForData(3, OsdValue::Ansi("1.00")));
    EXPECT_EQ(sim.ConnectionCount(), 1u);

    // Every change follows.
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\04", OsdValue(-1.0)));
    EXPECT_TRUE(receiver.WaitForData(1, OsdValue(-1.0)));
    // The later changes brought data without a second confirmation.
    EXPECT_EQ(receiver.Count(1, Event::Confirm), 1u);
}

TEST_F(SessionTest, WritesInAGroupAreAppliedAtEitherCloserAndEchoed)
{
    // None writes outside a group, where Write itself sends; the other two choose which call
    // closes the group.
    enum class Close { None, End, Alternate };
    struct Case {
        const char *path;
        OsdValue written;
        Close close;
        OsdValue echoed; // as the module keeps it
    } cases[] = {
        {"VX\\1MX\\02", OsdValue(1.0), Close::End, OsdValue(true)},
        {"VX\\1MX\\06", OsdValue(12.0), Close::Alternate, OsdValue(int64_t{12})},
        {"VX\\1MX\\ConfigurationTable", OsdValue::Ansi("0001000300FF0300040101"), Close::End,
         OsdValue::Ansi("0001000300FF0300040101")},
        {"VX\\1MX\\05\\Attributes\\Averaging", OsdValue(8.0), Close::Alternate, OsdValue(int64_t{8})},
        {"VX\\Control\\WatchdogTimeout", OsdValue(2500.0), Close::Alternate, OsdValue(int64_t{2500})},
        {"VX\\1MX\\03", OsdValue(true), Close::None, OsdValue(true)},
    };
    int cookie = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ++cookie;
        ISirelItem *item = Subscribed(c.path, cookie);
        const OsdValue before = *sim.Value(c.path);
        if (c.close != Close::None) {
            ASSERT_EQ(rt->BeginWrite(), S_OK);
            ASSERT_EQ(item->Write(c.written), S_OK);
            EXPECT_EQ(*sim.Value(c.path), before); // kept until the group closes
            // Both closers act on the same object, as rt2 came from rt by QueryInterface, so a
            // group begun through one interface can be closed through the other.
            ASSERT_EQ(c.close == Close::End ? rt->EndWrite() : rt2->EndWriteAlternate(), S_OK);
        } else {
            ASSERT_EQ(item->Write(c.written), S_OK);
        }
        // The module has it once the closer (or the write) returns.
        EXPECT_EQ(*sim.Value(c.path), c.echoed);
        // Equality is numeric, so true equals 1.0 and 12 equals 12.0. The type is compared
        // separately to show that the module turned the written double into its own kind of value.
        EXPECT_EQ(sim.Value(c.path)->Type(), c.echoed.Type());
        EXPECT_TRUE(receiver.WaitForData(cookie, c.echoed));
        ASSERT_FALSE(sim.Writes().empty());
        EXPECT_EQ(sim.Writes().back().value, c.echoed);
    }

    // Groups nest: only the outermost closer sends; two writes go together.
    ISirelItem *a = items[0].get();
    ISirelItem *b = items.back().get();
    ASSERT_EQ(rt->BeginWrite(), S_OK);
    ASSERT_EQ(rt->BeginWrite(), S_OK);
    ASSERT_EQ(a->Write(OsdValue(false)), S_OK);
    ASSERT_EQ(b->Write(OsdValue(false)), S_OK);
    // This closes the inner group only: the depth goes from 2 to 1, and point 02 is still true.
    // The next closer brings it to 0 and both writes go out, which also shows that the two kinds
    // of closer can be mixed.
    ASSERT_EQ(rt->EndWrite(), S_OK);
    EXPECT_EQ(*sim.Value("VX\\1MX\\02"), OsdValue(true));
    ASSERT_EQ(rt2->EndWriteAlternate(), S_OK);
    EXPECT_EQ(*sim.Value("VX\\1MX\\02"), OsdValue(false));
    EXPECT_EQ(*sim.Value("VX\\1MX\\03"), OsdValue(false));
    EXPECT_EQ(rt->EndWrite(), S_FALSE); // no group open
}

TEST_F(SessionTest, FailedWritesSayWhy)
{
    // Each of the four items has had its first value when this returns, so the data counts at the
    // end start from 1.
    ISirelItem *output = Subscribed("VX\\1MX\\03", 1);
    ISirelItem *input = Subscribed("VX\\1MX\\00", 2);
    ISirelItem *count = Subscribed("VX\\1MX\\06", 3);
    ISirelItem *text = Subscribed("VX\\Control\\Version", 4);

    struct Case {
        const char *what;
        ISirelItem *item;
        OsdValue value;
        HRESULT result;
    } cases[] = {
        {"input", input, OsdValue(true), SIREL_E_READONLY},
        {"read-only text", text, OsdValue::Ansi("9.99"), SIREL_E_READONLY},
        {"no number", count, OsdValue::Ansi("many"), SIREL_E_BADVALUE},
        {"empty value", count, OsdValue(), E_INVALIDARG},
        {"text too long", count, OsdValue::Ansi(std::string(sirel::wire::kMaxText + 1, '1')), SIREL_E_BADVALUE},
    };
    // Outside a group the reason comes back from Write itself. Text that is no number for a count
    // gives SIREL_E_BADVALUE, but an empty value gives E_INVALIDARG.
    for (const auto &c : cases)
        EXPECT_EQ(c.item->Write(c.value), c.result) << c.what;

    ASSERT_TRUE(sim.SetWriteFault("VX\\1MX\\03", WriteFault::Refuse));
    EXPECT_EQ(output->Write(OsdValue(true)), SIREL_E_WRITEREFUSED);
    // In a group the closer reports it, and the group's other writes still apply.
    ASSERT_EQ(rt->BeginWrite(), S_OK);
    // In a group this write is merely queued, so the refusal cannot show yet and the call
    // succeeds.
    ASSERT_EQ(output->Write(OsdValue(true)), S_OK);
    ASSERT_EQ(count->Write(OsdValue(5.0)), S_OK);
    EXPECT_EQ(rt2->EndWriteAlternate(), SIREL_E_WRITEREFUSED);
    // A refused write does not undo its neighbours: the count has taken 5.0 and keeps it as the
    // integer 5.
    EXPECT_EQ(*sim.Value("VX\\1MX\\06"), OsdValue(int64_t{5}));

    // Without echo the module answers but keeps its value.
    ASSERT_TRUE(sim.SetWriteFault("VX\\1MX\\03", WriteFault::NoEcho));
    EXPECT_EQ(output->Write(OsdValue(true)), S_OK);
    // An event that should not come cannot be waited for, so the test leaves time for a stray one
    // before it counts.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(*sim.Value("VX\\1MX\\03"), OsdValue(false));
    // Cookie 3 is left out because its write of 5 in the group was applied.
    for (int c : {1, 2, 4})
        EXPECT_EQ(receiver.Count(c, Event::Data), 1u) << c; // the first value only
}

TEST_F(SessionTest, UnknownItemsAndMissingFirstData)
{
    // Point 04 exists but is hidden, while 09 is beyond the module's points 00 to 07; both have to
    // be reported alike.
    ASSERT_TRUE(sim.HideItem("VX\\1MX\\04"));
    ASSERT_TRUE(sim.SetNoFirstData("VX\\1MX\\05"));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\09"), 1));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\04"), 2));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\05"), 3));
    // Subscribe itself returned S_OK for these names. That the module does not know them comes
    // later, through OnStatus.
    for (int c : {1, 2})
        EXPECT_TRUE(receiver.WaitForStatus(c, SIREL_STATUS_ITEM_UNKNOWN, SIREL_E_UNKNOWNITEM)) << c;
    ASSERT_TRUE(receiver.WaitFor(3, [](const auto &ev) { return !ev.empty(); }));
    std::this_thread::sleep_for(200ms);
    for (int c : {1, 2}) {
        EXPECT_EQ(receiver.Count(c, Event::Confirm), 0u) << c;
        EXPECT_EQ(receiver.Count(c, Event::Data), 0u) << c;
    }
    // A confirmation without data is a valid state: the subscription is live, and the change below
    // reaches it as its first value.
    EXPECT_EQ(receiver.Count(3, Event::Confirm), 1u);
    EXPECT_EQ(receiver.Count(3, Event::Data), 0u);
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\05", OsdValue(0.5)));
    EXPECT_TRUE(receiver.WaitForData(3, OsdValue(0.5)));
}

TEST_F(SessionTest, ReleaseIsSynchronousUnderLoad)
{
    constexpr int kItems = 6;
    // Indexed by cookie, 1 to 6, hence one slot more than there are items; slot 0 stays unused.
    std::array<std::atomic<bool>, kItems + 1> released{};
    std::atomic<int> late{0};
    std::atomic<int> target{0}; // the cookie whose notification is held up
    std::atomic<int> inside{0}; // set while that notification runs
    Receiver rx;
    // The hook is set before the real-time object is made, so no notification can run while it is
    // being assigned.
    rx.onEvent = [&](const Event &e) {
        const int c = CookieNumber(e.cookie);
        if (released[c])
            ++late; // began after its Release returned
        if (c == target) {
            inside = c;
            // The long pause keeps the chosen notification running while the main thread releases
            // its item. The others pause briefly, so the load keeps flowing.
            std::this_thread::sleep_for(2ms);
        } else {
            std::this_thread::sleep_for(50us);
        }
        // The flag is looked at again after the pause. If Release returned without waiting for
        // this call, the main thread has set the flag by now and the call is counted as late.
        if (released[c])
            ++late; // still running when its Release returned
    };
    SirelPtr<ISirelRealTime> loadRt;
    ASSERT_EQ(NewSirelRealTime(session.get(), &rx, loadRt.put()), S_OK);
    std::vector<std::string> paths;
    std::vector<SirelPtr<ISirelItem>> load;
    for (int i = 0; i < kItems; ++i) {
        paths.push_back(sim.PointName(1, static_cast<unsigned>(i)));
        load.push_back(SubscribeOn(loadRt.get(), Name("127.0.0.1", paths.back()), i + 1));
    }
    // All six items must have their confirmation and first value before the load starts, so that
    // each is live when its turn comes.
    for (int i = 1; i <= kItems; ++i)
        ASSERT_TRUE(rx.WaitFor(i, [](const auto &ev) { return ev.size() >= 2; })) << i;

    std::atomic<bool> stop{false};
    // Between this start and the join there are EXPECTs but no ASSERTs: an ASSERT would leave the
    // function with the thread still joinable, which ends the process.
    std::thread pump([&] {
        for (int64_t v = 0; !stop; ++v) {
            // Every round writes a number not used before, so there is a change to report and
            // notifications keep coming.
            for (const auto &p : paths)
                sim.SetValue(p, OsdValue(v));
            std::this_thread::sleep_for(1ms);
        }
    });
    // Each item is released while one of its notifications is running.
    for (int i = 1; i <= kItems; ++i) {
        target = i;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // The wait for the item's notification to begin is bounded, so a missing one shows as a
        // failed check below and not as a hang.
        while (inside != i && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100us);
        EXPECT_EQ(inside.load(), i);
        load[static_cast<size_t>(i) - 1].reset();
        // Set after the release has returned, and not before: notifications that run during the
        // release are allowed and must not be counted.
        released[static_cast<size_t>(i)] = true;
    }
    // The load goes on for a while after the last release, so that a notification for a released
    // item would still be caught.
    std::this_thread::sleep_for(50ms);
    stop = true;
    pump.join();
    EXPECT_EQ(late.load(), 0);
    loadRt.reset();
    EXPECT_EQ(rx.Refs(), 1u);
}

TEST_F(SessionTest, ReleaseFromInsideItsOwnNotification)
{
    std::atomic<ISirelItem *> own{nullptr};
    std::atomic<bool> done{false};
    Receiver rx;
    rx.onEvent = [&](const Event &e) {
        // The exchange hands the pointer to one data notification and leaves null for the rest, so
        // the reference is given back exactly once.
        if (e.kind == Event::Data)
            if (ISirelItem *item = own.exchange(nullptr)) {
                // This runs on the thread that delivers notifications. A release that waits for
                // running ones must not wait here for the very call it was made from, or it would
                // never return.
                item->Release();
                done = true;
            }
    };
    SirelPtr<ISirelRealTime> other;
    ASSERT_EQ(NewSirelRealTime(session.get(), &rx, other.put()), S_OK);
    SirelPtr<ISirelItem> item = SubscribeOn(other.get(), Name("127.0.0.1", "VX\\1MX\\04"), 1);
    SirelPtr<ISirelItem> keep = SubscribeOn(other.get(), Name("127.0.0.1", "VX\\1MX\\05"), 2);
    // Detaching passes the item's reference to own without releasing it; from here on the hook is
    // responsible for it. Until this store the hook finds null and does nothing.
    own = item.detach();
    // The events are ignored and only the flag counts. The hook sets it before Push wakes the
    // waiters, so it can be seen on that wake-up.
    ASSERT_TRUE(rx.WaitFor(2, [&](const auto &) { return done.load(); }));
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\04", OsdValue(9.0)));
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\05", OsdValue(9.0)));
    // The second item marks the moment to count: its change was made after that of the released
    // item, whose data count must still be 1.
    EXPECT_TRUE(rx.WaitForData(2, OsdValue(9.0)));
    EXPECT_EQ(rx.Count(1, Event::Data), 1u);
    keep.reset();
    other.reset();
}

TEST_F(SessionTest, DroppedLinkIsReportedAndRecoveryBringsFreshData)
{
    Subscribed("VX\\1MX\\04", 1);
    ISirelItem *output = Subscribed("VX\\1MX\\02", 2);

    sim.DropLink();
    EXPECT_TRUE(receiver.WaitForStatus(1, SIREL_STATUS_LINK_LOST, SIREL_E_DISCONNECTED));
    EXPECT_TRUE(receiver.WaitForStatus(2, SIREL_STATUS_LINK_LOST, SIREL_E_DISCONNECTED));
    EXPECT_EQ(output->Write(OsdValue(true)), SIREL_E_DISCONNECTED);
    ASSERT_EQ(rt->BeginWrite(), S_OK);
    // Without a link the write fails at once even inside a group and is not queued. The closer
    // then has nothing to send and returns S_OK.
    EXPECT_EQ(output->Write(OsdValue(true)), SIREL_E_DISCONNECTED);
    EXPECT_EQ(rt2->EndWriteAlternate(), S_OK);
    // Changed while the link is down, so the value can reach the receiver only if recovery fetches
    // the current state again.
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\04", OsdValue(7.5)));
    std::this_thread::sleep_for(300ms); // reconnection attempts meet a closed door
    sim.RestoreLink();

    ASSERT_TRUE(receiver.WaitForData(1, OsdValue(7.5)));
    // From the loss on: lost (once), restored, confirmed, the fresh value.
    auto ev = receiver.Events(1);
    auto lost = std::find_if(ev.begin(), ev.end(), [](const Event &e) { return e.kind == Event::Status; });
    // Exactly four events also means that the failed attempts in between were not reported. ASSERT
    // guards the indexing of lost below, which points into the local copy ev.
    ASSERT_EQ(ev.end() - lost, 4);
    EXPECT_EQ(lost[0].code, SIREL_STATUS_LINK_LOST);
    EXPECT_EQ(lost[1].kind, Event::Status);
    EXPECT_EQ(lost[1].code, SIREL_STATUS_LINK_RESTORED);
    EXPECT_EQ(lost[1].result, S_OK);
    EXPECT_EQ(lost[2].kind, Event::Confirm);
    EXPECT_EQ(lost[3].kind, Event::Data);
    // The item pointer from before the loss works again; the caller does not have to subscribe
    // anew.
    EXPECT_EQ(output->Write(OsdValue(true)), S_OK);
    EXPECT_TRUE(receiver.WaitForData(2, OsdValue(true)));
}

TEST_F(SessionTest, OptionsAndInterfaces)
{
    SirelPtr<ISirelOptions> options;
    ASSERT_EQ(rt->QueryInterface(IID_ISirelOptions, options.put_void()), S_OK);
    struct Case {
        const char16_t *name;
        OsdValue value;
        HRESULT result;
    } cases[] = {
        {SIREL_PING_TIMEOUT, OsdValue(500.0), S_OK},
        {SIREL_DISCONNECT_TIMEOUT, OsdValue(int64_t{1500}), S_OK},
        {u"SIREL_OTHER_TIMEOUT", OsdValue(500.0), E_INVALIDARG},
        {SIREL_PING_TIMEOUT, OsdValue::Ansi("500"), DISP_E_TYPEMISMATCH},
        {SIREL_PING_TIMEOUT, OsdValue(true), DISP_E_TYPEMISMATCH},
        {SIREL_PING_TIMEOUT, OsdValue(50.0), E_INVALIDARG},
        {SIREL_DISCONNECT_TIMEOUT, OsdValue(4e6), E_INVALIDARG},
        {nullptr, OsdValue(500.0), E_POINTER},
    };
    // A time-out may be given as a double or an integer. Text and bool are refused with
    // DISP_E_TYPEMISMATCH although OsdValue could convert them, and 50 and 4e6 are numbers outside
    // the accepted range.
    for (const auto &c : cases)
        EXPECT_EQ(options->SetOption(c.name, c.value), c.result);

    // Short time-outs find a module that stops answering quickly (the
    // defaults would take 15 s).
    ASSERT_EQ(options->SetOption(SIREL_PING_TIMEOUT, OsdValue(200.0)), S_OK);
    ASSERT_EQ(options->SetOption(SIREL_DISCONNECT_TIMEOUT, OsdValue(200.0)), S_OK);
    Subscribed("VX\\1MX\\04", 1);
    // The connection stays open but nothing answers, so only the time-outs can find it. That is
    // why the code is PEER_SILENT and not LINK_LOST, and the 3 s allowed are far below the
    // default.
    sim.SetSilent(true);
    EXPECT_TRUE(receiver.WaitForStatus(1, SIREL_STATUS_PEER_SILENT, SIREL_E_TIMEOUT, 3s));
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\04", OsdValue(6.0)));
    sim.SetSilent(false);
    EXPECT_TRUE(receiver.WaitForStatus(1, SIREL_STATUS_LINK_RESTORED, S_OK));
    EXPECT_TRUE(receiver.WaitForData(1, OsdValue(6.0)));

    // Which interfaces answer.
    struct Query {
        IUnknown *object;
        const IID *iid;
        HRESULT result;
    } queries[] = {
        {rt.get(), &IID_IUnknown, S_OK},         {rt.get(), &IID_ISirelRealTime, S_OK},
        {rt.get(), &IID_ISirelRealTime2, S_OK},  {options.get(), &IID_ISirelRealTime2, S_OK},
        {rt.get(), &IID_ISirelItem, E_NOINTERFACE}, {rt.get(), &IID_ISirelRealTimeReceiver, E_NOINTERFACE},
        {items[0].get(), &IID_ISirelItem, S_OK}, {items[0].get(), &IID_ISirelOptions, E_NOINTERFACE},
        {session.get(), &IID_ISirelSession, S_OK}, {session.get(), &IID_ISirelRealTime, E_NOINTERFACE},
    };
    for (size_t n = 0; n < std::size(queries); ++n) {
        // A non-null start value shows that a refused query clears the pointer; with null a query
        // that left it untouched would pass as well.
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(queries[n].object->QueryInterface(*queries[n].iid, &out), queries[n].result) << n;
        if (SUCCEEDED(queries[n].result)) {
            ASSERT_NE(out, nullptr);
            // A successful query hands over a reference. Without this release the objects would
            // outlive TearDown, and its check of the receiver's count would fail.
            static_cast<IUnknown *>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr) << n;
        }
    }
    EXPECT_EQ(rt->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // A session of another making is refused.
    class Foreign final : public ISirelSession {
    public:
        HRESULT QueryInterface(const IID &, void **out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The object lives on the stack, so its count is a constant and nothing is freed through
        // it.
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } foreign;
    ISirelRealTime *none = nullptr;
    // A foreign session and a null one give different errors, and neither call produces an object.
    EXPECT_EQ(NewSirelRealTime(&foreign, &receiver, &none), E_INVALIDARG);
    EXPECT_EQ(NewSirelRealTime(nullptr, &receiver, &none), E_POINTER);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SessionTest, ItemNamesAndSubscriptionOptions)
{
    const std::string prefix = "\\\\127.0.0.1\\GL\\";
    // The prefix has 15 characters, so 240 are added to reach the limit of 255. The data point in
    // the module carries just those 240, without host and GL.
    const std::string longest = prefix + std::string(SIREL_MAX_ITEM_NAME - prefix.size(), 'x');
    ASSERT_EQ(longest.size(), 255u);
    sim.SetDataPoint(longest.substr(prefix.size()), OsdValue(1.0));
    items.push_back(SubscribeOn(rt.get(), longest, 1));
    EXPECT_TRUE(receiver.WaitForData(1, OsdValue(1.0)));

    struct Case {
        std::string name;
        HRESULT result;
    } cases[] = {
        {longest + "x", SIREL_E_NAMETOOLONG}, // 256 characters: refused, not cut
        {longest + std::string(1000, 'x'), SIREL_E_NAMETOOLONG},
        {"", SIREL_E_BADNAME},
        {"VX\\1MX\\00", SIREL_E_BADNAME},
        {"\\\\\\VX\\1MX\\00", SIREL_E_BADNAME},
        {"\\\\127.0.0.1", SIREL_E_BADNAME},
        {"\\\\127.0.0.1\\", SIREL_E_BADNAME},
        {"\\\\host name\\VX\\1MX\\00", SIREL_E_BADNAME},
    };
    // Malformed names are refused by Subscribe itself, with no item and no later status, unlike
    // well-formed names that the module does not know.
    for (const auto &c : cases) {
        SirelPtr<ISirelItem> item;
        const std::u16string wide = W(c.name);
        EXPECT_EQ(rt->Subscribe(wide.c_str(), Cookie(9), nullptr, item.put()), c.result) << c.name;
        EXPECT_FALSE(item) << c.name;
    }
    ISirelItem *none = nullptr;
    EXPECT_EQ(rt->Subscribe(nullptr, Cookie(9), nullptr, &none), E_POINTER);
    EXPECT_EQ(rt->Subscribe(u"\\\\127.0.0.1\\VX\\1MX\\00", Cookie(9), nullptr, nullptr), E_POINTER);
    EXPECT_EQ(sim.SubscriptionCount(), 1u); // only the 255-character name reached the module

    // The record the server passes is the full set; others narrow it.
    const SirelSubscribeOptions full{13, 7, 0, 0};
    const SirelSubscribeOptions valuesOnly{SIREL_NOTIFY_DATA, SIREL_DATA_VALUE, 0, 0};
    // Each record differs from the full one in a single field, so each refusal has one cause: a
    // non-zero third or fourth field, or a bit outside the sets used in the first two.
    const SirelSubscribeOptions refused[] = {{13, 7, 100, 0}, {13, 7, 0, 1}, {0x10, 7, 0, 0}, {13, 8, 0, 0}};
    // The same item is subscribed twice under different options, so each subscription has to be
    // filtered on its own.
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\04"), 2, &full));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\04"), 3, &valuesOnly));
    for (const auto &o : refused) {
        SirelPtr<ISirelItem> item;
        EXPECT_EQ(rt->Subscribe(u"\\\\127.0.0.1\\VX\\1MX\\04", Cookie(9), &o, item.put()), E_INVALIDARG);
    }
    ASSERT_TRUE(receiver.WaitFor(2, [](const auto &ev) { return ev.size() >= 2; }));
    // One event is enough here and two for cookie 2, because this subscription asked for data
    // alone and gets no confirmation.
    ASSERT_TRUE(receiver.WaitFor(3, [](const auto &ev) { return ev.size() >= 1; }));
    // Only the status changes, yet both subscriptions are notified. The narrowed one gets the
    // value flag alone, and its status reads 0 instead of 0x20.
    ASSERT_TRUE(sim.SetStatusBits("VX\\1MX\\04", 0x20));
    ASSERT_TRUE(receiver.WaitFor(3, [](const auto &ev) { return ev.size() >= 2; }));
    EXPECT_TRUE(receiver.WaitFor(2, [](const auto &ev) { return ev.size() >= 3; }));
    for (const auto &e : receiver.Events(3)) {
        EXPECT_EQ(e.kind, Event::Data);
        EXPECT_EQ(e.flags, SIREL_DATA_VALUE);
        EXPECT_EQ(e.status, 0u);
    }
}

TEST_F(SessionTest, TwoModulesOnTwoLoopbackAddresses)
{
    EthernetModuleSim second;
    second.PlaceModule(1, TestModule());
    // Not every system lets a second loopback address be bound without being set up first, so a
    // failed start skips the test.
    if (!second.Start("127.0.0.2"))
        GTEST_SKIP() << "127.0.0.2 cannot be bound here";
    ASSERT_TRUE(vxethsim::RegisterSirelPort("127.0.0.2", second.Port()));
    // The path is the same on both modules and only the values differ, so a mix-up of the hosts
    // would show.
    ASSERT_TRUE(sim.SetValue("VX\\1MX\\04", OsdValue(1.5)));
    ASSERT_TRUE(second.SetValue("VX\\1MX\\04", OsdValue(2.5)));

    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.1", "VX\\1MX\\04"), 1));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.2", "VX\\1MX\\04"), 2));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.2", "VX\\1MX\\02"), 3));
    EXPECT_TRUE(receiver.WaitForData(1, OsdValue(1.5)));
    EXPECT_TRUE(receiver.WaitForData(2, OsdValue(2.5)));
    // The confirmation and the first value are awaited, so the write below meets a live
    // subscription.
    ASSERT_TRUE(receiver.WaitFor(3, [](const auto &ev) { return ev.size() >= 2; }));
    EXPECT_EQ(items[2]->Write(OsdValue(true)), S_OK);
    EXPECT_EQ(*second.Value("VX\\1MX\\02"), OsdValue(true));
    EXPECT_EQ(*sim.Value("VX\\1MX\\02"), OsdValue(false));
    EXPECT_EQ(sim.ConnectionCount(), 1u);
    // The two items on this host share one connection.
    EXPECT_EQ(second.ConnectionCount(), 1u);
    for (const auto &e : receiver.Events(1))
        EXPECT_FALSE(e.kind == Event::Data && e.value == OsdValue(2.5));
    items.clear(); // before the second module goes away
}

TEST_F(SessionTest, UnreachableHostIsReportedUntilTheModuleAppears)
{
    uint16_t port = 0;
    {
        EthernetModuleSim probe;
        if (!probe.Start("127.0.0.3"))
            GTEST_SKIP() << "127.0.0.3 cannot be bound here";
        // The probe obtains a port number and then goes out of scope, leaving a known port on
        // which nothing listens. A module can be started on it later.
        port = probe.Port();
    }
    ASSERT_TRUE(vxethsim::RegisterSirelPort("127.0.0.3", port));
    items.push_back(SubscribeOn(rt.get(), Name("127.0.0.3", "VX\\1MX\\04"), 1));
    EXPECT_TRUE(receiver.WaitForStatus(1, SIREL_STATUS_CONNECT_FAILED, SIREL_E_DISCONNECTED));

    EthernetModuleSim late;
    late.PlaceModule(1, TestModule());
    // The port was free for a while, so another process may hold it by now; that says nothing
    // about the library, and the test is skipped.
    if (!late.Start("127.0.0.3", port))
        GTEST_SKIP() << "port " << port << " was taken meanwhile";
    ASSERT_TRUE(late.SetValue("VX\\1MX\\04", OsdValue(4.25)));
    EXPECT_TRUE(receiver.WaitForStatus(1, SIREL_STATUS_LINK_RESTORED, S_OK));
    EXPECT_TRUE(receiver.WaitForData(1, OsdValue(4.25)));
    // Attempts are repeated until the module appears, but a run of failures is reported once.
    EXPECT_EQ(receiver.Count(1, Event::Status), 2u); // failed once, restored once
    // The items go before late does, so its end is not reported to them as another loss.
    items.clear();
}

// Not a fixture: the starts and clean-ups are the subject.
TEST(SirelStartup, CleanUpIsCountedSoOneSessionsCloseSparesAnother)
{
    EthernetModuleSim sim;
    sim.PlaceModule(1, TestModule());
    ASSERT_TRUE(sim.Start("127.0.0.1"));
    ASSERT_TRUE(vxethsim::RegisterSirelPort("127.0.0.1", sim.Port()));
    Receiver rxA, rxB;

    // Starts non-null to show that the refused call clears it.
    ISirelSession *none = reinterpret_cast<ISirelSession *>(1);
    EXPECT_EQ(NewSirelSession(&none), SIREL_E_NOTSTARTED);
    EXPECT_EQ(none, nullptr);
    // A clean-up without a matching start changes nothing and says so with S_FALSE.
    EXPECT_EQ(SirelCleanup(), S_FALSE);

    // Two resources open their sessions, each with its own start.
    ASSERT_EQ(SirelStartup(), S_OK);
    SirelPtr<ISirelSession> sessionA;
    SirelPtr<ISirelRealTime> rtA;
    ASSERT_EQ(NewSirelSession(sessionA.put()), S_OK);
    ASSERT_EQ(NewSirelRealTime(sessionA.get(), &rxA, rtA.put()), S_OK);
    SirelPtr<ISirelItem> itemA = SubscribeOn(rtA.get(), Name("127.0.0.1", "VX\\1MX\\02"), 1);

    // The second start raises the count to 2, so it takes two clean-ups to end the library.
    ASSERT_EQ(SirelStartup(), S_OK);
    SirelPtr<ISirelSession> sessionB;
    SirelPtr<ISirelRealTime> rtB;
    ASSERT_EQ(NewSirelSession(sessionB.put()), S_OK);
    ASSERT_EQ(NewSirelRealTime(sessionB.get(), &rxB, rtB.put()), S_OK);
    SirelPtr<ISirelItem> itemB = SubscribeOn(rtB.get(), Name("127.0.0.1", "VX\\1MX\\03"), 2);
    ASSERT_TRUE(rxA.WaitForData(1, OsdValue(false)));
    ASSERT_TRUE(rxB.WaitForData(2, OsdValue(false)));

    // A closes: interfaces first, then its clean-up. B goes on.
    itemA.reset();
    rtA.reset();
    sessionA.reset();
    EXPECT_EQ(SirelCleanup(), S_OK);
    // One start is still outstanding, so B keeps its link and can write although A has gone.
    EXPECT_EQ(itemB->Write(OsdValue(true)), S_OK);
    EXPECT_TRUE(rxB.WaitForData(2, OsdValue(true)));
    EXPECT_EQ(rxA.Refs(), 1u);

    // The last clean-up ends what is left of B's session.
    EXPECT_EQ(SirelCleanup(), S_OK);
    // The count is now 0. B's interfaces can still be called, but they refuse work with
    // SIREL_E_NOTSTARTED.
    EXPECT_EQ(itemB->Write(OsdValue(false)), SIREL_E_NOTSTARTED);
    SirelPtr<ISirelItem> refused;
    EXPECT_EQ(rtB->Subscribe(u"\\\\127.0.0.1\\VX\\1MX\\02", Cookie(3), nullptr, refused.put()), SIREL_E_NOTSTARTED);
    SirelPtr<ISirelRealTime> refusedRt;
    EXPECT_EQ(NewSirelRealTime(sessionB.get(), &rxB, refusedRt.put()), SIREL_E_NOTSTARTED);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The module notices the closed connection on its own time, so its count is polled for up to 5
    // s.
    while (sim.ConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim.ConnectionCount(), 0u);
    // References may be released after the last clean-up, and doing so still returns the
    // receiver's reference.
    itemB.reset();
    rtB.reset();
    sessionB.reset();
    EXPECT_EQ(rxB.Refs(), 1u);

    // A new start works as the first did.
    ASSERT_EQ(SirelStartup(), S_OK);
    SirelPtr<ISirelSession> again;
    EXPECT_EQ(NewSirelSession(again.put()), S_OK);
    again.reset();
    EXPECT_EQ(SirelCleanup(), S_OK);
}

} // namespace
