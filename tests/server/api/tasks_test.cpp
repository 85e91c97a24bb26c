// Tasks through the exports: one-shot reads and writes, advise cycles with
// report-on-change and overflow, stop and clear, and the order in which a
// resource's worker serves its queue.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "fixture.h"

using namespace std::chrono_literals;

using Tasks = FakeServerTest;

TEST_F(Tasks, ReadAIntoTheCallersBufferOrAnOwnedSlot)
{
    const HSHandle item = AddItem("pair", "pair", VT_UI2, 2);
    const WORD values[2] = {0x1111, 0x2222};
    s.FakeSetValue("pair", values, sizeof values);
    const HSHandle completion = AsyncCompletion();

    // Exactly the data size: the device writes into the caller's buffer.
    WORD full[2] = {};
    Recorder r1;
    HSHandle task = 0;
    ASSERT_EQ(s.ReadA(item, full, sizeof full, completion, &r1, &task), 0u);
    ASSERT_TRUE(r1.WaitFor(1));
    EXPECT_EQ(r1.Deliveries()[0].status, 0u);
    EXPECT_EQ(full[0], 0x1111);
    EXPECT_EQ(full[1], 0x2222);
    EXPECT_EQ(s.Wait(task, 5000), 0u);
    EXPECT_EQ(s.Clear(task), 0u);

    // One byte short: an owned slot, and only the caller's size comes back.
    uint8_t shortBuf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    Recorder r2;
    ASSERT_EQ(s.ReadA(item, shortBuf, 3, completion, &r2, &task), 0u);
    ASSERT_TRUE(r2.WaitFor(1));
    EXPECT_EQ(shortBuf[0], 0x11);
    EXPECT_EQ(shortBuf[2], 0x22);
    EXPECT_EQ(shortBuf[3], 0xAA) << "a byte past the caller's size was written";
    EXPECT_EQ(s.Wait(task, 5000), 0u);
    EXPECT_EQ(s.Clear(task), 0u);
}

TEST_F(Tasks, ReadAndWriteRunSynchronously)
{
    const HSHandle item = AddItem("w", "w");
    SetWord("w", 0xBEEF);
    WORD got = 0;
    double date = 0;
    EXPECT_EQ(s.Read(item, &got, sizeof got, &date), 0u);
    EXPECT_EQ(got, 0xBEEF);
    EXPECT_GT(date, 40000.0); // a plausible present-day OLE DATE
    EXPECT_EQ(s.Read(item, &got, sizeof got, nullptr), 0u);

    const WORD out = 0x0102;
    EXPECT_EQ(s.Write(item, &out, sizeof out), 0u);
    WORD written = 0;
    EXPECT_EQ(s.FakeGetWritten("w", &written, sizeof written), 2u);
    EXPECT_EQ(written, 0x0102);

    s.FakeSetFailure("w", HS_DEVICE_OFFLINE, 1);
    EXPECT_EQ(s.Read(item, &got, sizeof got, nullptr), DWORD(HS_DEVICE_OFFLINE));
    EXPECT_EQ(s.Read(999, &got, sizeof got, nullptr), DWORD(HS_INVALID_ITEM));
}

TEST_F(Tasks, WriteConvertsTheRequestedTypeOrFails)
{
    // Native VT_UI2, delivered to the client as VT_R8.
    Record rec;
    rec.I2(1).UI1(2).Bool(false).I2(VT_R8).I2(VT_UI2).R8(100.0).I4(1).Text("conv");
    HSHandle item = 0;
    ASSERT_EQ(s.AddIOPoint(device, "conv", rec.Get(), &item, 1, nullptr), 0u);
    const double seven = 7.0;
    EXPECT_EQ(s.Write(item, &seven, sizeof seven), 0u);
    WORD written = 0;
    ASSERT_EQ(s.FakeGetWritten("conv", &written, sizeof written), 2u);
    EXPECT_EQ(written, 7);
    const double tooBig = 1e9;
    EXPECT_EQ(s.Write(item, &tooBig, sizeof tooBig), DWORD(HS_CONVERSION_FAILED));
    ASSERT_EQ(s.FakeGetWritten("conv", &written, sizeof written), 2u);
    EXPECT_EQ(written, 7) << "a failed conversion must not reach the device";
}

TEST_F(Tasks, ReportOnChangeDeliversOnlyChanges)
{
    const HSHandle item = AddItem("roc", "roc");
    SetWord("roc", 5);
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    WORD buf = 0;
    HSHandle task = 0;
    ASSERT_EQ(s.Advise(item, 10, 0x101 /* only the low byte counts */, &buf, sizeof buf, completion, &r, &task), 0u);
    std::this_thread::sleep_for(150ms);
    EXPECT_GE(s.FakeReadCount("roc"), 5u);
    EXPECT_EQ(r.Count(), 1u) << "constant data and status are delivered once";

    s.FakeSetFailure("roc", HS_DEVICE_OFFLINE, 1);
    ASSERT_TRUE(r.WaitFor(2));
    EXPECT_EQ(r.Deliveries()[1].status, DWORD(HS_DEVICE_OFFLINE)) << "a status change is delivered";
    s.FakeSetFailure("roc", 0, 0);
    SetWord("roc", 6);
    ASSERT_TRUE(r.WaitFor(3));
    StopAndClear(task);
    const auto last = r.Deliveries().back();
    EXPECT_EQ(last.status, DWORD(HS_TASK_TERMINATED));
}

TEST_F(Tasks, OverflowIsReportedOnceAndDeliveriesResume)
{
    const HSHandle item = AddItem("ov", "ov");
    s.FakeSetCounting("ov", TRUE);
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    r.Close(); // the first callback blocks: no slot is handed back
    WORD buf = 0;
    HSHandle task = 0;
    ASSERT_EQ(s.Advise(item, 5, FALSE, &buf, sizeof buf, completion, &r, &task), 0u);
    ASSERT_TRUE(r.WaitFor(1));
    std::this_thread::sleep_for(200ms); // many runs find no free slot
    r.Open();
    ASSERT_TRUE(r.WaitFor(6));
    StopAndClear(task);
    const auto all = r.Deliveries();
    const auto isOverflow = [](const Delivery &d) { return d.status == 32807; };
    // A slow callback thread may let the ring fill again later; each time the
    // ring is full, the overflow is told once, never twice in a row.
    EXPECT_GE(std::count_if(all.begin(), all.end(), isOverflow), 1);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end(),
                                 [&](const Delivery &a, const Delivery &b) { return isOverflow(a) && isOverflow(b); }),
              all.end())
        << "one overflow report for each time the ring is full; statuses: " << [&] {
               std::string seq;
               for (const auto &d : all)
                   seq += std::to_string(d.status) + ' ';
               return seq;
           }();
    const auto firstOverflow = std::find_if(all.begin(), all.end(), [](const Delivery &d) { return d.status == 32807; });
    EXPECT_TRUE(std::any_of(firstOverflow, all.end(), [](const Delivery &d) { return d.status == 0; }))
        << "data deliveries resume after the overflow";
}

TEST_F(Tasks, ClearRefusesARunningAdviseUntilItsLastDelivery)
{
    const HSHandle item = AddItem("a", "a");
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    WORD buf = 0;
    HSHandle task = 0;
    ASSERT_EQ(s.Advise(item, 20, FALSE, &buf, sizeof buf, completion, &r, &task), 0u);
    ASSERT_TRUE(r.WaitFor(1));
    EXPECT_EQ(s.Clear(task), DWORD(HS_TASK_STILL_PENDING));
    EXPECT_EQ(s.ReleaseCompletion(completion), DWORD(HS_COMPLETION_IN_USE));
    EXPECT_EQ(s.DestroyHandle(task), DWORD(HS_INVALID_HANDLE));
    EXPECT_EQ(s.Stop(task), 0u);
    EXPECT_EQ(s.Wait(task, 5000), 0u);
    EXPECT_EQ(r.Deliveries().back().status, DWORD(HS_TASK_TERMINATED));
    const size_t count = r.Count();
    EXPECT_EQ(s.Stop(task), 0u) << "a second stop after the last delivery changes nothing";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.Count(), count);
    EXPECT_EQ(s.Clear(task), 0u);
    EXPECT_EQ(s.Clear(task), 0u) << "a handle that names nothing";
    EXPECT_EQ(s.ReleaseCompletion(completion), 0u);
}

TEST_F(Tasks, AdvisePeriodCountsFromTheStartOfTheRun)
{
    const HSHandle item = AddItem("p", "p");
    s.FakeSetCounting("p", TRUE);
    s.FakeSetLatency(40);
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    WORD buf = 0;
    HSHandle task = 0;
    ASSERT_EQ(s.Advise(item, 100, FALSE, &buf, sizeof buf, completion, &r, &task), 0u);
    std::this_thread::sleep_for(1050ms);
    StopAndClear(task);
    // Runs start every 100 ms (about 10 in a second), not every 140 ms (7).
    const size_t runs = s.FakeReadCount("p");
    EXPECT_GE(runs, 9u);
    EXPECT_LE(runs, 12u);
}

TEST_F(Tasks, ReadsAreServedBeforeAnAdviseThatIsNotDue)
{
    const HSHandle item = AddItem("q", "q");
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    WORD a = 0, b = 0, c = 0;
    HSHandle advise = 0, read1 = 0, read2 = 0;
    ASSERT_EQ(s.Advise(item, 100000, FALSE, &a, sizeof a, completion, &r, &advise), 0u);
    ASSERT_TRUE(r.WaitFor(1));
    // The advise now waits at the head of the queue, due in 100 s; the reads
    // queued behind it are served at once.
    ASSERT_EQ(s.ReadA(item, &b, sizeof b, completion, &r, &read1), 0u);
    ASSERT_EQ(s.ReadA(item, &c, sizeof c, completion, &r, &read2), 0u);
    EXPECT_EQ(s.Wait(read1, 2000), 0u);
    EXPECT_EQ(s.Wait(read2, 2000), 0u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.Count(), 3u) << "the advise ran again before it was due";
    // A stop makes the advise due at once.
    EXPECT_EQ(s.Stop(advise), 0u);
    ASSERT_TRUE(r.WaitFor(4, 1000));
    EXPECT_EQ(r.Deliveries()[3].status, DWORD(HS_TASK_TERMINATED));
    EXPECT_EQ(s.Wait(advise, 5000), 0u);
    EXPECT_EQ(s.Clear(advise), 0u);
    EXPECT_EQ(s.Clear(read1), 0u);
    EXPECT_EQ(s.Clear(read2), 0u);
}

TEST_F(Tasks, TerminateDeliversEveryQueuedTaskOnceAsTerminated)
{
    const HSHandle item = AddItem("t", "t");
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    s.FakeSetLatency(200);
    WORD bufs[5] = {};
    HSHandle tasks[5] = {};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(s.ReadA(item, &bufs[i], 2, completion, &r, &tasks[i]), 0u);
    std::this_thread::sleep_for(50ms); // the first is running, four wait
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    const auto all = r.Deliveries();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Delivery &d) { return d.status == 32768; }), 4);
    for (const auto &d : all) // the drained ones carry the time of their delivery, not of the time base's zero
        EXPECT_NEAR(d.date, all[0].date, 60.0 / 86400) << "status " << d.status;
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u); // for TearDown
}

TEST_F(Tasks, WaitAndWaitForGroup)
{
    const HSHandle item = AddItem("g", "g");
    HSHandle sync = 0;
    ASSERT_EQ(s.CreateSynchCBCompletion(Recorder::Callback, &sync), 0u);
    Recorder r;
    WORD buf = 0;
    HSHandle task = 0;
    s.FakeSetLatency(100);
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, sync, &r, &task), 0u);
    EXPECT_EQ(s.Wait(task, 0), DWORD(HS_TIMEOUT));
    EXPECT_EQ(s.Wait(sync, 0), DWORD(HS_INVALID_TASK));

    HSHandle group[3] = {task, task, task};
    DWORD count = 3;
    EXPECT_EQ(s.WaitForGroup(group, &count, 5000, TRUE), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(group[0], task);
    EXPECT_EQ(r.Count(), 1u) << "the synchronous callback ran inside the wait";
    EXPECT_EQ(s.Clear(task), 0u);

    // With waitAll clear the first finished task comes back first.
    s.FakeSetLatency(0);
    HSHandle slow = 0, fast = 0;
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, sync, &r, &fast), 0u);
    s.FakeSetLatency(300);
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, sync, &r, &slow), 0u);
    HSHandle two[2] = {slow, fast};
    count = 2;
    EXPECT_EQ(s.WaitForGroup(two, &count, 5000, FALSE), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(two[0], fast);
    count = 1;
    EXPECT_EQ(s.WaitForGroup(&slow, &count, 5000, TRUE), 0u);
    EXPECT_EQ(s.Clear(fast), 0u);
    EXPECT_EQ(s.Clear(slow), 0u);

    count = 0;
    EXPECT_EQ(s.WaitForGroup(nullptr, &count, HS_INFINITE, FALSE), 0u) << "an empty group returns at once";
    HSHandle bad = sync;
    count = 1;
    EXPECT_EQ(s.WaitForGroup(&bad, &count, 0, TRUE), DWORD(HS_INVALID_TASK));
}

namespace {
std::atomic<int> g_calls{0};
void ThrowingCallback(HSHandle, DWORD, void *, DWORD, double, void *)
{
    if (g_calls++ == 0)
        throw std::runtime_error("callback failure");
}
} // namespace

TEST_F(Tasks, ACallbackThatThrowsDoesNotStopTheNextDelivery)
{
    const HSHandle item = AddItem("x", "x");
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateAsynchCBCompletion(ThrowingCallback, &completion), 0u);
    WORD buf = 0;
    HSHandle t1 = 0, t2 = 0;
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, completion, nullptr, &t1), 0u);
    ASSERT_EQ(s.ReadA(item, &buf, sizeof buf, completion, nullptr, &t2), 0u);
    EXPECT_EQ(s.Wait(t1, 5000), 0u);
    EXPECT_EQ(s.Wait(t2, 5000), 0u);
    EXPECT_EQ(g_calls.load(), 2);
}

TEST_F(Tasks, HandleChecksOfTheTaskExports)
{
    const HSHandle item = AddItem("h", "h");
    const HSHandle completion = AsyncCompletion();
    WORD buf = 0;
    HSHandle task = 0;
    EXPECT_EQ(s.ReadA(completion, &buf, 2, completion, nullptr, &task), DWORD(HS_INVALID_ITEM));
    EXPECT_EQ(s.ReadA(item, &buf, 2, item, nullptr, &task), DWORD(HS_INVALID_COMPLETION));
    EXPECT_EQ(s.WriteA(item, &buf, 2, 0, nullptr, &task), DWORD(HS_INVALID_COMPLETION));
    EXPECT_EQ(s.Advise(device, 100, FALSE, &buf, 2, completion, nullptr, &task), DWORD(HS_INVALID_ITEM));
    EXPECT_EQ(s.Stop(item), DWORD(HS_INVALID_TASK));
    EXPECT_EQ(s.Clear(completion), DWORD(HS_INVALID_TASK));
    EXPECT_EQ(s.ReleaseCompletion(item), DWORD(HS_INVALID_COMPLETION));
    EXPECT_EQ(s.ReleaseCompletion(99999), 0u);
}

// Each run of an advise task is due a whole number of periods after its
// first: a late start never moves the schedule. A run longer than two
// periods makes the next one due at once, on the grid, without catching up
// the periods it missed. Several items of one device each keep their own
// schedule, also when the device reads the due ones together.
TEST_F(Tasks, AdviseRunsKeepToTheirPeriodGrid)
{
    struct Case {
        DWORD latencyMs;
        bool merging;
        int64_t minStepPeriods; // the least distance between two runs
    };
    const Case cases[] = {{0, false, 1}, {25, false, 2}, {0, true, 1}, {25, true, 2}};
    constexpr DWORD kPeriodMs = 10;
    constexpr int kItems = 3;
    constexpr size_t kRuns = 25;
    const int64_t period = int64_t(kPeriodMs) * s.TicksPerMs();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latencyMs << " ms, merging " << c.merging);
        s.FakeSetLatency(c.latencyMs);
        s.FakeSetMerging(c.merging);
        const HSHandle completion = AsyncCompletion();
        Recorder r[kItems];
        WORD bufs[kItems] = {};
        HSHandle tasks[kItems] = {};
        std::string addresses[kItems];
        for (int i = 0; i < kItems; ++i) {
            addresses[i] = "grid" + std::to_string(c.latencyMs) + (c.merging ? "m" : "") + "_" + std::to_string(i);
            const HSHandle item = AddItem(addresses[i], addresses[i]);
            ASSERT_EQ(s.Advise(item, kPeriodMs, FALSE, &bufs[i], sizeof(WORD), completion, &r[i], &tasks[i]), 0u);
        }
        const DWORD batchesBefore = s.FakeReadCount("batch");
        // Results, not the overflow reports of a callback thread that lags.
        for (auto &rec : r)
            ASSERT_TRUE(rec.WaitForStatus(kRuns, 0, 60000));
        if (c.merging) {
            EXPECT_GT(s.FakeReadCount("batch"), batchesBefore) << "no runs were merged";
        }
        for (HSHandle t : tasks)
            StopAndClear(t);
        for (int i = 0; i < kItems; ++i) {
            SCOPED_TRACE(addresses[i]);
            std::vector<int64_t> due(kRuns), started(kRuns);
            ASSERT_EQ(s.FakeDueTimes(addresses[i].c_str(), due.data(), DWORD(kRuns)), kRuns);
            ASSERT_EQ(s.FakeReadTimes(addresses[i].c_str(), started.data(), DWORD(kRuns)), kRuns);
            for (size_t k = 1; k < kRuns; ++k) {
                const int64_t step = due[k] - due[k - 1];
                EXPECT_EQ(step % period, 0) << "run " << k << " is off its schedule by " << step % period << " ticks";
                EXPECT_GE(step / period, c.minStepPeriods) << "run " << k;
                EXPECT_GE(started[k], due[k]) << "run " << k << " started before it was due";
            }
        }
        EXPECT_EQ(s.ReleaseCompletion(completion), 0u);
    }
    s.FakeSetMerging(FALSE);
}

// A caller blocked in Read sleeps until its result is there: it is not woken
// every millisecond to look, and it returns once the result came.
TEST_F(Tasks, ABlockedReadSleepsUntilItsResultComes)
{
    const HSHandle item = AddItem("sleep", "sleep");
    SetWord("sleep", 0x5A5A);
    s.FakeSetLatency(400);
    std::atomic<bool> returned{false};
    DWORD status = 1;
    WORD got = 0;
    long switches = -1;
    std::thread reader([&] {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        status = s.Read(item, &got, sizeof got, nullptr);
        getrusage(RUSAGE_THREAD, &after);
        switches = after.ru_nvcsw - before.ru_nvcsw;
        returned = true;
    });
    // Far beyond the device's time, so that only a wait that is never woken
    // fails here.
    for (int i = 0; i < 300 && !returned; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(returned.load()) << "Read did not return after its result came";
    reader.join();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(got, 0x5A5A);
    // A 1 ms poll would give about 400 voluntary switches.
    EXPECT_LT(switches, 20) << "the reading thread woke " << switches << " times while it waited";
}

TEST_F(Tasks, AWriteOfNothingIsRefusedAndSendsNothing)
{
    const HSHandle item = AddItem("none", "none");
    const HSHandle completion = AsyncCompletion();
    Recorder r;
    const WORD v = 0xFFFF;
    HSHandle task = 0;
    EXPECT_EQ(s.Write(item, nullptr, 2), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(s.Write(item, nullptr, 0), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(s.Write(item, &v, 0), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(s.WriteA(item, nullptr, 2, completion, &r, &task), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(s.WriteA(item, &v, 0, completion, &r, &task), DWORD(HS_GENERAL_ERROR));
    EXPECT_EQ(task, 0u);
    WORD written = 0;
    EXPECT_EQ(s.FakeGetWritten("none", &written, sizeof written), 0u);
    EXPECT_EQ(r.Count(), 0u);
    // A bad item handle still says so first.
    EXPECT_EQ(s.Write(999, nullptr, 0), DWORD(HS_INVALID_ITEM));
}

// Terminate while many advise tasks run on several resources: each is
// delivered once with 32768, and nothing comes after.
TEST_F(Tasks, TerminateUnderLoadDeliversEachAdviseOnceAsTerminated)
{
    constexpr int kResources = 4, kPerResource = 8;
    const HSHandle completion = AsyncCompletion();
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<WORD> bufs(kResources * kPerResource);
    std::vector<HSHandle> tasks;
    for (int r = 0; r < kResources; ++r) {
        Record comm = FakeCommRecord();
        Record dev = FakeDeviceRecord();
        HSHandle res = 0, dv = 0;
        const std::string n = "load" + std::to_string(r);
        ASSERT_EQ(s.AddCommResource(n.c_str(), comm.Get(), &res, 1, nullptr), 0u);
        ASSERT_EQ(s.AddDevice(res, (n + "dev").c_str(), dev.Get(), &dv, 1, nullptr), 0u);
        for (int i = 0; i < kPerResource; ++i) {
            const std::string a = n + "_" + std::to_string(i);
            const HSHandle item = AddItem(a, a, VT_UI2, 1, false, dv);
            recorders.push_back(std::make_unique<Recorder>());
            HSHandle t = 0;
            ASSERT_EQ(s.Advise(item, 10, FALSE, &bufs[tasks.size()], sizeof(WORD), completion,
                               recorders.back().get(), &t),
                      0u);
            tasks.push_back(t);
        }
    }
    for (auto &r : recorders)
        ASSERT_TRUE(r->WaitFor(3));
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    for (size_t i = 0; i < recorders.size(); ++i) {
        const auto all = recorders[i]->Deliveries();
        const auto terminated =
            std::count_if(all.begin(), all.end(), [](const Delivery &d) { return d.status == HS_TASK_TERMINATED; });
        EXPECT_EQ(terminated, 1) << "task " << i;
        EXPECT_EQ(all.back().status, DWORD(HS_TASK_TERMINATED)) << "task " << i << ": a delivery after the last";
    }
    std::this_thread::sleep_for(50ms);
    for (auto &r : recorders)
        EXPECT_EQ(r->Deliveries().back().status, DWORD(HS_TASK_TERMINATED));
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u); // for TearDown
}
