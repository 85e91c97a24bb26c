// Message completions, attributes, temporary items, name look-ups and lists.
#include <platform/msgqueue.h>

#include <cstring>

#include "fixture.h"

using Objects = FakeServerTest;

// Exercises the server's exports for everything that is not a plain task: completions, attributes,
// temporary items, creation failures, look-ups and lists. Each test makes its objects by handle,
// feeds the fake product by item address, then checks both the returned status and what the call
// left in its out parameters. Out variables are often preset to an odd value so that "left alone"
// and "set to zero" can be told apart. Tasks are stopped or waited for before they are cleared,
// and a test that terminates the server must initialize it again.
TEST_F(Objects, MessageCompletionPostsUserDataAndStatus)
{
    const HSHandle item = AddItem("m", "m");
    SetWord("m", 9);
    // A thread message can only be posted to a thread that already has a queue, so the queue is
    // made before a task can finish.
    ASSERT_TRUE(VxEnsureThreadQueue());
    const UINT kMsg = WM_USER + 7;

    // No window: the message goes to the queue of the thread that made the task.
    HSHandle toThread = 0;
    ASSERT_EQ(s.CreateMessageCompletion(nullptr, kMsg, &toThread), 0u);
    WORD buf = 0;
    HSHandle task = 0;
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, toThread, reinterpret_cast<void *>(uintptr_t(0x5150)), &task), 0u);
    MSG msg{};
    // Blocks until the message comes. The buffer is checked before Wait is called, so the data
    // must already be in place when the message is posted.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, kMsg, kMsg));
    EXPECT_EQ(msg.wParam, WPARAM(0x5150));
    EXPECT_EQ(msg.lParam, LPARAM(0));
    EXPECT_EQ(buf, 9);
    EXPECT_EQ(s.Wait(task, 5000), 0u);
    EXPECT_EQ(s.Clear(task), 0u);

    // A window of this thread gets a failure status in lParam.
    HWND window = VxCreateMessageWindow();
    HSHandle toWindow = 0;
    ASSERT_EQ(s.CreateMessageCompletion(window, kMsg, &toWindow), 0u);
    // The failure belongs to the device, not to the call: ReadA and Wait still return 0, and the
    // status is seen only in lParam.
    s.FakeSetFailure("m", HS_DEVICE_FAULTED, 1);
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, toWindow, nullptr, &task), 0u);
    ASSERT_TRUE(GetMessageA(&msg, window, kMsg, kMsg));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.lParam, LPARAM(HS_DEVICE_FAULTED));
    EXPECT_EQ(s.Wait(task, 5000), 0u);
    EXPECT_EQ(s.Clear(task), 0u);

    // A stopped task posts nothing more.
    s.FakeSetFailure("m", 0, 0);
    ASSERT_EQ(s.Advise(item, 10, FALSE, &buf, sizeof buf, toWindow, nullptr, &task), 0u);
    ASSERT_TRUE(GetMessageA(&msg, window, kMsg, kMsg));
    EXPECT_EQ(s.Stop(task), 0u);
    EXPECT_EQ(s.Wait(task, 5000), 0u);
    // Removes what was posted up to the end of the task. The 50 ms after it span five periods of
    // 10 ms, so a task still running would post again and be caught.
    while (PeekMessageA(&msg, window, kMsg, kMsg, PM_REMOVE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(PeekMessageA(&msg, window, kMsg, kMsg, PM_REMOVE));
    EXPECT_EQ(s.Clear(task), 0u);
    VxDestroyMessageWindow(window);
}

TEST_F(Objects, Attributes)
{
    const HSHandle early = AddItem("early", "e");
    DWORD d = 0;
    EXPECT_EQ(s.GetAttribute(device, 1, &d), 0u);
    EXPECT_EQ(d, 100u);
    // An item takes attribute 1 from its device when it is created and keeps it: "later" starts
    // with 7, while "early", made before this change, stays at 100.
    EXPECT_EQ(s.SetAttribute(device, 1, 7), 0u);
    const HSHandle later = AddItem("later", "l", VT_R4, 3);
    EXPECT_EQ(s.GetAttribute(later, 1, &d), 0u);
    EXPECT_EQ(d, 7u);
    EXPECT_EQ(s.GetAttribute(early, 1, &d), 0u);
    EXPECT_EQ(d, 100u);

    uint8_t raw[8];
    // The fill pattern shows how many bytes a call writes. Attribute 5 fills all eight with a
    // double, whereas attribute 3 must leave raw[2] at 0xEE.
    std::memset(raw, 0xEE, sizeof raw);
    EXPECT_EQ(s.GetAttribute(later, 5, raw), 0u);
    double rate = 0;
    std::memcpy(&rate, raw, sizeof rate);
    EXPECT_EQ(rate, 100.0);
    std::memset(raw, 0xEE, sizeof raw);
    EXPECT_EQ(s.GetAttribute(later, 3, raw), 0u);
    EXPECT_EQ(raw[0], VT_R4);
    EXPECT_EQ(raw[2], 0xEE) << "the VARTYPE is two bytes";
    EXPECT_EQ(s.GetAttribute(later, 4, &d), 0u);
    EXPECT_EQ(d, 3u);

    // The two errors differ: a handle that does not offer the attribute, or names nothing, gives
    // HS_ATTRIBUTE_NOT_PROPERTY, while a number that an item does not know gives
    // HS_UNKNOWN_ATTRIBUTE. Setting attribute 3 of an item is refused the second way although it
    // can be read.
    EXPECT_EQ(s.GetAttribute(device, 2, &d), DWORD(HS_ATTRIBUTE_NOT_PROPERTY));
    EXPECT_EQ(s.GetAttribute(later, 7, &d), DWORD(HS_UNKNOWN_ATTRIBUTE));
    EXPECT_EQ(s.GetAttribute(99999, 1, &d), DWORD(HS_ATTRIBUTE_NOT_PROPERTY));
    EXPECT_EQ(s.SetAttribute(later, 3, 1), DWORD(HS_UNKNOWN_ATTRIBUTE));
    EXPECT_EQ(s.SetAttribute(port, 1, 1), DWORD(HS_ATTRIBUTE_NOT_PROPERTY));
}

TEST_F(Objects, ResultSlotsOfAdviseTasksFollowAttribute2)
{
    // Slots are not visible directly; with attribute 2 = 5 a blocked callback
    // lets six results through before the overflow: five slots, and the one
    // whose slot was handed back when its delivery began.
    const HSHandle item = AddItem("s", "s");
    s.FakeSetCounting("s", TRUE);
    ASSERT_EQ(s.SetAttribute(item, 2, 5), 0u);
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    r.Close();
    WORD buf = 0;
    HSHandle task = 0;
    ASSERT_EQ(s.Advise(item, 5, FALSE, &buf, sizeof buf, completion, &r, &task), 0u);
    ASSERT_TRUE(r.WaitFor(1));
    // At one run each 5 ms this allows about 30 runs, far more than the five slots, so the
    // overflow is certain to come while the callback is still blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    r.Open();
    ASSERT_TRUE(r.WaitFor(6));
    StopAndClear(task);
    const auto all = r.Deliveries();
    size_t before = 0;
    // Counts only the unbroken run of good results at the start. The overflow report has a nonzero
    // status and ends it, so data delivered after the callback reopens does not add to the six.
    while (before < all.size() && all[before].status == 0)
        ++before;
    EXPECT_EQ(before, 6u);
}

TEST_F(Objects, TemporaryItemsAndValidation)
{
    HSHandle temp = 0;
    ASSERT_EQ(s.CreateIOPoint("port", "dev", "tmp", 1, VT_UI2, &temp), 0u);
    SetWord("tmp", 33);
    WORD got = 0;
    EXPECT_EQ(s.Read(temp, &got, sizeof got, nullptr), 0u);
    EXPECT_EQ(got, 33);
    EXPECT_EQ(s.DestroyHandle(temp), 0u);
    // A preset value, to show that a failed CreateIOPoint leaves the caller's handle untouched,
    // unlike AddCommResource, which sets it to 0.
    temp = 5;
    EXPECT_EQ(s.CreateIOPoint("port", nullptr, "tmp", 1, VT_UI2, &temp), DWORD(HS_NAME_NOT_FOUND));
    EXPECT_EQ(temp, 5u);

    AddItem("valid", "v", VT_R4);
    VARTYPE vt = 0;
    WORD access = 9;
    EXPECT_EQ(s.ValidateIOPoint("port", "dev", "valid", 0, &vt, &access), 0u);
    EXPECT_EQ(vt, VT_R4);
    EXPECT_EQ(access, 2);
    EXPECT_EQ(s.ValidateIOPoint("port", "dev", "nope", 0, &vt, &access), DWORD(HS_NAME_NOT_FOUND));
}

TEST_F(Objects, ResourceWhoseThreadCannotStartIsNotCreated)
{
    Record comm = FakeCommRecord();
    // Affects one start only. The second AddCommResource with the same name and record succeeds,
    // which shows that the failed attempt left no entry behind to block the name.
    s.FakeFailNextThreadStart();
    HSHandle h = 1;
    EXPECT_EQ(s.AddCommResource("nothread", comm.Get(), &h, 1, nullptr), DWORD(HS_OS_ERROR));
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(s.GetHandle("nothread", nullptr, nullptr, &h), DWORD(HS_COMM_PORT_BIND));
    EXPECT_EQ(s.AddCommResource("nothread", comm.Get(), &h, 1, nullptr), 0u);
}

TEST_F(Objects, GetHandleRules)
{
    const HSHandle item = AddItem("it", "i");
    Record comm = FakeCommRecord();
    Record dev = FakeDeviceRecord();
    HSHandle port2 = 0, dev2 = 0;
    ASSERT_EQ(s.AddCommResource("port2", comm.Get(), &port2, 1, nullptr), 0u);
    // The same device name under a second port: look-ups must go by the whole path, not by the
    // device name alone.
    ASSERT_EQ(s.AddDevice(port2, "dev", dev.Get(), &dev2, 1, nullptr), 0u);
    HSHandle Dev = 0;
    ASSERT_EQ(s.AddDevice(port, "DEV", dev.Get(), &Dev, 1, nullptr), 0u) << "names differ by case";

    HSHandle h = 0;
    EXPECT_EQ(s.GetHandle("port", nullptr, nullptr, &h), 0u);
    EXPECT_EQ(h, port);
    EXPECT_EQ(s.GetHandle("port", "dev", nullptr, &h), 0u);
    EXPECT_EQ(h, device);
    EXPECT_EQ(s.GetHandle("port2", "dev", nullptr, &h), 0u);
    EXPECT_EQ(h, dev2);
    EXPECT_EQ(s.GetHandle("port", "DEV", nullptr, &h), 0u);
    EXPECT_EQ(h, Dev);
    EXPECT_EQ(s.GetHandle("port", "dev", "it", &h), 0u);
    EXPECT_EQ(h, item);

    // The preset 77 shows which failures write the handle. Leaving out a level (an item without a
    // device, or a device without a port) keeps it, as does an unknown port given with a device;
    // an unknown port alone or an unknown device sets it to 0.
    h = 77;
    EXPECT_EQ(s.GetHandle("port", nullptr, "it", &h), DWORD(HS_NAME_NOT_FOUND));
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(s.GetHandle(nullptr, "dev", nullptr, &h), DWORD(HS_NAME_NOT_FOUND));
    EXPECT_EQ(s.GetHandle("nope", nullptr, nullptr, &h), DWORD(HS_COMM_PORT_BIND));
    EXPECT_EQ(h, 0u);
    h = 77;
    EXPECT_EQ(s.GetHandle("nope", "dev", nullptr, &h), DWORD(HS_COMM_PORT_BIND));
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(s.GetHandle("port", "nodev", nullptr, &h), DWORD(HS_NAME_NOT_FOUND));
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(s.GetHandle("port", "dev", "noitem", &h), DWORD(HS_NAME_NOT_FOUND));

    // Destroying one of the two same-named devices leaves the other.
    EXPECT_EQ(s.DestroyHandle(dev2), 0u);
    EXPECT_EQ(s.GetHandle("port", "dev", nullptr, &h), 0u);
    EXPECT_EQ(h, device);
    EXPECT_EQ(s.GetHandle("port2", "dev", nullptr, &h), DWORD(HS_NAME_NOT_FOUND));
}

namespace {
// Copies a null-terminated list and frees both the strings and the array, so each list may be
// passed once and its pointer is dead afterwards. A null list gives an empty result, as
// CoTaskMemFree accepts null.
std::vector<std::string> TakeNames(char **names)
{
    std::vector<std::string> out;
    for (char **p = names; p && *p; ++p) {
        out.emplace_back(*p);
        CoTaskMemFree(*p);
    }
    CoTaskMemFree(names);
    return out;
}
} // namespace

TEST_F(Objects, NameListsFromTheTaskAllocator)
{
    char **names = nullptr;
    char **addresses = nullptr;
    ASSERT_EQ(s.GetCommList(&names), 0u);
    EXPECT_EQ(TakeNames(names), std::vector<std::string>{"port"});

    ASSERT_EQ(s.GetDeviceList("port", &names, &addresses), 0u);
    EXPECT_EQ(TakeNames(addresses), std::vector<std::string>{"1"});
    EXPECT_EQ(TakeNames(names), std::vector<std::string>{"dev"});

    // Several items, two of them temporary ones without a name.
    AddItem("a", "0001");
    HSHandle t1 = 0, t2 = 0;
    ASSERT_EQ(s.CreateIOPoint("port", "dev", "0002", 1, VT_UI2, &t1), 0u);
    ASSERT_EQ(s.CreateIOPoint("port", "dev", "0003", 1, VT_UI2, &t2), 0u);
    VARTYPE *types = nullptr;
    WORD *access = nullptr;
    ASSERT_EQ(s.GetDeviceIOPointList("port", "dev", &names, &addresses, &types, &access), 0u);
    // The four arrays run in parallel, one index for each item. The two text arrays have an extra
    // null entry, here at index 3 after three items.
    EXPECT_EQ(names[3], nullptr);
    EXPECT_EQ(addresses[3], nullptr);
    // No order is assumed, so the named item is searched for. The temporary ones must have a
    // non-null text as name: a null entry would break this comparison and would also end TakeNames
    // before it reached three.
    for (int i = 0; i < 3; ++i) {
        if (std::string(names[i]) == "a") {
            EXPECT_EQ(types[i], VT_UI2);
            EXPECT_EQ(access[i], 2);
            EXPECT_STREQ(addresses[i], "0001");
        }
    }
    // These two hold plain values, so one free each is enough, with no entries to release first.
    CoTaskMemFree(types);
    CoTaskMemFree(access);
    auto addr = TakeNames(addresses);
    std::sort(addr.begin(), addr.end());
    EXPECT_EQ(addr, (std::vector<std::string>{"0001", "0002", "0003"}));
    EXPECT_EQ(TakeNames(names).size(), 3u);

    Record comm = FakeCommRecord();
    ASSERT_EQ(s.AddCommResource("empty", comm.Get(), nullptr, 1, nullptr), 0u);
    // A port without devices is a success and still yields allocated arrays holding just the
    // terminator, which the caller has to free as well.
    ASSERT_EQ(s.GetDeviceList("empty", &names, &addresses), 0u);
    EXPECT_EQ(names[0], nullptr);
    EXPECT_EQ(addresses[0], nullptr);
    TakeNames(names);
    TakeNames(addresses);
    // Here names still holds the pointer freed just above, so the null check proves that the
    // failing call overwrites it.
    EXPECT_EQ(s.GetDeviceList("nope", &names, &addresses), DWORD(HS_NAME_NOT_FOUND));
    EXPECT_EQ(names, nullptr);
}

TEST_F(Objects, TerminateDropsCallbacksOfAThreadThatNeverWaits)
{
    const HSHandle item = AddItem("nw", "nw");
    // Callbacks of this kind run inside a wait of the thread that started the task, so without a
    // wait there is nowhere to deliver them.
    HSHandle sync = 0;
    ASSERT_EQ(s.CreateSynchCBCompletion(Recorder::Callback, &sync), 0u);
    Recorder r;
    WORD buf = 0;
    std::thread other([&] {
        HSHandle task = 0;
        EXPECT_EQ(s.ReadA(item, &buf, sizeof buf, sync, &r, &task), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // never waits
    });
    other.join();
    // Terminate has to return although a callback is still owed to a thread that has ended, and it
    // must not run that callback on the calling thread instead: the count stays 0.
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    EXPECT_EQ(r.Count(), 0u);
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
}
