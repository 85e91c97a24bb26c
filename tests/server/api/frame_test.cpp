// The frame shared by every export: the state word, the server-state lock,
// the catching of failures, the handle sequence and the status texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "../../support/dynamic_symbols.h"
#include "server_lib.h"

TEST(ServerLibrary, ExportsExactlyTheInterface)
{
    std::set<std::string> expected;
// The expected names come from the interface's own list, one insertion per entry. A set drops
// duplicates, so the size check below also finds a name listed twice; the last comparison finds
// missing exports as well as extra ones.
#define VX_NAME(name, args) expected.insert(#name);
    VX_HSQ_EXPORTS(VX_NAME)
#undef VX_NAME
    ASSERT_EQ(expected.size(), size_t(VX_HSQ_EXPORT_COUNT));
    EXPECT_EQ(DynamicSymbols(std::string(VX_LIB_DIR) + "/libvarnex.so"), expected);
}

TEST(ServerFrame, GuardedExportsReport32808BeforeInitialise)
{
    ServerLib &s = RealServer();
    HSHandle h = 77;
    char **names = nullptr;
    DWORD count = 1;
    DWORD value = 0;
    VARTYPE vt = 0;
    WORD access = 0;
    char buf[8] = {};
    // All these calls are made here, while the table is filled, and only judged in the loop after
    // it. Many arguments are unusable (null records, handles never given out), so the answers show
    // that the state is checked before the arguments. The server must not be running at this
    // point; the tests in this file that start one also terminate it.
    const std::pair<const char *, DWORD> cases[] = {
        {"AddCommResource", s.AddCommResource("c", nullptr, &h, 1, nullptr)},
        {"AddDevice", s.AddDevice(1, "d", nullptr, &h, 1, nullptr)},
        {"AddIOPoint", s.AddIOPoint(1, "i", nullptr, &h, 1, nullptr)},
        {"Advise", s.Advise(1, 100, FALSE, buf, 2, 1, nullptr, &h)},
        {"CheckDeviceStatus", s.CheckDeviceStatus()},
        {"Clear", s.Clear(1)},
        {"CreateAsynchCBCompletion", s.CreateAsynchCBCompletion(nullptr, &h)},
        {"CreateIOPoint", s.CreateIOPoint("c", "d", "i", 1, 0, &h)},
        {"CreateMessageCompletion", s.CreateMessageCompletion(nullptr, 0, &h)},
        {"CreateSynchCBCompletion", s.CreateSynchCBCompletion(nullptr, &h)},
        {"DestroyHandle", s.DestroyHandle(1)},
        {"DeviceStatusMsg", s.DeviceStatusMsg()},
        {"GetAttribute", s.GetAttribute(1, 1, &value)},
        {"GetCommList", s.GetCommList(&names)},
        {"GetDeviceIOPointList", s.GetDeviceIOPointList("c", "d", &names, &names, nullptr, nullptr)},
        {"GetDeviceList", s.GetDeviceList("c", &names, &names)},
        {"GetHandle", s.GetHandle("c", nullptr, nullptr, &h)},
        {"Read", s.Read(1, buf, 2, nullptr)},
        {"ReadA", s.ReadA(1, buf, 2, 1, nullptr, &h)},
        {"ReleaseCompletion", s.ReleaseCompletion(1)},
        {"SetAttribute", s.SetAttribute(1, 1, 5)},
        {"Stop", s.Stop(1)},
        {"TerminateHSIOServer", s.TerminateHSIOServer()},
        {"ValidateIOPoint", s.ValidateIOPoint("c", "d", "i", 0, &vt, &access)},
        {"Wait", s.Wait(1, 0)},
        {"WaitForGroup", s.WaitForGroup(&h, &count, 0, TRUE)},
        {"Write", s.Write(1, buf, 2)},
        {"WriteA", s.WriteA(1, buf, 2, 1, nullptr, &h)},
    };
    for (const auto &[name, status] : cases)
        EXPECT_EQ(status, DWORD(HS_NOT_INITIALIZED)) << name;
    EXPECT_EQ(h, 77u) << "out-parameters stay untouched";
    EXPECT_EQ(names, nullptr);
    // AutoConfigure stands apart from the table: it answers HS_GENERAL_ERROR instead of
    // HS_NOT_INITIALIZED.
    EXPECT_EQ(s.AutoConfigure(), DWORD(HS_GENERAL_ERROR));
}

TEST(ServerFrame, ConfigureExportsCheckTheirArgumentsAndShowNothingWithoutADisplay)
{
    // Removed before the first configure call, so that the library finds no display to open a
    // window on. The change holds for the whole process, and so for tests that run later.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ServerLib &s = RealServer();
    char name[256] = "port";
    SAFEARRAY *record = nullptr;
    SAFEARRAY *tree = nullptr;
    EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), DWORD(HS_CANCELLED)); // no window, no abort
    // These two calls pass null right after the resource name and are refused for their arguments;
    // the call before them has no such argument and gets as far as HS_CANCELLED.
    EXPECT_EQ(s.ConfigureDevice("port", nullptr, name, &record, &tree), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(s.ConfigureIOPoint("port", nullptr, "device", nullptr, name, &record, 0), DWORD(HS_GENERAL_ERROR));
    EXPECT_STREQ(name, "port");
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(tree, nullptr);
}

TEST(ServerFrame, InitialiseAndTerminateFollowTheStateWord)
{
    ServerLib &s = RealServer();
    EXPECT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    EXPECT_EQ(s.InitializeHSIOServer(nullptr), DWORD(HS_ALREADY_INITIALIZED));
    // These two exports answer HS_NOT_IMPLEMENTED only while the server runs; before initialise
    // the state check comes first and gives HS_NOT_INITIALIZED.
    EXPECT_EQ(s.CheckDeviceStatus(), DWORD(HS_NOT_IMPLEMENTED));
    EXPECT_EQ(s.DeviceStatusMsg(), DWORD(HS_NOT_IMPLEMENTED));
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), DWORD(HS_NOT_INITIALIZED));
    // The server starts again without being reloaded.
    EXPECT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

TEST(ServerFrame, FailedInitialiseLeavesNothingRunning)
{
    ServerLib &s = RealServer();
    // Two things show that the failure was undone: GetCommList still finds no running server, and
    // the next initialise succeeds instead of giving HS_ALREADY_INITIALIZED.
    EXPECT_EQ(s.InitializeHSIOServer("/nonexistent/folder/config.hsq"), DWORD(HS_GENERAL_ERROR));
    char **names = nullptr;
    EXPECT_EQ(s.GetCommList(&names), DWORD(HS_NOT_INITIALIZED));
    EXPECT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

TEST(ServerFrame, ErrorMsgTexts)
{
    ServerLib &s = RealServer();
    struct Case {
        DWORD code;
        DWORD status;
        const char *text;
    };
    const Case cases[] = {
        {32825, 0, "The type coversion failed."},
        {32768, 0, "Task is terminated."},
        {32808, 0, "The HSQ server has not been initialized."},
        {32813, HS_INVALID_STATUS, ""},
        {32840, HS_INVALID_STATUS, ""},
        {1, HS_INVALID_STATUS, ""},
    };
    for (const auto &c : cases) {
        char text[512];
        // Filled with x first, so that the empty text expected for an unknown code must have been
        // written by ErrorMsg and is not left over.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(s.ErrorMsg(c.code, text), c.status) << c.code;
        EXPECT_STREQ(text, c.text) << c.code;
    }
    EXPECT_EQ(s.ErrorMsg(32800, nullptr), DWORD(HS_GENERAL_ERROR));
}

TEST(ServerFrame, ModuleErrorCodesGoToTheProductFormatter)
{
    ServerLib &s = FakeServer();
    char text[512];
    // The formatter runs inside the export frame, so only while the server runs.
    EXPECT_EQ(s.ErrorMsg(32896, text), DWORD(HS_NOT_INITIALIZED));
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    EXPECT_EQ(s.ErrorMsg(32896, text), 0u);
    EXPECT_STREQ(text, "Fake module error 32896.");
    EXPECT_EQ(s.ErrorMsg(33792, text), 0u);
    // The accepted codes end at 33792: one more, and the status is HS_INVALID_STATUS.
    EXPECT_EQ(s.ErrorMsg(33793, text), DWORD(HS_INVALID_STATUS));
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

TEST(ObjectHandles, NumbersCountUpAndReleasedOnesWait)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u); // the internal completion takes 1
    Record rec = FakeCommRecord();
    HSHandle h = 0;
    ASSERT_EQ(s.AddCommResource("port", rec.Get(), &h, 1, nullptr), 0u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(s.DestroyHandle(2), 0u);
    // Number 2 is free again but not reused: fresh numbers go first, so this add gets 3. After the
    // restart below, the internal completion takes 4 and the resource 5.
    ASSERT_EQ(s.AddCommResource("port", rec.Get(), &h, 1, nullptr), 0u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    // Numbers keep counting across a terminate.
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    ASSERT_EQ(s.AddCommResource("port", rec.Get(), &h, 1, nullptr), 0u);
    EXPECT_EQ(h, 5u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

TEST(ObjectHandles, ExhaustedPoolsAndTheReleasedPool)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    Record rec = FakeCommRecord();
    HSHandle h = 99;
    // The last free number, then the lowest released one.
    const uint32_t released[] = {7, 5};
    // One fresh number is left, 4294967295, while 7 and 5 wait as released ones. The first add
    // uses up the fresh number; the second takes 5, the lowest, although 7 is listed first.
    s.PresetHandlePools(4294967295u, 4294967295u, released, 2);
    ASSERT_EQ(s.AddCommResource("a", rec.Get(), &h, 1, nullptr), 0u);
    EXPECT_EQ(h, 4294967295u);
    ASSERT_EQ(s.AddCommResource("b", rec.Get(), &h, 1, nullptr), 0u);
    EXPECT_EQ(h, 5u);
    s.PresetHandlePools(0, 0, nullptr, 0);
    h = 99;
    // With both pools empty the add fails and sets h to 0, unlike a refused name, which leaves the
    // out-parameter as it was.
    EXPECT_EQ(s.AddCommResource("c", rec.Get(), &h, 1, nullptr), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

TEST(ObjectHandles, AddFlagsNamesAndParents)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    Record comm = FakeCommRecord();
    Record dev = FakeDeviceRecord();
    Record item = FakeItemRecord("0001");
    HSHandle h = 42;
    // Of the flags tried here only 1 adds: 0 is refused as invalid and 9 as not implemented, and
    // neither touches h.
    EXPECT_EQ(s.AddCommResource("port", comm.Get(), &h, 0, nullptr), DWORD(HS_INVALID_STATUS));
    EXPECT_EQ(s.AddCommResource("port", comm.Get(), &h, 9, nullptr), DWORD(HS_NOT_IMPLEMENTED));
    EXPECT_EQ(h, 42u);
    HSHandle port = 0, device = 0, point = 0;
    ASSERT_EQ(s.AddCommResource("port", comm.Get(), &port, 1, nullptr), 0u);
    EXPECT_EQ(s.AddCommResource("port", comm.Get(), &h, 1, nullptr), DWORD(HS_NAME_EXISTS));
    EXPECT_EQ(h, 42u) << "a refused name leaves the out-parameter";
    ASSERT_EQ(s.AddDevice(port, "dev", dev.Get(), &device, 1, nullptr), 0u);
    ASSERT_EQ(s.AddIOPoint(device, "pt", item.Get(), &point, 1, nullptr), 0u);
    // A live handle of the wrong kind counts as invalid: a device needs a resource as its parent,
    // and an item needs a device.
    EXPECT_EQ(s.AddDevice(point, "dev2", dev.Get(), &h, 1, nullptr), DWORD(HS_INVALID_HANDLE));
    EXPECT_EQ(s.AddIOPoint(port, "pt2", item.Get(), &h, 1, nullptr), DWORD(HS_INVALID_HANDLE));
    EXPECT_EQ(s.AddIOPoint(device, "pt", item.Get(), &h, 1, nullptr), DWORD(HS_NAME_EXISTS));

    // Parents in use stay; children go first.
    EXPECT_EQ(s.DestroyHandle(device), DWORD(HS_ITEM_IN_USE));
    EXPECT_EQ(s.DestroyHandle(port), DWORD(HS_ITEM_IN_USE));
    EXPECT_EQ(s.DestroyHandle(point), 0u);
    EXPECT_EQ(s.DestroyHandle(device), 0u);
    EXPECT_EQ(s.DestroyHandle(port), 0u);
    EXPECT_EQ(s.DestroyHandle(port), DWORD(HS_INVALID_HANDLE));
    EXPECT_EQ(s.DestroyHandle(1), DWORD(HS_INVALID_HANDLE)) << "a completion is not destroyed this way";
    EXPECT_EQ(s.Clear(1), DWORD(HS_INVALID_TASK));
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

TEST(ObjectHandles, ConcurrentAddsOfOneNameMakeOneObject)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    Record a = FakeCommRecord();
    Record b = FakeCommRecord();
    DWORD results[2] = {};
    std::thread t1([&] { results[0] = s.AddCommResource("same", a.Get(), nullptr, 1, nullptr); });
    std::thread t2([&] { results[1] = s.AddCommResource("same", b.Get(), nullptr, 1, nullptr); });
    t1.join();
    t2.join();
    // Either thread may win, so the two results are compared in sorted order: one add succeeds and
    // the other meets the name it made. The null out-parameter is allowed and just withholds the
    // handle.
    EXPECT_EQ(std::min(results[0], results[1]), 0u);
    EXPECT_EQ(std::max(results[0], results[1]), DWORD(HS_NAME_EXISTS));
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

namespace {
// One resource "port" with one device and one item of the address; the item.
HSHandle AddFakePoint(ServerLib &s, const std::string &address)
{
    Record comm = FakeCommRecord();
    Record dev = FakeDeviceRecord();
    Record item = FakeItemRecord(address);
    // The names are fixed, so a second call before terminate would meet HS_NAME_EXISTS. Only the
    // item's handle is returned; the resource and the device stay until terminate removes them.
    HSHandle port = 0, device = 0, point = 0;
    EXPECT_EQ(s.AddCommResource("port", comm.Get(), &port, 1, nullptr), 0u);
    EXPECT_EQ(s.AddDevice(port, "dev", dev.Get(), &device, 1, nullptr), 0u);
    EXPECT_EQ(s.AddIOPoint(device, "pt", item.Get(), &point, 1, nullptr), 0u);
    return point;
}
} // namespace

TEST(ServerStateLock, TerminateWaitsForAReaderToLeave)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    const HSHandle point = AddFakePoint(s, "slow");
    const WORD value = 0x1234;
    s.FakeSetValue("slow", &value, 2);
    // Holds the read in the device long enough for terminate to be called while it is still going
    // on.
    s.FakeSetLatency(300);

    // Starts at 1, which is not success, so a read that never stored its status cannot pass for a
    // good one.
    DWORD readStatus = 1;
    WORD got = 0;
    std::thread reader([&] { readStatus = s.Read(point, &got, sizeof got, nullptr); });
    // Terminate once the read is under way in the device.
    for (int i = 0; i < 10000 && s.FakeReadCount("slow") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(s.FakeReadCount("slow"), 1u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    // Joined before readStatus and got are looked at, because the reader thread writes both.
    reader.join();
    // Only a read that ended before terminate tore the server down gets its
    // result: torn down under it, it would be left without its delivery.
    EXPECT_EQ(readStatus, 0u) << "terminate did not wait for the read";
    EXPECT_EQ(got, value);
    s.FakeSetLatency(0);
}

namespace {
// Global, because the ReadA below passes no user data through which the callback could reach the
// server or store its result.
ServerLib *g_reentrant = nullptr;
DWORD g_reentryStatus = 0;
void ReentrantCallback(HSHandle, DWORD, void *, DWORD, double, void *)
{
    char **names = nullptr;
    g_reentryStatus = g_reentrant->GetCommList(&names);
}
} // namespace

TEST(ServerStateLock, AnExportInsideACallbackFailsInsteadOfHanging)
{
    ServerLib &s = FakeServer();
    g_reentrant = &s;
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    const HSHandle point = AddFakePoint(s, "r");
    HSHandle completion = 0, task = 0;
    ASSERT_EQ(s.CreateSynchCBCompletion(ReentrantCallback, &completion), 0u);
    WORD v = 0;
    ASSERT_EQ(s.ReadA(point, &v, sizeof v, completion, nullptr, &task), 0u);
    // By the time Wait returns the callback has run, so its status can be read at once.
    // GetCommList was refused inside it with HS_INTERNAL_ERROR, while the task itself ended well
    // and can be cleared.
    EXPECT_EQ(s.Wait(task, HS_INFINITE), 0u);
    EXPECT_EQ(g_reentryStatus, DWORD(HS_INTERNAL_ERROR));
    EXPECT_EQ(s.Clear(task), 0u);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
}

namespace {

// A callback that waits at a gate and then calls exports on the callback
// thread: GetCommList, or TerminateHSIOServer itself.
struct CallbackCaller {
    ServerLib *s = nullptr;
    bool terminate = false;
    std::mutex lock;
    std::condition_variable changed;
    // Both flags only go from false to true: inside says that the callback has reached the gate,
    // and open lets it through.
    bool inside = false, open = false;
    int calls = 0;
    // 1 stands for no answer yet, and WaitStatus waits for any other value; this relies on the two
    // exports not answering 1.
    DWORD status = 1;

    static void Callback(HSHandle, DWORD, void *, DWORD, double, void *userData)
    {
        auto *c = static_cast<CallbackCaller *>(userData);
        {
            std::unique_lock l(c->lock);
            if (c->calls++ > 0)
                return; // only the first delivery calls
            c->inside = true;
            c->changed.notify_all();
            c->changed.wait(l, [c] { return c->open; });
        }
        char **names = nullptr;
        // Called with the lock released, so that the test thread can go on using the other methods
        // while the export runs.
        const DWORD st = c->terminate ? c->s->TerminateHSIOServer() : c->s->GetCommList(&names);
        std::lock_guard l(c->lock);
        c->status = st;
        c->changed.notify_all();
    }
    void WaitInside()
    {
        std::unique_lock l(lock);
        changed.wait(l, [this] { return inside; });
    }
    void Open()
    {
        std::lock_guard l(lock);
        open = true;
        changed.notify_all();
    }
    DWORD WaitStatus()
    {
        std::unique_lock l(lock);
        changed.wait(l, [this] { return status != 1; });
        return status;
    }
};

HSHandle StartAdvise(ServerLib &s, CallbackCaller &caller, WORD &buf)
{
    const HSHandle point = AddFakePoint(s, "cb");
    // The advise works with the addresses of buf and caller, so both must outlive it. The task
    // handle is not handed back: the tests leave it to terminate to end the advise.
    HSHandle completion = 0, task = 0;
    EXPECT_EQ(s.CreateAsynchCBCompletion(CallbackCaller::Callback, &completion), 0u);
    EXPECT_EQ(s.Advise(point, 10, FALSE, &buf, sizeof buf, completion, &caller, &task), 0u);
    return point;
}

} // namespace

// Terminate holds the lock while it waits for the callback thread to deliver
// what is queued; an export a callback calls meanwhile is refused at once
// instead of waiting for that lock.
TEST(ServerStateLock, ACallbackCallingAnExportDuringTerminateDoesNotBlockIt)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    CallbackCaller caller;
    caller.s = &s;
    WORD buf = 0;
    StartAdvise(s, caller, buf);
    caller.WaitInside();
    std::atomic<bool> terminated{false};
    DWORD terminateStatus = 1;
    // Terminate runs on a thread of its own, so that a hang can be noticed: the loop below looks
    // at the flag for about 30 seconds (300 times 100 ms), where a plain join would wait for good.
    std::thread terminator([&] {
        terminateStatus = s.TerminateHSIOServer();
        terminated = true;
    });
    // Give terminate time to take the lock and stop the workers; a call
    // that comes earlier still succeeds, and terminate waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    caller.Open();
    const DWORD st = caller.WaitStatus();
    // Both answers are right: 0 if the export got in before terminate, HS_NOT_INITIALIZED if
    // terminate was already under way.
    EXPECT_TRUE(st == HS_NOT_INITIALIZED || st == 0) << st;
    for (int i = 0; i < 300 && !terminated; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(terminated.load()) << "terminate hangs";
    terminator.join();
    EXPECT_EQ(terminateStatus, 0u);
}

// Terminate called on the callback thread is refused and changes nothing:
// the server keeps running, and a later terminate completes.
TEST(ServerStateLock, TerminateFromTheCallbackThreadIsRefusedWholly)
{
    ServerLib &s = FakeServer();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    CallbackCaller caller;
    caller.s = &s;
    // Makes the callback call terminate on the very thread that terminate would have to wait for.
    caller.terminate = true;
    WORD buf = 0;
    const HSHandle point = StartAdvise(s, caller, buf);
    caller.WaitInside();
    caller.Open();
    EXPECT_EQ(caller.WaitStatus(), DWORD(HS_INTERNAL_ERROR));
    const WORD value = 0x4321;
    s.FakeSetValue("cb", &value, 2);
    WORD got = 0;
    // Reading a newly set value through the same item shows that the resource, device and item
    // survived the refused call.
    EXPECT_EQ(s.Read(point, &got, sizeof got, nullptr), 0u) << "the resources must still run";
    EXPECT_EQ(got, value);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    // The second call finds nothing running, which shows that the one before it really ended the
    // server.
    EXPECT_EQ(s.TerminateHSIOServer(), DWORD(HS_NOT_INITIALIZED));
}
