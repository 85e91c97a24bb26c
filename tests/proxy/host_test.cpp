// The proxy as its hosts see it: the stand-in hosts run scenarios and
// journal every call; starts, reports, values, writes and shut-downs are
// read from the journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host_run.h"
#include "plant_file.h"

namespace {

const std::string kTestServer = LibPath("libvarnex-test.so");

// Three tags of the fake plant, each: ref,comm\device,item,type,access,report.
const std::string kThreeTags = " 1,port\\dev,a,0,0,1 2,port\\dev,b,0,0,1 3,port\\dev,c,0,0,1";

// Each test builds a script of one command per line, gives it to Run and judges the returned
// journal. The whole script has been carried out by then, so waiting has to be done by await lines
// inside it.
class ProxyHost : public ::testing::Test {
protected:
    // Declared before plant, because plant's initialiser calls dir.Path and members are
    // initialised in the order of their declaration.
    ScratchDir dir{"proxy"};
    std::string plant = dir.Path("plant.hsq");

    // A run that ends normally and writes nothing to standard error (a
    // sanitizer's report would go there).
    HostRun Run(const std::string &program, const std::string &script)
    {
        HostRun run = RunHost(dir, program, script);
        // Expectations, not assertions: after a failure the run is still returned, and the test
        // can go on to judge its journal.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        return run;
    }
    // A fake plant with the given items, the test library launched and its fake installed.
    std::string FakeStart(const std::vector<FakeItem> &items)
    {
        WriteFakePlant(plant, items);
        return "launch " + kTestServer + "\nfake\n";
    }
};

TEST_F(ProxyHost, MissingConfigurationFileReportsAndFailsEveryTag)
{
    HostRun run = Run("vxdbhost", "launch " + kTestServer + "\nstart 1 Plant " + dir.Path("none.hsq") + kThreeTags + "\n");
    SCOPED_TRACE(run.Journal());
    ASSERT_EQ(run.Count("KSEPostErrorMessage"), 1u);
    EXPECT_NE(run.With("KSEPostErrorMessage")[0].find("flags=0x8000 text=Unable to open Varnex configuration file"),
              std::string::npos);
    auto values = run.With("KSEWriteInputQ");
    ASSERT_EQ(values.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(values[size_t(i)].find("ref=" + std::to_string(i + 1) +
                                         " type=0 value=0 time="),
                  std::string::npos);
    // -163797 is 0xFFFD802B as a signed number: 0x802B is 32811, and -3 * 65536 + 32811 = -163797.
    for (const auto &v : values)
        EXPECT_NE(v.find("code=-163797 flags=0x8000 text=-"), std::string::npos) << v;
    EXPECT_EQ(run.Count("ProxyInitServer id=1 result=0"), 1u);
}

TEST_F(ProxyHost, FailedBindingsReportTheirCause)
{
    WriteFakePlant(plant, {});
    // One row per way to fail: no library named, a library that loads but lacks GetHandle, and a
    // path with no file. 127 and 126 are the Windows codes for a procedure and a module that were
    // not found. The last column is the code the polling host sees for the same failure.
    struct Case {
        std::string launch; // "" = no "Launch" value
        std::string report;
        std::string lastErrorCode;
    } cases[] = {
        {"", "Plant server failed to launch", "0xFF378040"},
        {LibPath("libvxproxy-stub.so"), "System error, 127 launching Plant", "0xFFFD8044"},
        {dir.Path("missing.so"), "System error, 126 launching Plant", "0xFFFD8044"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        const std::string launch = c.launch.empty() ? "nolaunch\n" : "launch " + c.launch + "\n";
        const std::string start = "start 1 Plant " + plant + " 7,port\\dev,a,0,0,1\n";
        HostRun db = Run("vxdbhost", launch + start);
        SCOPED_TRACE(db.Journal());
        EXPECT_EQ(db.Count("flags=0x8000 text=" + c.report), 1u);
        EXPECT_EQ(db.Count("KSEWriteInputQ ref=7 type=0 value=0"), 1u);
        EXPECT_EQ(db.Count("code=-163797"), 1u);

        // The same start in the other host, where the script fetches the results itself with error
        // and transfer. The value therefore shows up as one queued entry and one fired occurrence
        // instead of a KSEWriteInputQ line.
        HostRun gl = Run("vxglhost", launch + "poll off\n" + start + "error\ntransfer\n");
        SCOPED_TRACE(gl.Journal());
        EXPECT_EQ(gl.Count("SrvErrToGL result=0 server=Plant code=" + c.lastErrorCode + " flag=0"), 1u);
        EXPECT_EQ(gl.Count("message=" + c.report), 1u);
        EXPECT_EQ(gl.Count("queued ref=7 value=0"), 1u);
        EXPECT_EQ(gl.Count("fire occurrence=1"), 1u);
    }
}

TEST_F(ProxyHost, NameTablesThatDoNotDescribeTheTagsFailTheStart)
{
    WriteFakePlant(plant, {});
    // Each suffix spoils one row count: 2 is less than the number of tags, -1 is negative and
    // 2147483647 is the largest signed 32-bit number. Run demands exit code 0, so a crash over the
    // tables would fail the test too.
    for (const char *bad : {" comm-rows=2", " item-rows=-1", " item-rows=2147483647"}) {
        HostRun run = Run("vxdbhost", "launch " + kTestServer + "\nstart 1 Plant " + plant + kThreeTags + bad + "\n");
        SCOPED_TRACE(run.Journal());
        EXPECT_EQ(run.Count("flags=0x8000 text=Fatal system error launching Plant"), 1u);
        EXPECT_EQ(run.Count("code=-163797"), 3u);
        EXPECT_EQ(run.Count("ProxyInitServer id=1 result=0"), 1u);
    }
}

TEST_F(ProxyHost, StartWithoutTagsBindsOnlyAndShutsDown)
{
    WriteFakePlant(plant, {});
    // Shut down twice on purpose. The first call finds server 4 and leaves none remaining; the
    // second finds nothing under that id and gives result=0, and neither posts a message.
    HostRun run = Run("vxdbhost", "launch " + LibPath("libvarnex.so") + "\nstart 4 Plant " + plant +
                              "\nwrite 4 1=1\nshutdown 4\nshutdown 4\n");
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("ProxyInitServer id=4 result=1"), 1u);
    EXPECT_EQ(run.Count("WriteToDevice id=4 result=32800"), 1u); // no points
    EXPECT_EQ(run.Count("ShutdownServer result=1 remaining=0"), 1u);
    EXPECT_EQ(run.Count("ShutdownServer result=0"), 1u);
    EXPECT_EQ(run.Count("KSEPostErrorMessage"), 0u);
}

TEST_F(ProxyHost, ShutDownHandsThePollingHostTheName)
{
    WriteFakePlant(plant, {});
    HostRun run = Run("vxglhost", "launch " + LibPath("libvarnex.so") + "\nstart 4 Plant " + plant +
                                      "\nstart 5 Other " + plant + "\nshutdown 4\nshutdown 5\n");
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("ShutdownServer result=1 remaining=1 name=Plant"), 1u);
    EXPECT_EQ(run.Count("ShutdownServer result=1 remaining=0 name=Other"), 1u);
}

TEST_F(ProxyHost, SecondServerIsRefusedAndLeavesTheFirstRunning)
{
    std::string script = FakeStart({{"a", "a"}});
    // Waiting for the first value of tag 1 makes sure that the first server is delivering before
    // the second start is tried.
    script += "start 1 Plant " + plant + " 1,port\\dev,a,0,2,0\nawait 1 ref=1 \n";
    script += "start 2 Other " + plant + " 2,port\\dev,a,0,2,0\n";
    script += "write 1 1=3\nwritten a\nshutdown all\n";
    HostRun run = Run("vxdbhost", script);
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("ProxyInitServer id=1 result=1"), 1u);
    EXPECT_EQ(run.Count("flags=0x8000 text=Other server failed to launch"), 1u);
    EXPECT_EQ(run.Count("KSEWriteInputQ ref=2 type=0 value=0 "), 1u);
    EXPECT_EQ(run.Count("code=-163797"), 1u);
    // The refused start neither stopped the running server nor reported a shut-down.
    EXPECT_EQ(run.Count("WriteToDevice id=1 result=1"), 1u);
    EXPECT_EQ(run.Count("failed to shutdown"), 0u);
    EXPECT_EQ(run.Count("ShutdownServer result=1 remaining=0"), 1u);
}

TEST_F(ProxyHost, WritesTakeTextsInTurnSaturateAndRefuseNaN)
{
    std::string script = FakeStart({{"t1", "t1", VT_UI1, 4}, {"t2", "t2", VT_UI1, 3}, {"n", "n", VT_I2}});
    // The texts of one write stand in a single string and are cut off in the order of the entries,
    // not of the tags: from Zabcdxyz tag 3 takes 1 character (Z), tag 1 takes 4 (abcd) and tag 2
    // takes 3 (xyz).
    script += "start 1 Plant " + plant + " 1,port\\dev,t1,1,1,0 2,port\\dev,t2,1,1,0 3,port\\dev,n,0,1,0\n";
    // Tag 3 is numeric: its text flag skips it, but its text "Z" still comes first.
    script += "write 1 3=1t 1=4t 2=3t 3=nan texts=Zabcdxyz\nawait 2 KSEWriteInputQ\n";
    // The awaited counts are totals since the start: the first write completes for tags 1 and 2
    // only, and this one brings the third. Only then does the script look at what the items hold.
    script += "write 1 3=1e9\nawait 3 KSEWriteInputQ\nwritten t1\nwritten t2\nwritten n\nshutdown all\n";
    HostRun run = Run("vxdbhost", script);
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("written t1 61626364"), 1u); // "abcd"
    EXPECT_EQ(run.Count("written t2 78797a"), 1u);   // "xyz"
    EXPECT_EQ(run.Count("written n ff7f"), 1u);      // 32767
    // NaN is refused as a failed conversion, in the database's log.
    EXPECT_EQ(run.Count("KSEPostErrorMessage"), 1u);
    EXPECT_EQ(run.Count("flags=0x0000 text=The type coversion failed."), 1u);
    EXPECT_EQ(run.Count("KSEWriteInputQ ref=1 type=1 value=4 "), 1u);
    EXPECT_EQ(run.Count("KSEWriteInputQ ref=2 type=1 value=3 "), 1u);
}

TEST_F(ProxyHost, AdvisedValuesReachTheDatabase)
{
    std::string script = FakeStart({{"a", "a", VT_UI2}, {"b", "b", VT_I2}, {"c", "c", VT_UI4}});
    // The values are set before the start, as bytes with the low one first: 3412 is 0x1234, or
    // 4660. An all-ones pattern gives -1 in the signed item b and 4294967295 in the unsigned item
    // c.
    script += "value a 3412\nvalue b ffff\nvalue c ffffffff\n";
    script += "start 1 Plant " + plant + kThreeTags + "\nawait 3 code=0 flags=0x8000\nshutdown all\n";
    HostRun run = Run("vxdbhost", script);
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("ProxyInitServer id=1 result=1"), 1u);
    EXPECT_GE(run.Count("ref=1 type=0 value=4660 "), 1u);
    EXPECT_GE(run.Count("ref=2 type=0 value=-1 "), 1u);
    EXPECT_GE(run.Count("ref=3 type=0 value=4294967295 "), 1u);
    // Every advise ends once with "Task is terminated." as a warning (0x00C98000).
    for (int ref = 1; ref <= 3; ++ref) {
        auto values = run.With("KSEWriteInputQ ref=" + std::to_string(ref) + " ");
        EXPECT_EQ(std::count_if(values.begin(), values.end(),
                                [](const std::string &v) { return v.find("code=13205504 ") != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(run.Count("ShutdownServer result=1 remaining=0"), 1u);
}

TEST_F(ProxyHost, OfflineDeviceIsReportedOnceAndItsReturnOnce)
{
    // Two failed deliveries are awaited, not one, so that a second report of the same outage would
    // have had its chance to appear. Status 32827 is 0x803B and arrives as 0xFF9A803B, which is
    // -6651845 when signed.
    const std::string offline = FakeStart({{"a", "a", VT_UI2}}) + "failure a 32827 32827\nstart 1 Plant " + plant +
                                " 1,port\\dev,a,0,0,0\nawait 2 code=-6651845\n";
    HostRun run = Run("vxdbhost", offline + "failure a 0 0\nawait 1 back online\nshutdown all\n");
    SCOPED_TRACE(run.Journal());
    EXPECT_GE(run.Count("code=-6651845"), 2u);
    EXPECT_EQ(run.Count("flags=0x0000 text=Device 'dev' offline! : Plant"), 1u);
    EXPECT_EQ(run.Count("flags=0x0000 text=Device 'dev' back online! : Plant"), 1u);

    // The advise ending under the shut-down says nothing of the device.
    run = Run("vxdbhost", offline + "shutdown all\n");
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("code=13205504 "), 1u);
    EXPECT_EQ(run.Count("back online"), 0u);

    // A polling host gets the server's text as its last error, once.
    run = Run("vxglhost", offline + "shutdown all\n");
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("fire occurrence=2"), 1u);
    EXPECT_EQ(run.Count("SrvErrToGL result=0 server=Plant code=0xFF9A803B flag=0"), 1u);
    EXPECT_EQ(run.Count("message=The device is offline."), 1u);
}

TEST_F(ProxyHost, WriteCompletionsReachOnlyWriteOnlyTags)
{
    std::string script = FakeStart({{"rw", "rw"}, {"wo", "wo"}});
    // Tag 1 is read/write (its advise brings the value), tag 2 write-only.
    script += "start 1 Plant " + plant + " 1,port\\dev,rw,0,2,0 2,port\\dev,wo,0,1,0\nawait 1 ref=1\n";
    // The wait for ref=2 comes after the write because tag 2 gets no value before it. Server 9 was
    // never started, so the last write fails with 32800.
    script += "write 1 1=7 2=9\nawait 1 ref=2\nwrite 9 1=7\nshutdown all\n";
    HostRun run = Run("vxdbhost", script);
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("WriteToDevice id=1 result=1"), 1u);
    EXPECT_EQ(run.Count("WriteToDevice id=9 result=32800"), 1u);
    auto written = run.With("KSEWriteInputQ ref=2 ");
    // Exactly one line, the completion of the write: with no advise on a write-only tag, the
    // shut-down adds no termination warning for it.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("value=9 "), std::string::npos);
    EXPECT_NE(written[0].find("code=0 "), std::string::npos);
}

TEST_F(ProxyHost, ThrottleSendsFiveHundredWritesAndReportsTheEpisodeOnce)
{
    std::string script = FakeStart({{"wo", "wo"}});
    // The latency keeps the writes outstanding while the script goes on offering more. Of the 600,
    // 500 are sent and 100 dropped; the next 10 fall into the same episode and are dropped as
    // well, without a second report.
    script += "latency 100\nstart 1 Plant " + plant + " 1,port\\dev,wo,0,1,0\n";
    script += "repeat 1 600 1 5\nrepeat 1 10 1 5\nlatency 0\nshutdown all\n";
    HostRun run = Run("vxdbhost", script);
    SCOPED_TRACE(run.Journal());
    // One line per repeat command, whatever part of its writes was dropped: dropping does not turn
    // the result into a failure.
    EXPECT_EQ(run.Count("WriteToDevice id=1 result=1"), 2u);
    EXPECT_EQ(run.Count("500 writes are outstanding"), 1u);
    // Each sent write completes once, the last ones cut short by the shut-down.
    EXPECT_EQ(run.Count("KSEWriteInputQ ref=1 "), 500u);
}

TEST_F(ProxyHost, QueuedValuesStayUntilATransferSucceeds)
{
    std::string tags;
    // Eleven tags are one more than the ten entries a value queue starts with, so the queue has to
    // grow while the failed start fills it.
    for (int i = 1; i <= 11; ++i)
        tags += " " + std::to_string(i) + ",port\\dev,a,0,0,1";
    HostRun run = Run("vxglhost", "poll off\nstart 1 Plant " + dir.Path("none.hsq") + tags +
                                      "\nresizefail 1\ntransfer\ntransfer\ntransfer\n");
    SCOPED_TRACE(run.Journal());
    EXPECT_EQ(run.Count("fire occurrence=1"), 11u);
    auto transfers = run.With("TransferToGL");
    ASSERT_EQ(transfers.size(), 3u);
    // The first transfer fails on the resize and hands over nothing, yet loses nothing: the second
    // delivers all 11, and the third finds an empty queue, which is a success with count 0.
    EXPECT_EQ(transfers[0], "TransferToGL result=2 count=0");
    EXPECT_EQ(transfers[1], "TransferToGL result=0 count=11");
    EXPECT_EQ(transfers[2], "TransferToGL result=0 count=0");
    EXPECT_EQ(run.Count("queued ref="), 11u);
    EXPECT_EQ(run.Count("queued ref=11 value=0"), 1u);
}

TEST_F(ProxyHost, PollingHostWithoutTableEndsAtItsFirstOccurrence)
{
    // RunHost directly, since Run would demand exit code 0 and an empty error output. The process
    // ends inside the start, so no ProxyInitServer result is journaled.
    HostRun run = RunHost(dir, "vxdbhost", "mode 0\nstart 1 Plant " + dir.Path("none.hsq") + kThreeTags + "\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "Fatal Error: GLINTOR.LIB was not called from a Glintor process.\n");
    EXPECT_EQ(run.Count("ProxyInitServer"), 0u);
}

} // namespace
