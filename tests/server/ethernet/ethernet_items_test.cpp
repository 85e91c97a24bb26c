// Ethernet resources, devices and items through the exports of the real
// server library, against the simulated network module on loopback.
#include <cstring>

#include "ethernet_fixture.h"

namespace {

using namespace std::chrono_literals;

// Mask 0005 is binary 101 and selects channels 0 and 2, matching the count of 2. The results are
// packed: channel 2 lands in v[1], not v[2]. Channel 1 gets the distinct value 7.0 so that a wrong
// choice of channel would show.
TEST_F(EthernetServerTest, AnalogItemSubscribesItsChannelsAndReadsThemInChannelOrder)
{
    Start();
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 0), OsdValue(1.25)));
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 1), OsdValue(7.0)));
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 2), OsdValue(-3.5)));
    HSHandle item = Item(analog, "ai02", 2, VT_R4, 2, "0005");
    // Both expected subscriptions are awaited first; counting at once could see a state in which
    // the second had not arrived yet.
    EXPECT_TRUE(sim->WaitForSubscriptions(1, 1s, Point(kAnalogPos, 0)));
    EXPECT_TRUE(sim->WaitForSubscriptions(1, 1s, Point(kAnalogPos, 2)));
    EXPECT_EQ(sim->SubscriptionCount(Point(kAnalogPos, 1)), 0u);
    EXPECT_EQ(sim->SubscriptionCount(), 2u);

    float v[2] = {};
    ASSERT_EQ(s.Read(item, v, sizeof v, nullptr), 0u);
    EXPECT_FLOAT_EQ(v[0], 1.25f);
    EXPECT_FLOAT_EQ(v[1], -3.5f);

    // A change reaches the cell on the library's thread.
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 2), OsdValue(4.0)));
    // The read must both succeed and show the new value; an earlier successful read may still
    // return -3.5, and the loop then tries again.
    EXPECT_EQ(Eventually(0, [&] { return s.Read(item, v, sizeof v, nullptr) == 0 && v[1] == 4.0f ? 0u : 1u; }), 0u);

    // Destroying the item ends its subscriptions.
    ASSERT_EQ(s.DestroyHandle(item), 0u);
    // The total falls from 2 to 0 although the device and the resource still exist, so it is the
    // item that owns the subscriptions.
    EXPECT_EQ(Eventually(0, [&] { return DWORD(sim->SubscriptionCount()); }), 0u);
}

// Bit 0x20 outranks the two high bits: together with them it still gives 33027. Bits 26 and 27
// have a status each and a third one, 33440, when both are set. The closing 0 shows that the error
// goes away with the bits.
TEST_F(EthernetServerTest, StatusBitsBecomeChannelErrors)
{
    Start();
    HSHandle item = Item(discrete, "di0", 0, VT_UI2, 1, "0001");
    WORD w = 0;
    ASSERT_EQ(s.Read(item, &w, sizeof w, nullptr), 0u);
    const struct {
        DWORD bits;
        DWORD status;
    } cases[] = {
        {0x20, 33027},
        {1u << 26, 33438},
        {1u << 27, 33439},
        {(1u << 26) | (1u << 27), 33440},
        {0x20 | (1u << 26) | (1u << 27), 33027},
        {0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        // Setting replaces the earlier bits and does not add to them. Otherwise 0x20 from the
        // first case would still win in the second, which expects 33438.
        ASSERT_TRUE(sim->SetStatusBits(Point(kDiscretePos, 0), c.bits));
        EXPECT_EQ(Eventually(c.status, [&] { return s.Read(item, &w, sizeof w, nullptr); }), c.status);
    }
}

// Both items use mask 0003, channels 0 and 1. On the analog module the status is a base for the
// channel plus the error number: channel 1 alone gives 33586 + 16 = 33602, and once channel 0 is
// bad too, the lower channel decides with 33486 + 16 = 33502. On the discrete module the status
// tells the combination of both channels.
TEST_F(EthernetServerTest, ChannelErrorsOfSeveralChannelsFollowTheModuleErrorTexts)
{
    Start();
    // VX-3108 names error 0x10 at position 0: the module-specific form.
    HSHandle ai = Item(analog, "ai01", 2, VT_R4, 2, "0003");
    // VX-1104 names none: the channel status family.
    HSHandle di = Item(discrete, "di01", 0, VT_UI2, 1, "0003");
    float v[2];
    WORD w;
    ASSERT_TRUE(sim->SetStatusBits(Point(kAnalogPos, 1), 1u << 26));
    EXPECT_EQ(Eventually(33586 + 0x10, [&] { return s.Read(ai, v, sizeof v, nullptr); }), 33586u + 0x10);
    ASSERT_TRUE(sim->SetStatusBits(Point(kAnalogPos, 0), 1u << 26));
    EXPECT_EQ(Eventually(33486 + 0x10, [&] { return s.Read(ai, v, sizeof v, nullptr); }), 33486u + 0x10);

    // Only the second channel is bad here, giving 33444; the first channel alone gives 33443
    // further down.
    ASSERT_TRUE(sim->SetStatusBits(Point(kDiscretePos, 1), 1u << 26));
    EXPECT_EQ(Eventually(33444, [&] { return s.Read(di, &w, sizeof w, nullptr); }), 33444u);
    // The other order: the first channel bad, the second good.
    ASSERT_TRUE(sim->SetStatusBits(Point(kDiscretePos, 1), 0));
    // Between the two calls the item may briefly read as good or still as the old error.
    // Eventually skips such states and waits for the final one.
    ASSERT_TRUE(sim->SetStatusBits(Point(kDiscretePos, 0), 1u << 26));
    EXPECT_EQ(Eventually(33443, [&] { return s.Read(di, &w, sizeof w, nullptr); }), 33443u);
    ASSERT_TRUE(sim->SetStatusBits(Point(kDiscretePos, 1), 1u << 27));
    // Channel 0 keeps bit 26 while channel 1 now has bit 27, and this pair has its own status.
    // Unlike the analog case, the first bad channel does not decide alone.
    EXPECT_EQ(Eventually(33448, [&] { return s.Read(di, &w, sizeof w, nullptr); }), 33448u);
}

// Mask 0008 is bit 3, the point that is told to send no first data. The resource is started with a
// 300 ms interval, so the first read waits about that long before it fails. The lower bound of 250
// ms leaves room for timer tolerance.
TEST_F(EthernetServerTest, MissingFirstDataFailsAfterTheWaitAndAtOnceAfterwards)
{
    Start(300);
    ASSERT_TRUE(sim->SetNoFirstData(Point(kAnalogPos, 3)));
    HSHandle item = Item(analog, "ai3", 2, VT_R4, 1, "0008");
    float v = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Read(item, &v, sizeof v, nullptr), 33162u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
    // The clock starts again for the second read. Its bound of 200 ms lies below the 300 ms wait,
    // so a read that waited again would fail here.
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Read(item, &v, sizeof v, nullptr), 33162u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms);
}

// The word 0x40 has bit 6 set, outside the mask 0001. For a single channel the word counts as a
// whole, zero or not zero, whereas an item of several channels takes one bit per channel.
TEST_F(EthernetServerTest, WritesOfDiscreteAndNamedItems)
{
    Start();
    HSHandle out = Item(output, "do0", 1, VT_UI2, 1, "0001");
    const WORD on = 0x40;
    ASSERT_EQ(s.Write(out, &on, sizeof on), 0u);
    auto v = sim->Value(Point(kOutputPos, 0));
    ASSERT_TRUE(v);
    bool b = false;
    EXPECT_TRUE(v->GetBool(b) && b) << "any non-zero word writes true";

    // A "$" item is not read back.
    HSHandle reset = Item(analog, "reset", 101, VT_UI4, 1, "$Control\\Snapshot");
    // Drops the record of the output write above, so that the list holds only what the "$" item
    // sends.
    sim->ClearWrites();
    const DWORD one = 1;
    // A read-back that finds no match goes on for about five seconds, as the watchdog test shows.
    // A limit of one second therefore tells a write without read-back from one that retries.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Write(reset, &one, sizeof one), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    ASSERT_EQ(sim->Writes().size(), 1u);
    // The prefix character is dropped and "VX\" put in front. The module's position does not enter
    // the path, although the item belongs to the device at position 1.
    EXPECT_EQ(sim->Writes()[0].item, "VX\\Control\\Snapshot");
}

// The "!" item is read back after a write. With NoEcho the value never comes back as written, so
// the write uses up its tries and fails with 33161. Fifty tries have 49 pauses of 100 ms between
// them, which gives the bound of 4900 ms.
TEST_F(EthernetServerTest, ReadBackThatNeverMatchesFails)
{
    Start();
    HSHandle wd = Item(analog, "wd", 101, VT_UI4, 1, "!Control\\WatchdogTimeout");
    ASSERT_TRUE(sim->SetWriteFault("VX\\Control\\WatchdogTimeout", vxethsim::WriteFault::NoEcho));
    const DWORD value = 1234;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Write(wd, &value, sizeof value), 33161u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 4900ms) << "50 tries, 100 ms apart";
}

// An analog input refuses writes with 32820 and a command item refuses reads with 32821, so the
// two directions can be told apart by status.
TEST_F(EthernetServerTest, AccessOfTheWrongDirectionIsRefused)
{
    Start();
    HSHandle in = Item(analog, "ai0", 2, VT_R4, 1, "0001");
    const float f = 1.0f;
    EXPECT_EQ(s.Write(in, &f, sizeof f), 32820u);
    // The address has two masks, channels before the colon and command registers after it.
    // "0001:0001" is channel 0 and register 0, which appears on the module as Commands\Calibration
    // under channel 00.
    HSHandle cmd = Item(analog, "cal", 6, VT_UI4, 1, "0001:0001");
    EXPECT_TRUE(sim->WaitForSubscriptions(1, 1s, "VX\\1\\00\\Commands\\Calibration"));
    DWORD d = 0;
    EXPECT_EQ(s.Read(cmd, &d, sizeof d, nullptr), 32821u);
}

// "0000" selects no channel, "05" has two digits where four are expected, and 0080 is bit 7, a
// register the module has not. These share status 32800 as faults of the definition, while the
// well-formed "ghost" item gets 32828 because its module does not answer.
TEST_F(EthernetServerTest, UnusableItemDefinitionsAreRefused)
{
    Start();
    HSHandle h = 0;
    EXPECT_EQ(AddItem(analog, "zero", 2, VT_R4, 1, "0000", &h), 32800u);
    EXPECT_EQ(AddItem(analog, "short", 2, VT_R4, 1, "05", &h), 32800u);
    EXPECT_EQ(AddItem(analog, "nocmd", 6, VT_UI4, 1, "0001:0080", &h), 32800u) << "no command register 7";
    EXPECT_EQ(AddItem(analog, "long", 101, VT_UI4, 1, "$" + std::string(300, 'x'), &h), 32800u)
        << "a name too long is refused, never cut";
    // A device without module description has no kind text for its paths.
    HSHandle bare = Device("bare", "4", "VX-NONE", 0);
    EXPECT_EQ(AddItem(bare, "x", 2, VT_R4, 1, "0001", &h), 32800u);
    // A named item whose module never answers.
    EXPECT_EQ(AddItem(analog, "ghost", 101, VT_UI4, 1, "!Control\\NoSuchItem", &h), 32828u);
}

// Uses StartSim because Start would itself add a resource with the exact type text. The text
// differs from "Ethernet" in the case of one letter and is refused with 32839.
TEST_F(EthernetServerTest, ResourceTypeTextMustBeExact)
{
    StartSim();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    Record rec = EthernetCommRecord(kEthHost, 1000, 1000, "ethernet");
    HSHandle h = 0;
    EXPECT_EQ(s.AddCommResource("eth", rec.Get(), &h, 1, nullptr), 32839u);
}

// The value changes to 5.0 while the link is down. The old 2.0 therefore cannot satisfy the last
// check; the new value has to arrive after the link is restored. The longer limit of 3 s leaves
// time for the reconnect.
TEST_F(EthernetServerTest, DroppedLinkShowsInStatusAndValuesComeBack)
{
    Start();
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 0), OsdValue(2.0)));
    HSHandle item = Item(analog, "ai0", 2, VT_R4, 1, "0001");
    float v = 0;
    ASSERT_EQ(s.Read(item, &v, sizeof v, nullptr), 0u);
    sim->DropLink();
    EXPECT_EQ(Eventually(33163, [&] { return s.Read(item, &v, sizeof v, nullptr); }), 33163u);
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 0), OsdValue(5.0)));
    sim->RestoreLink();
    EXPECT_EQ(Eventually(0, [&] { return s.Read(item, &v, sizeof v, nullptr) == 0 && v == 5.0f ? 0u : 1u; }, 3s),
              0u);
}

} // namespace

namespace {

// A buffer of 5 holds four characters and the terminator, so "12.345" is cut to "12.3" and the
// read still succeeds.
TEST_F(EthernetServerTest, TextReadIsTerminatedWithinTheBuffer)
{
    Start();
    sim->SetFirmwareVersion("12.345");
    HSHandle text = Item(analog, "version", 101, 101, 1, "*Control\\Version");
    char buf[5];
    // Filled with non-zero bytes so that no terminator is there by chance; the one the comparison
    // finds must come from the read.
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(s.Read(text, buf, sizeof buf, nullptr), 0u);
    EXPECT_STREQ(buf, "12.3");
}

} // namespace
