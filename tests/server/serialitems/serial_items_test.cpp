// Serial items end to end on the simulated network: the frames they send,
// identification, retries, resends, scaling and combined advise reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "serial_fixture.h"

using namespace std::chrono_literals;
using SerialItems = SerialServerTest;

namespace {

// A command frame: content, the checksum of everything after ">", CR.
std::string Frame(const std::string &content)
{
    // Adds up the bytes after ">". For ">03!A" that is 0x30 + 0x33 + 0x21 + 0x41 = 0xC5, so the
    // frame becomes ">03!AC5" and CR.
    unsigned sum = 0;
    // Starts at 1 because the leading ">" is not part of the checksum. The cast keeps bytes from
    // 0x80 up from being added as negative numbers.
    for (size_t i = 1; i < content.size(); ++i)
        sum += static_cast<unsigned char>(content[i]);
    // Room for two hexadecimal digits and the terminator; the mask below keeps the sum to two
    // digits.
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
    return content + cs + "\r";
}

bool Contains(const std::vector<std::string> &frames, const std::string &frame)
{
    // Compares whole frames, so the checksum and the CR must match as well as the content.
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

size_t CountPrefix(const std::vector<std::string> &frames, const std::string &prefix)
{
    // rfind with position 0 can match only at the start of the frame, which makes it a prefix
    // test. Callers use it where the rest of the frame does not matter.
    return size_t(std::count_if(frames.begin(), frames.end(),
                                [&](const std::string &f) { return f.rfind(prefix, 0) == 0; }));
}

} // namespace

// Pins the order of the start-up traffic: "!A" identifies, "!E" fetches the ranges, two "!Q"
// frames set the watchdog, and only then does "!G" read the data.
TEST_F(SerialItems, FirstReadIdentifiesReadsRangesArmsTheWatchdogThenReads)
{
    Start({{3, "vx3108"}});
    // The network module's device: its watchdog delay goes to the "Q" frame.
    Device("net", {0, 0x0110, 1, 0, 1230});
    const HSHandle dev = Device("ai", {3, 0x0181, 1, 2});
    const HSHandle item = Item(dev, "ai0", 2, VT_R4, 0, 1, "0001");
    float value = 1.0f;
    ASSERT_EQ(s.Read(item, &value, sizeof value, nullptr), 0u);
    const auto frames = Received();
    // Stops the test here if frames are missing, because the lines below index up to frames[4].
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(frames[0], ">03!AC5\r");
    // Only the start is compared, so the tail and checksum of this frame are left open.
    EXPECT_EQ(frames[1].rfind(">03!E00FF0000100001", 0), 0u) << frames[1];
    EXPECT_EQ(frames[2], Frame(">03!Q0014"));
    // 1230 / 10 = 123 = 0x7B. The frame goes to address 00, the network module, although the item
    // being read belongs to the module at address 03.
    EXPECT_EQ(frames[3], Frame(">00!Q007B")) << "1230 ms in 10 ms units";
    EXPECT_EQ(frames[4], Frame(">03!G0001"));
    // The second read goes straight to the data.
    sim->Log().Clear();
    ASSERT_EQ(s.Read(item, &value, sizeof value, nullptr), 0u);
    // Comparing the whole log shows that identification, ranges and watchdog are not repeated once
    // the first read has done them.
    EXPECT_EQ(Received(), std::vector<std::string>{frames[4]});
}

// The mask "0005" selects channels 0 and 2. Values are packed in channel order, so channel 2
// arrives in v[1], not v[2], and the two raw ends 0 and 65535 become -10 and 10.
TEST_F(SerialItems, AnalogValuesAreScaledLowestChannelRightmost)
{
    Start({{2, "vx3108"}});
    const HSHandle dev = Device("ai", {2, 0x0181});
    const HSHandle item = Item(dev, "ai", 2, VT_R4, 0, 2, "0005");
    sim->SetValue(2, 0, 0);     // channel 0: low end
    sim->SetValue(2, 2, 65535); // channel 2: high end
    // Starts at 1 so that a value written as 0 can be told from an untouched element.
    float v[2] = {1, 1};
    ASSERT_EQ(s.Read(item, v, sizeof v, nullptr), 0u);
    EXPECT_TRUE(Contains(Received(), ">02!G00058F\r"));
    EXPECT_FLOAT_EQ(v[0], -10.0f);
    EXPECT_FLOAT_EQ(v[1], 10.0f);

    sim->SetUnreadable(2, 2, true); // "????"
    // An unreadable channel does not fail the read. Its element becomes 0.0 rather than the low
    // end of the range, and the other channel keeps its value.
    ASSERT_EQ(s.Read(item, v, sizeof v, nullptr), 0u);
    EXPECT_FLOAT_EQ(v[0], -10.0f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
}

TEST_F(SerialItems, BadChannelStatusNamesTheCause)
{
    Start({{2, "vx3108"}});
    const HSHandle dev = Device("ai", {2, 0x0181});
    const HSHandle one = Item(dev, "one", 2, VT_R4, 0, 1, "0001");
    const HSHandle two = Item(dev, "two", 2, VT_R4, 0, 2, "0003");
    float v[2];
    // A good read first, so that identification and ranges are done before the channel is marked
    // bad.
    ASSERT_EQ(s.Read(one, v, sizeof v, nullptr), 0u);
    sim->SetBadChannel(2, 0, 3);
    // The result depends on how many channels the item covers: with one channel the read reports
    // that channel's own cause, with two it reports 33446 when just one of them is bad.
    EXPECT_EQ(s.Read(one, v, sizeof v, nullptr), 33440u) << "the channel is unconfigured";
    EXPECT_EQ(s.Read(two, v, sizeof v, nullptr), 33446u) << "the other channel is good";
    // "!O" is the follow-up question that obtains the channel status; the value read alone does
    // not carry the cause.
    EXPECT_TRUE(Contains(Received(), Frame(">02!O0001")));
}

// The third number of the device settings is the retry count. A read sends its frame once plus
// that many times: 1 + 0 = 1 for the first device and 1 + 3 = 4 for the second.
TEST_F(SerialItems, RetriesFollowTheRetryCount)
{
    Start({{1, "vx1104"}, {2, "vx1104"}});
    const HSHandle none = Device("none", {1, 0x0155, 0});
    const HSHandle three = Device("three", {2, 0x0155, 3});
    const HSHandle a = Item(none, "a", 0, VT_UI2, 0, 1, "0001");
    const HSHandle b = Item(three, "b", 0, VT_UI2, 0, 1, "0001");
    WORD v = 0;
    // Both modules are identified before the log is cleared, so the counts below cover the failing
    // reads alone.
    ASSERT_EQ(s.Read(a, &v, sizeof v, nullptr), 0u);
    ASSERT_EQ(s.Read(b, &v, sizeof v, nullptr), 0u);

    sim->Log().Clear();
    sim->ArmFault(vxsim::Fault::Error(0x02).At(1).On("!K"));
    EXPECT_EQ(s.Read(a, &v, sizeof v, nullptr), 32898u);
    EXPECT_EQ(CountPrefix(Received(), ">01!K"), 1u);

    sim->Log().Clear();
    // Six faults are more than the four attempts, so no attempt can meet a good reply. ClearFaults
    // drops what is left over.
    for (int i = 0; i < 6; ++i)
        sim->ArmFault(vxsim::Fault::Error(0x02).At(2).On("!K"));
    EXPECT_EQ(s.Read(b, &v, sizeof v, nullptr), 32898u);
    EXPECT_EQ(CountPrefix(Received(), ">02!K"), 4u);
    sim->ClearFaults();
}

// After a time-out the server no longer relies on the earlier identification: the read fails, the
// caller gets zeros instead of the last good value, and the next read starts with "!A".
TEST_F(SerialItems, TimeOutsReidentifyAndZeroTheBuffer)
{
    Start({{1, "vx1104"}});
    const HSHandle dev = Device("di", {1, 0x0155, 1});
    const HSHandle item = Item(dev, "di", 0, VT_UI2, 0, 1, "000F");
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateSynchCBCompletion([](HSHandle, DWORD, void *, DWORD, double, void *) {}, &completion), 0u);
    WORD v = 0;
    sim->SetDiscrete(1, 0x5);
    ASSERT_EQ(s.Read(item, &v, sizeof v, nullptr), 0u);
    EXPECT_EQ(v, 0x5);
    // Two silent replies, one for the first attempt and one for the single retry. With only one
    // the retry would succeed.
    for (int i = 0; i < 2; ++i)
        sim->ArmFault(vxsim::Fault::Silent().At(1).On("!K"));
    // A buffered read shows whether the caller's buffer is written.
    ASSERT_EQ(s.SetAttribute(item, 2, 1), 0u);
    // Neither zero nor the earlier value 5, so only a real write of zero passes the check below.
    WORD buf = 0xAAAA;
    EXPECT_EQ(s.Read(item, &buf, sizeof buf, nullptr), 32828u);
    EXPECT_EQ(buf, 0) << "a timed-out read hands out a zeroed buffer";
    sim->Log().Clear();
    EXPECT_EQ(s.Read(item, &v, sizeof v, nullptr), 0u);
    const auto frames = Received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], ">01!AC3\r") << "the next read identifies the module again";
}

TEST_F(SerialItems, AWrongModuleIsReportedAndDamagedRepliesAreResent)
{
    Start({{1, "vx1104"}});
    const HSHandle dev = Device("di", {1, 0x0155, 1});
    const HSHandle item = Item(dev, "di", 0, VT_UI2, 0, 1, "0001");
    WORD v = 0;
    // The module answers as 0x0181 while the device is set up as 0x0155. It is armed twice to
    // cover the retry as well.
    sim->ArmFault(vxsim::Fault::WrongModuleId(0x0181).At(1));
    sim->ArmFault(vxsim::Fault::WrongModuleId(0x0181).At(1));
    EXPECT_EQ(s.Read(item, &v, sizeof v, nullptr), 33160u);
    sim->ClearFaults();
    // The mismatch is not remembered: with the faults gone the same item reads normally.
    ASSERT_EQ(s.Read(item, &v, sizeof v, nullptr), 0u);

    sim->Log().Clear();
    // A reply that arrives damaged is handled differently from an error reply: the server sends
    // "!c" to get it again and does not repeat "!K".
    sim->ArmFault(vxsim::Fault::BadChecksum().At(1).On("!K"));
    EXPECT_EQ(s.Read(item, &v, sizeof v, nullptr), 0u);
    const auto frames = Received();
    // Exactly two frames, the "!K" that was answered badly and the "!c" after it. The size must be
    // asserted before frames[1] is used.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], ">01!cE5\r");
}

TEST_F(SerialItems, WritesAreCheckedBeforeAnyTraffic)
{
    Start({{1, "vx4216"}, {2, "vx3108"}, {3, "vx5412"}});
    const HSHandle outDev = Device("do", {1, 0x0192});
    const HSHandle out = Item(outDev, "do2", 1, VT_UI2, 2, 1, "0004");
    // The value 7 is sent as "FFFF" for the selected bit, not as the number 7.
    const WORD on = 7;
    ASSERT_EQ(s.Write(out, &on, sizeof on), 0u);
    EXPECT_TRUE(Contains(Received(), ">01!M0004FFFFAB\r")) << ::testing::PrintToString(Received());
    // Mask 0x4 is channel 2, the one the item addresses; the other outputs are not examined.
    EXPECT_EQ(sim->State(1)->discrete & 0x4, 0x4);

    const HSHandle inDev = Device("ai", {2, 0x0181});
    const HSHandle input = Item(inDev, "ai", 2, VT_R4, 0, 1, "0001");
    float f = 0;
    // The fifth argument of Item was 0 for this input, against 2 for the outputs, and the write is
    // refused with 32820.
    EXPECT_EQ(s.Write(input, &f, sizeof f), 32820u);

    // An analog output beyond its range sends nothing.
    const HSHandle mixed = Device("mixed", {3, 0x01A5});
    const HSHandle ao = Item(mixed, "ao", 3, VT_R4, 2, 1, "0010");
    float ok = 0;
    // Without this read the write below would have no ranges to check against, and identification
    // frames would spoil the empty log.
    ASSERT_EQ(s.Read(ao, &ok, sizeof ok, nullptr), 0u); // identifies, loads the ranges
    sim->Log().Clear();
    const float tooHigh = 1e6f;
    EXPECT_EQ(s.Write(ao, &tooHigh, sizeof tooHigh), 33153u);
    EXPECT_TRUE(Received().empty());

    // A write-only command item cannot be read, and costs no traffic.
    const HSHandle cmd = Item(mixed, "cmd", 6, VT_UI4, 1, 1, "0010:0001");
    DWORD d = 0;
    // The counterpart of the refused write above, with its own code. The log has not been cleared
    // since the range check, so its emptiness covers both refusals.
    EXPECT_EQ(s.Read(cmd, &d, sizeof d, nullptr), 32821u);
    EXPECT_TRUE(Received().empty());
}

// Two advises on the same module and of the same type are served from one reply. "!K" carries no
// mask, so each item picks its own bit from the full discrete state.
TEST_F(SerialItems, DueAdvisesOfOneTypeShareOneFrame)
{
    Start({{1, "vx1104"}});
    const HSHandle dev = Device("di", {1, 0x0155});
    const HSHandle c0 = Item(dev, "c0", 0, VT_UI2, 0, 1, "0001");
    const HSHandle c2 = Item(dev, "c2", 0, VT_UI2, 0, 1, "0004");
    WORD v = 0;
    ASSERT_EQ(s.Read(c0, &v, sizeof v, nullptr), 0u); // identification out of the way
    sim->SetDiscrete(1, 0x4);

    // Filled from the completion callback while the test thread polls it, so both sides take the
    // lock. The test passes its address as the user pointer of each task.
    struct Got {
        std::mutex lock;
        std::vector<std::pair<HSHandle, WORD>> values;
    } got;
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateAsynchCBCompletion(
                  [](HSHandle item, DWORD status, void *buffer, DWORD, double, void *user) {
                      auto *g = static_cast<Got *>(user);
                      std::lock_guard lock(g->lock);
                      // Failed completions are not recorded; they would leave the count below
                      // three and make the wait below run to its limit.
                      if (status == 0)
                          g->values.emplace_back(item, *static_cast<WORD *>(buffer));
                  },
                  &completion),
              0u);
    // Both queued while the worker is busy, so both are due at the next run.
    sim->ArmFault(vxsim::Fault::Late(80).At(1).On("!K"));
    HSHandle blocker = 0;
    ASSERT_EQ(s.ReadA(c0, &v, sizeof v, completion, &got, &blocker), 0u);
    // Gives the worker time to send the blocker's own "!K" before the log is cleared. The reply is
    // 80 ms late, so about 60 ms remain to queue both advises.
    std::this_thread::sleep_for(20ms);
    sim->Log().Clear();
    // 9 is neither of the expected values 0 and 1.
    WORD b0 = 9, b2 = 9;
    HSHandle t0 = 0, t2 = 0;
    ASSERT_EQ(s.Advise(c0, 100000, FALSE, &b0, sizeof b0, completion, &got, &t0), 0u);
    ASSERT_EQ(s.Advise(c2, 100000, FALSE, &b2, sizeof b2, completion, &got, &t2), 0u);
    // Waits at most about one second (200 times 5 ms) for three values: the blocker's and the
    // first one of each advise.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(got.lock);
            if (got.values.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(Received(), std::vector<std::string>{">01!KCD\r"}) << "one K frame for both";
    // The buffers and the recorder must outlive the tasks.
    for (HSHandle t : {t0, t2})
        s.Stop(t);
    // Each task is waited for before its handle is cleared, the blocker included, which was never
    // stopped because it runs once.
    for (HSHandle t : {blocker, t0, t2}) {
        EXPECT_EQ(s.Wait(t, 5000), 0u);
        s.Clear(t);
    }
    std::lock_guard lock(got.lock);
    for (auto [item, value] : got.values) {
        if (item == c0) {
            EXPECT_EQ(value, 0);
        } else if (item == c2) {
            // The state is 0x4 and the mask 0x4, so the selected bit is moved down and arrives as
            // 1, not 4. For c0 the same state under mask 0x1 gives 0.
            EXPECT_EQ(value, 1);
        }
    }
}

TEST_F(SerialItems, RecordsAreValidated)
{
    Start({{1, "vx1104"}});
    Record lower;
    lower.I2(1).I4(100).Text("rs232/485").I4(0).I4(8).I4(0).I4(0).Text("COM5").Text("9600");
    // Preset to a nonzero value to show that a refused call sets the handle to 0.
    HSHandle h = 7;
    EXPECT_EQ(s.AddCommResource("lower", lower.Get(), &h, 1, nullptr), 32839u);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(s.AddCommResource("none", nullptr, &h, 1, nullptr), 32839u);

    // An unknown module type has its own code, while the address 250 below is refused with the
    // same code as a malformed resource.
    Record unknown = SerialDeviceRecord({1, 0x0999});
    EXPECT_EQ(s.AddDevice(port, "unknown", unknown.Get(), &h, 1, nullptr), 32800u) << "no module information";
    Record far = SerialDeviceRecord({250, 0x0155});
    EXPECT_EQ(s.AddDevice(port, "far", far.Get(), &h, 1, nullptr), 32839u);

    const HSHandle dev = Device("di", {1, 0x0155});
    const HSHandle net = Device("net", {0, 0x0110});
    // Each of these must fail with 32819. In the first one the mask "0003" has two bits set but
    // the count says 3.
    const std::pair<HSHandle, Record> bad[] = {
        {dev, SerialItemRecord(2, VT_R4, 0, 3, "0003")},   // count and mask disagree
        {dev, SerialItemRecord(0, VT_UI2, 0, 1, "00G1")},  // not hexadecimal
        {dev, SerialItemRecord(7, VT_UI4, 2, 1, "0001:001F")}, // five selector bits
        {dev, SerialItemRecord(0, VT_UI2, 0, 1, "*12x*!A")},   // raw length not decimal
        {net, SerialItemRecord(0, VT_UI2, 0, 1, "0001")},  // ordinary address on a network module
    };
    int i = 0;
    for (auto &[device, rec] : bad) {
        HSHandle item = 0;
        // The table is const and Get is called on a non-const record, hence the cast.
        EXPECT_EQ(s.AddIOPoint(device, ("bad" + std::to_string(i++)).c_str(), const_cast<Record &>(rec).Get(), &item,
                               1, nullptr),
                  32819u)
            << i;
    }
    // Raw items are accepted on any device.
    HSHandle raw = 0;
    // A raw address gives the reply length and the command: "*0004*!A" sends "!A" and expects four
    // characters.
    EXPECT_EQ(s.CreateIOPoint("serial", "net", "*0004*!A", 1, 0xFFFF, &raw), 0u);
    char id[8] = {};
    EXPECT_EQ(s.Read(raw, id, 4, nullptr), 0u);
    // The raw reply is handed over as text, unscaled: the four digits of the module type 0x0110.
    // The length is passed because the buffer is treated as bytes, not as a C string.
    EXPECT_EQ(std::string(id, 4), "0110");
}

// Unlike the discrete items, two attribute items of one type must each send their own "!E" frame,
// since the selector is part of the frame.
TEST_F(SerialItems, AttributeAdvisesAreNeverCombined)
{
    Start({{2, "vx3108"}});
    const HSHandle dev = Device("ai", {2, 0x0181});
    const HSHandle a0 = Item(dev, "a0", 7, VT_UI4, 2, 1, "0001:0001");
    const HSHandle a1 = Item(dev, "a1", 7, VT_UI4, 2, 1, "0002:0001");
    DWORD v = 0;
    // Gets the start-up traffic over with; it contains an "!E" frame of its own that would upset
    // the counts.
    ASSERT_EQ(s.Read(a0, &v, sizeof v, nullptr), 0u) << ::testing::PrintToString(LogTexts());
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateAsynchCBCompletion([](HSHandle, DWORD, void *, DWORD, double, void *) {}, &completion), 0u);
    // Both become due together while the worker is held up by a slow reply.
    sim->ArmFault(vxsim::Fault::Late(80).At(2).On("!E"));
    HSHandle blocker = 0;
    DWORD b = 0, b0 = 0, b1 = 0;
    ASSERT_EQ(s.ReadA(a0, &b, sizeof b, completion, nullptr, &blocker), 0u);
    std::this_thread::sleep_for(20ms);
    HSHandle t0 = 0, t1 = 0;
    ASSERT_EQ(s.Advise(a0, 100000, FALSE, &b0, sizeof b0, completion, nullptr, &t0), 0u);
    ASSERT_EQ(s.Advise(a1, 100000, FALSE, &b1, sizeof b1, completion, nullptr, &t1), 0u);
    // The blocker's "!E0001" went out before this point and its reply is still pending, so the log
    // from here on holds the frames of the advises alone.
    sim->Log().Clear();
    // Ends as soon as two "!E" frames are seen, or after about one second, when the counts below
    // report what is missing.
    for (int i = 0; i < 200 && CountPrefix(Received(), ">02!E") < 2; ++i)
        std::this_thread::sleep_for(5ms);
    const auto frames = Received();
    EXPECT_EQ(CountPrefix(frames, ">02!E0001"), 1u);
    EXPECT_EQ(CountPrefix(frames, ">02!E0002"), 1u);
    for (HSHandle t : {t0, t1})
        s.Stop(t);
    for (HSHandle t : {blocker, t0, t1}) {
        EXPECT_EQ(s.Wait(t, 5000), 0u);
        s.Clear(t);
    }
}
