// Values of Ethernet items through the real server library: text sizes,
// integer saturation, module times, data status after failures, and the
// output, attribute, real-time and multi-channel item types.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <platform/unique_fd.h>
#include <sirel/sirelwire.h>

#include "../api/fixture.h"
#include "ethernet_fixture.h"

namespace {

using namespace std::chrono_literals;
namespace wire = sirel::wire;

// Stands between the server and the simulator and sends every data
// notification on with a time of 0, as a module without a clock does.
class ZeroTimeProxy {
public:
    // The thread must be joined before its members go, and destroying a std::thread that is still
    // joinable ends the program.
    ~ZeroTimeProxy() { Stop(); }

    // Listens on address (127.x.y.z), forwards to 127.0.0.1:target.
    bool Start(in_addr_t address, uint16_t target)
    {
        // Set before the thread starts, since Connect reads it there without a lock.
        m_target = target;
        m_listen = vx::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The port stays 0, so the system picks a free one, and getsockname fetches it after the
        // bind. The address comes in host order: 0x7F000002 is 127.0.0.2.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        socklen_t len = sizeof a;
        if (!m_listen || ::bind(m_listen.Get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(m_listen.Get(), 4) != 0 ||
            ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        m_port = ntohs(a.sin_port);
        // Comes last, when the listening socket is ready and all members that Run reads are set.
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    // May be called twice, as by a test and then by the destructor; the second call finds nothing
    // to join. Run looks at the flag at least after each poll, which lasts 20 ms at most.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    uint16_t Port() const { return m_port; }

private:
    // One server connection with its own connection to the simulator. The splitter belongs to the
    // pair because it keeps the incomplete end of a frame until more bytes come, and the streams
    // of two connections must not mix.
    struct Pair {
        vx::UniqueFd client, upstream;
        wire::FrameSplitter frames;
    };

    // send may take fewer bytes than offered, so the rest is sent in further rounds. MSG_NOSIGNAL
    // turns a closed peer into an error return; without it SIGPIPE could end the test process.
    static bool SendAll(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // Returns an empty descriptor on failure, which the caller tests before it makes a pair.
    vx::UniqueFd Connect() const
    {
        vx::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_target);
        if (!fd || ::connect(fd.Get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return vx::UniqueFd();
        return fd;
    }

    // False when the pair is done.
    static bool Pump(Pair &p, bool fromUpstream)
    {
        // Does one recv per call. It is called after poll has reported the socket, so the call
        // does not stall the other pairs. Zero bytes mean that the peer has closed.
        char buf[16384];
        const ssize_t n = ::recv(fromUpstream ? p.upstream.Get() : p.client.Get(), buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        // Bytes from the server go through untouched; only the simulator's answers need to be
        // taken apart.
        if (!fromUpstream)
            return SendAll(p.upstream.Get(), std::string_view(buf, size_t(n)));
        // The bytes need not end at a frame boundary. The loop below sends on each complete frame
        // and returns at NeedMore, with the remainder kept in the splitter for the next call.
        p.frames.Feed(std::span<const char>(buf, size_t(n)));
        std::string body;
        for (;;) {
            const auto r = p.frames.Next(body);
            if (r == wire::FrameSplitter::Result::NeedMore)
                return true;
            // A result other than a frame or NeedMore, like a body that does not decode, leaves m
            // empty and ends the pair.
            auto m = r == wire::FrameSplitter::Result::Frame ? wire::Decode(body) : std::nullopt;
            if (!m)
                return false;
            // Only data notifications lose their time. Other messages are encoded again as they
            // were decoded.
            if (auto *d = std::get_if<wire::Data>(&*m))
                d->time = 0;
            auto frame = wire::Encode(*m);
            if (!frame || !SendAll(p.client.Get(), *frame))
                return false;
        }
    }

    void Run()
    {
        std::vector<std::unique_ptr<Pair>> pairs;
        while (!m_stop) {
            // Rebuilt in each round because pairs come and go. Entry 0 is the listener; pair k has
            // its client at 1 + 2k and its upstream at 2 + 2k.
            std::vector<pollfd> fds{{m_listen.Get(), POLLIN, 0}};
            for (auto &p : pairs) {
                fds.push_back({p->client.Get(), POLLIN, 0});
                fds.push_back({p->upstream.Get(), POLLIN, 0});
            }
            // Covers both the time-out and an error, and leads back to the check of m_stop.
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                vx::UniqueFd c(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
                // If the simulator cannot be reached, c closes at the end of this block and the
                // server sees its connection end.
                vx::UniqueFd u = c ? Connect() : vx::UniqueFd();
                if (u) {
                    auto p = std::make_unique<Pair>();
                    p->client = std::move(c);
                    p->upstream = std::move(u);
                    pairs.push_back(std::move(p));
                }
            }
            // Sized after the accept above, so it may include a new pair that has no entries in
            // fds yet. That pair stands at the end, leaves the earlier numbering intact and is
            // polled from the next round on.
            std::vector<bool> done(pairs.size(), false);
            // i counts the entries after the listener: i = 3 is fds[4], pair 3 / 2 = 1, and being
            // odd its upstream side.
            for (size_t i = 0; i + 1 < fds.size(); ++i) {
                const size_t pair = i / 2;
                // A pair finished on its client side is not pumped again for its upstream side.
                // Hang-ups and errors go to Pump as well, where recv reports them and the pair
                // ends.
                if (pair < done.size() && !done[pair] && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                    done[pair] = !Pump(*pairs[pair], i % 2 == 1);
            }
            // Runs backwards, so that erasing a pair does not shift the ones still to be checked.
            for (size_t i = done.size(); i-- > 0;)
                if (done[i])
                    pairs.erase(pairs.begin() + long(i));
        }
    }

    uint16_t m_target = 0;
    uint16_t m_port = 0;
    vx::UniqueFd m_listen;
    // Written by the thread that calls Stop and read by the proxy's thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

inline constexpr unsigned kMixedPos = 4; // VX-5412: analog outputs at points 4 and 5

// Adds the mixed module and value checks to the base fixture. Start does not place the mixed
// module; a test calls MixedDevice after Start, because it needs both the simulator and the
// resource.
class EthernetValuesTest : public EthernetServerTest {
protected:
    // As the base, with the mixed module's information as well.
    static void SetUpTestSuite()
    {
        // This function hides the base's SetUpTestSuite and does not extend it, so the whole
        // sequence is repeated, again with the environment first and RealServer() last.
        const char *dir = ProcessScratchDir("vxeth").Folder().c_str();
        setenv("VARNEX_REGISTRY_DIR", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
        for (const char *f : {"vx2400", "vx3108", "vx1104", "vx4216", "vx5412"})
            SetMisFile(f);
        RealServer();
    }

    // A device on the mixed module, placed after the fixture's three.
    HSHandle MixedDevice()
    {
        // Model name and type come from the module's description, so they match what is placed in
        // the simulator. A failure returns 0, which the caller checks.
        auto desc = vxethsim::DescFromMisFile(MisPath("vx5412"));
        EXPECT_TRUE(desc);
        if (!desc || !sim->PlaceModule(kMixedPos, *desc))
            return 0;
        return Device("mix", std::to_string(kMixedPos), desc->name, desc->typeId);
    }

    // The text item "*^WatchdogSettings" of the analog module: a writable hex
    // text of any multiple of 4 characters that is read back.
    HSHandle WatchdogText() { return Item(analog, "wds", 101, 101, 1, "*^WatchdogSettings"); }
    // The "^" form puts the module's position into the path, giving "VX\1\WatchdogSettings",
    // unlike the "Control" items, whose path has no position.
    std::string WatchdogName() const { return "VX\\" + std::to_string(kAnalogPos) + "\\WatchdogSettings"; }

    // The name of attribute index of the analog module's first channel type.
    std::string AnalogAttributeName(size_t index) const
    {
        // Takes the name from the module's description so that no test has to spell it. Spaces are
        // removed because the item path has none: "Two Words" would become "TwoWords". A missing
        // description, channel type or index gives an empty string, which the caller must check.
        auto desc = vxethsim::DescFromMisFile(MisPath("vx3108"));
        if (!desc || desc->points.empty())
            return {};
        const auto *type = desc->FindChannel(desc->points[0]);
        if (!type || index >= type->attributes.size())
            return {};
        std::string name = type->attributes[index].name;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return Point(kAnalogPos, 0) + "\\Attributes\\" + name;
    }

    // Sets item to value and waits until a read shows want.
    template <class T> void ExpectReads(HSHandle item, const std::string &point, const OsdValue &value, T want)
    {
        // T sets the size of the read, so it must fit the item's type: WORD for VT_UI2, DWORD for
        // VT_UI4. The last comparison repeats the check so that a failure prints the value
        // actually read.
        ASSERT_TRUE(sim->SetValue(point, value));
        T got{};
        EXPECT_EQ(Eventually(0, [&] { return s.Read(item, &got, sizeof got, nullptr) == 0 && got == want ? 0u : 1u; }),
                  0u);
        EXPECT_EQ(got, want);
    }
};

TEST_F(EthernetValuesTest, TextWriteSendsNoBytesBeyondTheSlot)
{
    Start();
    HSHandle text = WatchdogText();
    // The size passed limits the text even without a terminator: 8 of the 12 characters go out in
    // the first case. In the last one the size is 9 but the text ends at the zero after "ABCD".
    // The E after \0 is no octal digit, so the escape stops there.
    const struct {
        const char *buffer; // more bytes than the size passed
        DWORD size;
        const char *sent;
    } cases[] = {
        {"00FF00FFABCD", 8, "00FF00FF"}, // no terminator within the size
        {"1234567890AB", 4, "1234"},
        {"ABCD\0EEEE", 9, "ABCD"}, // a terminator ends it earlier
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        // Writes pile up in the simulator, so each case starts from an empty list. The count of 1
        // also shows that the read-back adds no write.
        sim->ClearWrites();
        ASSERT_EQ(s.Write(text, c.buffer, c.size), 0u);
        const auto writes = sim->Writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].item, WatchdogName());
        std::string sent;
        ASSERT_TRUE(writes[0].value.GetAnsi(sent));
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(EthernetValuesTest, TextReadIsTerminatedWithinTheCallersSize)
{
    Start();
    sim->SetFirmwareVersion("12.345");
    HSHandle text = Item(analog, "version", 101, 101, 1, "*Control\\Version");
    // The size includes the terminator: 1 leaves room for nothing else, 6 holds five characters,
    // and 7 just fits the whole text of six.
    const struct {
        DWORD size;
        const char *want;
    } cases[] = {{1, ""}, {2, "1"}, {6, "12.34"}, {7, "12.345"}, {16, "12.345"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // Larger than the biggest size in the table, so every case has bytes behind the caller's
        // part that must keep their fill.
        char buf[24];
        std::memset(buf, 'x', sizeof buf);
        ASSERT_EQ(s.Read(text, buf, c.size, nullptr), 0u);
        EXPECT_STREQ(buf, c.want);
        EXPECT_TRUE(std::all_of(buf + c.size, buf + sizeof buf, [](char ch) { return ch == 'x'; }))
            << "a byte past the caller's size was written";
    }
}

TEST_F(EthernetValuesTest, IntegerReadsSaturate)
{
    Start();
    const std::string point = Point(kAnalogPos, 0);
    // Two items of different types on the same channel, so that each value is checked against the
    // 16-bit and the 32-bit limit.
    HSHandle count = Item(analog, "cnt", 4, VT_UI2, 1, "0001");
    HSHandle dword = Item(analog, "cfg", 101, VT_UI4, 1, "0001");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut, not rounded: 123.9 reads as 123. 70000 exceeds a WORD and reads as 65535
    // there, but fits a DWORD. Negative values give 0, and so does NaN, which follows 65535 so
    // that its 0 cannot be left over from the case before.
    const struct {
        OsdValue value;
        WORD word;
        DWORD dword;
    } cases[] = {
        {OsdValue(123.9), 123, 123},
        {OsdValue(70000.0), 0xFFFF, 70000},
        {OsdValue(1e12), 0xFFFF, 0xFFFFFFFF},
        {OsdValue(1e300), 0xFFFF, 0xFFFFFFFF},
        {OsdValue(inf), 0xFFFF, 0xFFFFFFFF},
        {OsdValue(-5.0), 0, 0},
        {OsdValue(-inf), 0, 0},
        {OsdValue(int64_t(5'000'000'000)), 0xFFFF, 0xFFFFFFFF},
        {OsdValue(int64_t(-1)), 0, 0},
        {OsdValue(65535.0), 0xFFFF, 65535},
        {OsdValue(nan), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.word) + "/" + ::testing::PrintToString(c.dword));
        ExpectReads<WORD>(count, point, c.value, c.word);
        ExpectReads<DWORD>(dword, point, c.value, c.dword);
    }
}

TEST_F(EthernetValuesTest, AttributeItemsSaturateAndWriteWholeDwords)
{
    Start();
    const std::string name = AnalogAttributeName(0);
    ASSERT_FALSE(name.empty());
    // The part after the colon is a mask of attributes: bit 0 is the attribute whose name
    // AnalogAttributeName(0) returns.
    HSHandle attr = Item(analog, "attr", 7, VT_UI4, 1, "0001:0001");
    ASSERT_TRUE(sim->WaitForSubscriptions(1, 1s, name)) << name;

    ExpectReads<DWORD>(attr, name, OsdValue(-3.0), 0);
    ExpectReads<DWORD>(attr, name, OsdValue(1e15), 0xFFFFFFFF);

    const DWORD big = 70000; // wider than a WORD
    sim->ClearWrites();
    ASSERT_EQ(s.Write(attr, &big, sizeof big), 0u);
    const auto writes = sim->Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].item, name);
    // A value cut to a WORD would arrive as 70000 - 65536 = 4464.
    int64_t stored = 0;
    EXPECT_TRUE(writes[0].value.GetInteger(stored) && stored == 70000) << stored;
    DWORD got = 0;
    // The item last read 0xFFFFFFFF, so a result of 70000 has to come from this write.
    EXPECT_EQ(Eventually(0, [&] { return s.Read(attr, &got, sizeof got, nullptr) == 0 && got == big ? 0u : 1u; }),
              0u);
}

TEST_F(EthernetValuesTest, ModuleTimeOfZeroFallsBackToTheCounterTime)
{
    Start();
    ASSERT_TRUE(sim->SetValue(Point(kAnalogPos, 0), OsdValue(1.0)));
    HSHandle timed = Item(analog, "timed", 2, VT_R4, 1, "0001");
    float v = 0;
    double moduleDate = 0;
    // The direct connection keeps the module's own time; this date is the reference for the read
    // through the proxy.
    ASSERT_EQ(s.Read(timed, &v, sizeof v, &moduleDate), 0u);

    // A second resource reaches the module through the proxy.
    ZeroTimeProxy proxy;
    const std::string proxyHost = "127.0.0.2";
    // The number is the same address as the text in proxyHost. The registration then leads that
    // host to the proxy, while kEthHost still leads to the simulator.
    ASSERT_TRUE(proxy.Start(0x7F000002, sim->Port()));
    ASSERT_TRUE(vxethsim::RegisterSirelPort(proxyHost, proxy.Port()));
    Record rec = EthernetCommRecord(proxyHost);
    HSHandle comm2 = 0;
    ASSERT_EQ(s.AddCommResource("eth0", rec.Get(), &comm2, 1, nullptr), 0u);
    // The same position as the first device, so both items read the same point by different
    // routes.
    Record devRec = EthernetDeviceRecord(std::to_string(kAnalogPos), "VX-3108", 0x181);
    HSHandle dev2 = 0;
    ASSERT_EQ(s.AddDevice(comm2, "ai0", devRec.Get(), &dev2, 1, nullptr), 0u);
    HSHandle untimed = Item(dev2, "untimed", 2, VT_R4, 1, "0001");

    double date = 0;
    ASSERT_EQ(s.Read(untimed, &v, sizeof v, &date), 0u);
    EXPECT_FLOAT_EQ(v, 1.0f);
    // Dates count days from the end of 1899, so 40000 falls in 2009. A time of 0 taken as a real
    // date would give 0 or a negative number.
    EXPECT_GT(date, 40000.0) << "a date of an epoch (1601 or 1899), not of now";
    // One day is 1440 minutes, so the tolerance is two minutes.
    EXPECT_NEAR(date, moduleDate, 2.0 / 1440) << "more than two minutes from a module-stamped read";
    // The resource goes before the proxy it talks through.
    for (HSHandle h : {untimed, dev2, comm2})
        EXPECT_EQ(s.DestroyHandle(h), 0u);
    proxy.Stop();
}

// Start(300) keeps the first wait short against the 2000 ms allowed for the task. The caller's
// buffer is filled with 0xA5 and must keep that fill in both rounds.
TEST_F(EthernetValuesTest, FailedReadLeavesTheBufferedCallerBufferAlone)
{
    Start(300);
    ASSERT_TRUE(sim->SetNoFirstData(Point(kAnalogPos, 3)));
    HSHandle item = Item(analog, "ai3", 2, VT_R4, 1, "0008");
    ASSERT_EQ(s.SetAttribute(item, 2, 1), 0u);
    HSHandle completion = 0;
    ASSERT_EQ(s.CreateSynchCBCompletion(Recorder::Callback, &completion), 0u);
    // Both the first read (after the wait) and a later one (at once).
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        uint8_t buf[4];
        std::memset(buf, 0xA5, sizeof buf);
        // New in each round, so that the delivery count must be exactly 1. The recorder is the
        // callback's context and the buffer is the read's target, so the round waits for the
        // delivery before either goes out of scope.
        Recorder r;
        HSHandle task = 0;
        ASSERT_EQ(s.ReadA(item, buf, sizeof buf, completion, &r, &task), 0u);
        // The wait itself succeeds; the failure of the read, 33162, comes with the delivery.
        EXPECT_EQ(s.Wait(task, 2000), 0u);
        EXPECT_TRUE(r.WaitFor(1, 1000));
        EXPECT_EQ(s.Clear(task), 0u);
        ASSERT_EQ(r.Count(), 1u);
        EXPECT_EQ(r.Deliveries()[0].status, 33162u);
        EXPECT_TRUE(std::all_of(buf, buf + sizeof buf, [](uint8_t b) { return b == 0xA5; }))
            << "the caller's buffer was written by a failed read";
    }
    EXPECT_EQ(s.ReleaseCompletion(completion), 0u);
}

TEST_F(EthernetValuesTest, CountOutputWritesWordsPerChannelAndReadsThemBack)
{
    Start();
    HSHandle mixed = MixedDevice();
    ASSERT_NE(mixed, 0u);
    // Mask 0030 has bits 4 and 5 set, the two analog outputs of this module. values[0] goes to
    // point 4 and values[1] to point 5, each as a write of its own.
    HSHandle out = Item(mixed, "co45", 5, VT_UI2, 2, "0030");
    const WORD values[2] = {7, 0xFFFF};
    sim->ClearWrites();
    ASSERT_EQ(s.Write(out, values, sizeof values), 0u);
    const auto writes = sim->Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The words are sent as doubles. Taken as signed, 0xFFFF would arrive as -1.
    const double want[2] = {7.0, 65535.0}; // the WORD is unsigned
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].item, Point(kMixedPos, unsigned(4 + i))) << "channel order";
        double d = 0;
        EXPECT_TRUE(writes[i].value.GetDouble(d) && d == want[i]) << d;
    }
    WORD got[2] = {};
    EXPECT_EQ(Eventually(0, [&] {
                  return s.Read(out, got, sizeof got, nullptr) == 0 && got[0] == 7 && got[1] == 0xFFFF ? 0u : 1u;
              }),
              0u);
}

TEST_F(EthernetValuesTest, RealTimePointReadsAndWritesFloats)
{
    Start();
    sim->SetDataPoint("Flow", OsdValue(2.5));
    // The address is the point's name, not a channel mask, and the path "GL\Flow" does not contain
    // the module's position.
    HSHandle gl = Item(analog, "flow", 9, VT_R4, 1, "Flow");
    ASSERT_TRUE(sim->WaitForSubscriptions(1, 1s, "GL\\Flow"));
    float v = 0;
    ASSERT_EQ(s.Read(gl, &v, sizeof v, nullptr), 0u);
    EXPECT_FLOAT_EQ(v, 2.5f);
    // The largest float is about 3.4e38, so -1.0e40 has to stop at its negative.
    sim->SetDataPoint("Flow", OsdValue(-1.0e40));
    EXPECT_EQ(Eventually(0, [&] {
                  return s.Read(gl, &v, sizeof v, nullptr) == 0 && v == -std::numeric_limits<float>::max() ? 0u : 1u;
              }),
              0u)
        << "a double beyond the float range is clamped: " << v;
    sim->ClearWrites();
    const float w = 4.25f;
    ASSERT_EQ(s.Write(gl, &w, sizeof w), 0u);
    const auto writes = sim->Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].item, "GL\\Flow");
    double d = 0;
    // 4.25 is exact in both float and double, which makes the plain comparison valid.
    EXPECT_TRUE(writes[0].value.GetDouble(d) && d == 4.25);
}

// Each channel takes the bit with its own number, not the next free bit. With 0x0009, bit 0 turns
// channel 0 on, bit 2 is clear and turns channel 2 off, and bit 3 turns channel 3 on. The three
// writes come in channel order.
TEST_F(EthernetValuesTest, MultiChannelDiscreteOutputMapsBitsToChannels)
{
    Start();
    HSHandle out = Item(output, "do", 1, VT_UI2, 3, "000D"); // channels 0, 2, 3
    const WORD word = 0x0009;                                // 0 and 3 on; bit 1 outside the mask
    sim->ClearWrites();
    ASSERT_EQ(s.Write(out, &word, sizeof word), 0u);
    const auto writes = sim->Writes();
    ASSERT_EQ(writes.size(), 3u);
    const struct {
        unsigned point;
        bool on;
    } want[] = {{0, true}, {2, false}, {3, true}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].item, Point(kOutputPos, want[i].point));
        // Starts as the wrong answer, so a conversion that leaves it alone cannot pass.
        bool b = !want[i].on;
        EXPECT_TRUE(writes[i].value.GetBool(b) && b == want[i].on);
    }
    WORD got = 0;
    // The word read back has the same bit places. Packed by position in the item, on, off, on
    // would read 0x0005 instead.
    EXPECT_EQ(Eventually(0, [&] { return s.Read(out, &got, sizeof got, nullptr) == 0 && got == 0x0009 ? 0u : 1u; }),
              0u)
        << got;
}

} // namespace
