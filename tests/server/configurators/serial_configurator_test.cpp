// The module configurators in the server's own objects, against the serial
// simulator: the frames each operation sends, what it stores in the device
// record, and that no temporary object outlives an operation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <hsqapi.h>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "../serialitems/serial_fixture.h"
#include "configurators/create_configurator.h"
#include "configurators/ethernet_configurator.h"
#include "configurators/serial_configurator.h"
#include "core/status.h"
#include "mis/modulemap.h"
#include "mis/settings_attrib.h"
#include "mis/settings_puvalues.h"
#include "mis/settings_watchdog.h"
#include "mis/startup.h"
#include "misdesc.h"
#include "simframe.h"

namespace {

// Two analog inputs whose channel types have 3 and 1 attributes.
constexpr const char *kAttribDesc = R"([module]
kind = io
type_id = 0x01B1
name = VX-ATTR2
slots = 2
[channel]
type = 0x0071
count = 1
kind = 2
width = 16
[range]
id = 1
blocks = 1
encoding = 4
min = 0.0
max = 10.0
[attribute]
id = 0
name = A0
kind = 1
low = 0
high = 255
default = 1
[attribute]
id = 1
name = A1
kind = 1
low = 0
high = 255
default = 2
[attribute]
id = 2
name = A2
kind = 1
low = 0
high = 255
default = 3
[channel]
type = 0x0072
count = 1
kind = 2
width = 16
[range]
id = 2
blocks = 1
encoding = 4
min = 0.0
max = 5.0
[attribute]
id = 0
name = B0
kind = 1
low = 0
high = 255
default = 4
)";

// Four discrete outputs in one record, then four analog outputs.
constexpr const char *kOutputsDesc = R"([module]
kind = io
type_id = 0x01B2
name = VX-OUT44
slots = 8
[channel]
type = 0x0073
count = 1
kind = 1
width = 4
[range]
id = 0
blocks = 1
encoding = 0
min = 0
max = 1
[channel]
type = 0x0074
count = 4
kind = 3
width = 16
[range]
id = 1
blocks = 1
encoding = 4
min = 0.0
max = 10.0
)";

// A discrete output, then a channel of a kind no module has.
constexpr const char *kStrangeDesc = R"([module]
kind = io
type_id = 0x01B3
name = VX-ODD
slots = 2
[channel]
type = 0x0075
count = 1
kind = 1
width = 1
[range]
id = 0
blocks = 1
encoding = 0
min = 0
max = 1
[channel]
type = 0x0076
count = 1
kind = 7
width = 16
[range]
id = 1
blocks = 1
encoding = 4
min = 0.0
max = 10.0
)";

// Encodes a text description as a module information file and enters its path in the registry
// under the same name. The entry has to exist before LoadModuleInformation runs, or the server
// does not know the module. Start gets the returned path, so the simulator and the server work
// from one description.
std::string WriteGenerated(const std::string &folder, const char *name, const char *description)
{
    const std::string path = folder + "/" + name + ".mis";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the registry names it. Binary mode keeps the encoded bytes as they are.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << misgen::Encode(misgen::ParseDescription(description, "", name));
    SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", name, path);
    return path;
}

std::string FixtureFile(const char *name) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + name + ".mis"; }

// Copies a null-terminated array of strings and frees it, first the strings, then the array
// itself. The caller's pointer is dead afterwards. A null array gives an empty vector, because the
// loop tests the pointer first and CoTaskMemFree accepts null.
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

// For frames whose checksum is spelled out in the test, so that the checksum is tested too;
// vxsim::BuildFrame computes it instead. It is the low byte of the sum of the characters after
// '>': for "00!B" 30 + 30 + 21 + 42 = C3 in hex, which gives ">00!BC3".
std::string Frame(const char *text) { return std::string(text) + "\r"; }

// Runs the server in the test's own process against a simulated serial line. The generated modules
// are registered once for the suite; simulator, server and configurator are new for each test, and
// a test calls Start before it uses them.
class SerialConfigurator : public ::testing::Test {
protected:
    static inline std::string s_attribFile;
    static inline std::string s_outputsFile;
    static inline std::string s_strangeFile;

    static void SetUpTestSuite()
    {
        // The scratch registry comes first: it supplies the folder that the next line takes from
        // the environment, and the generated files are entered in it.
        ASSERT_TRUE(UseScratchRegistry("vxconfigXXXXXX", {"vx2100", "vx3108", "vx4216", "vx5412"}));
        const std::string folder = std::getenv("VARNEX_REGISTRY_DIR");
        s_attribFile = WriteGenerated(folder, "vxattr2", kAttribDesc);
        s_outputsFile = WriteGenerated(folder, "vxout44", kOutputsDesc);
        s_strangeFile = WriteGenerated(folder, "vxodd", kStrangeDesc);
        // The library started before the registry pointed here.
        UnloadModuleInformation();
        // Unloading and loading again makes the module map take in the three generated files,
        // which the lookups by type id in the tests depend on.
        LoadModuleInformation();
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    HSHandle port = 0;
    std::unique_ptr<CVXConfigurator> configurator;

    // The simulator with a network module at 0 and these modules (address,
    // module information file), the server with the resource "serial" on it.
    void Start(const std::vector<std::pair<unsigned, std::string>> &modules)
    {
        // The order of the steps below is fixed. The simulator's Start returns the path of its
        // port, the registry maps COM5 to that path, and AddCommResource can open COM5 only after
        // that. The configurator comes last because it looks up the resource by name.
        vxsim::SimConfig config;
        config.network = {0, FixtureFile("vx2100")};
        for (const auto &[address, file] : modules)
            config.modules.push_back({address, file});
        config.startCleared = true;
        sim = std::make_unique<vxsim::CSerialSimulator>(config);
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5");
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
        configurator = CreateConfigurator("serial");
        ASSERT_NE(dynamic_cast<CVXSerialConfigurator *>(configurator.get()), nullptr);
    }

    void TearDown() override
    {
        // Teardown runs against the order of Start: the configurator goes while its resource still
        // exists, the server closes its port next, and the simulator at the other end stops last.
        // The pointer is null if a test ends before Start made the simulator.
        configurator.reset();
        TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }

    // The unchecked cast relies on the dynamic_cast that Start has asserted, so this is valid only
    // after Start succeeded.
    CVXSerialConfigurator &Serial() { return static_cast<CVXSerialConfigurator &>(*configurator); }

    // The log also holds the simulator's replies, which are left out here. It grows until a test
    // clears it, so tests that compare the whole list clear it before the operation they look at.
    std::vector<std::string> Received() const
    {
        std::vector<std::string> out;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                out.push_back(e.text);
        return out;
    }

    // The command letters of the frames received, "!T" and so on.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        // In ">01!E..." position 0 is '>', 1 and 2 are the address, and 3 and 4 the command. A
        // power-up clear such as ">00AA1" has no '!' and would give "AA", so the reset test
        // compares whole frames instead.
        for (const std::string &f : Received())
            out.push_back(f.substr(3, 2));
        return out;
    }

    // The body of the last reply the simulator sent ("A" + body + checksum + CR).
    std::string LastReplyBody() const
    {
        std::string last;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Sent)
                last = e.text;
        // Four characters are not body: the leading "A", two checksum digits and the carriage
        // return. A reply of 8 characters has a body of 4. Anything shorter than 4, or an empty
        // log, gives an empty string rather than a wrapped length.
        return last.size() >= 4 ? last.substr(1, last.size() - 4) : "";
    }

    // GetDeviceList hands over two arrays that the caller must free. TakeNames is called on the
    // addresses just to free them.
    std::vector<std::string> DeviceNames() const
    {
        char **names = nullptr;
        char **addresses = nullptr;
        EXPECT_EQ(GetDeviceList("serial", &names, &addresses), 0u);
        TakeNames(addresses);
        return TakeNames(names);
    }

    // Operations that are given an address instead of a device record need a device object for the
    // time of the call. Its name contains "***", as in "***mids device***#", so a name with these
    // characters in the list means one was left behind.
    void ExpectNoTemporaryObjects() const
    {
        for (const std::string &name : DeviceNames())
            EXPECT_EQ(name.find("***"), std::string::npos) << name;
    }
};

std::string TailText(SAFEARRAY *record, long k) { return CRecordReader(record).TextFromEnd(k).value_or("<none>"); }
long TailInteger(SAFEARRAY *record, long k) { return CRecordReader(record).IntegerFromEnd(k).value_or(-1); }

TEST_F(SerialConfigurator, IsMadeOnlyForAKnownResourceAndByItsKind)
{
    Start({});
    // The constructor reports an unknown name by throwing 32830, while the hook below returns
    // 32800 and leaves its output pointer null. Callers of the hook see a status, not this
    // exception.
    try {
        CVXSerialConfigurator unknown("nowhere");
        ADD_FAILURE() << "made for an unregistered name";
    } catch (const CHSStatusError &e) {
        EXPECT_EQ(e.code, 32830u);
    }
    std::shared_ptr<CVXConfigurator> out;
    EXPECT_EQ(CreateConfiguratorHook("nowhere", &out), 32800u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CreateConfiguratorHook("serial", &out), 0u);
    EXPECT_NE(dynamic_cast<CVXSerialConfigurator *>(out.get()), nullptr);
    EXPECT_EQ(out->CommResource(), port);
    EXPECT_EQ(out->CommName(), "serial");

    // Ethernet resources get the configurator of their own kind.
    Record ethernet;
    // The configurator's type follows from the resource's record, not from its name. This record
    // carries "Ethernet" and a host in place of the serial port fields.
    ethernet.I2(1).I4(1000).Text("Ethernet").Text("127.0.0.1").I4(300);
    ASSERT_EQ(AddCommResource("ethernet", ethernet.Get(), nullptr, 1, nullptr), 0u);
    const auto ethernetConfigurator = CreateConfigurator("ethernet");
    EXPECT_NE(dynamic_cast<CVXEthernetConfigurator *>(ethernetConfigurator.get()), nullptr);
}

TEST_F(SerialConfigurator, TheBaseAnswers32800ToEveryOperation)
{
    Start({});
    CVXConfigurator base("serial");
    Record rec = SerialDeviceRecord({0, 0});
    SAFEARRAY *r = rec.Get();
    std::string text;
    const WORD counts[1] = {1};
    CVXWatchdog watchdog;
    CVXPUValues values;
    // The calls are collected as functions so that one loop can check them and name a failure by
    // its index: operation 9 is WriteConfiguration. They capture the locals by reference, so they
    // have to run inside this test.
    const std::vector<std::function<DWORD()>> operations = {
        [&] { return base.ReadModuleId(&r, text); },
        [&] { return base.ReadModuleList(0, text); },
        [&] { return base.ReadModuleInfo(1, text); },
        [&] { return base.ReadConfiguration(1, counts, &r); },
        [&] { return base.ReadWatchdog(1, counts, &r); },
        [&] { return base.ReadFactoryFlag(&r); },
        [&] { return base.ReadPowerupValues(&r); },
        [&] { return base.ReadDeadband(&r); },
        [&] { return base.ReadFirmwareRevision(&r, text); },
        [&] { return base.WriteConfiguration("0000", &r); },
        [&] { return base.WriteWatchdog(&watchdog, &r, 0); },
        [&] { return base.SetWatchdogDelay(5000, &r); },
        [&] { return base.SetModuleWatchdog(5000, &r); },
        [&] { return base.SetPowerupWatchdogDelay(5000, &r); },
        [&] { return base.SetFactoryFlag(TRUE, &r); },
        [&] { return base.WritePowerupValues(&values, &r); },
        [&] { return base.WriteDeadband(nullptr, &r); },
        [&] { return base.Reset(&r); },
        [&] { return base.Snapshot(&r); },
        [&] { return base.Persist(&r); },
    };
    for (size_t i = 0; i < operations.size(); ++i)
        EXPECT_EQ(operations[i](), 32800u) << "operation " << i;
    // The base has a valid resource and could reach the line, so the empty log shows that it
    // refuses before any traffic.
    EXPECT_TRUE(Received().empty());
}

TEST_F(SerialConfigurator, SingleCommandsSendTheirFrame)
{
    Start({});
    Record rec = SerialDeviceRecord({0, 0});
    SAFEARRAY *r = rec.Get();
    // Delays go out as four hex digits in units of 10 ms: 5000 ms is 500, or 01F4. The division
    // drops the rest, so 5 ms becomes 0000. 700000 ms would be 70000 units, more than FFFF, and is
    // held at FFFF.
    const struct {
        const char *what;
        std::function<DWORD()> run;
        // The factory flag is inverted on the line: TRUE sends the digit 0 and FALSE sends 1.
        std::string frame;
    } cases[] = {
        {"watchdog 5000", [&] { return Serial().SetWatchdogDelay(5000, &r); }, Frame(">00!Q01F4AD")},
        {"watchdog 5", [&] { return Serial().SetWatchdogDelay(5, &r); }, Frame(">00!Q000092")},
        // Above 655350 ms the four digits stay four.
        {"watchdog clamped", [&] { return Serial().SetWatchdogDelay(700000, &r); }, vxsim::BuildFrame(0, "!QFFFF")},
        {"module watchdog", [&] { return Serial().SetModuleWatchdog(5000, &r); }, Frame(">00!l01F4C8")},
        {"power-up watchdog", [&] { return Serial().SetPowerupWatchdogDelay(5000, &r); }, Frame(">00!V01F4B2")},
        {"factory", [&] { return Serial().SetFactoryFlag(TRUE, &r); }, Frame(">00!X009")},
        {"not factory", [&] { return Serial().SetFactoryFlag(FALSE, &r); }, Frame(">00!X10A")},
        {"snapshot", [&] { return Serial().Snapshot(&r); }, vxsim::BuildFrame(0, "!W")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the frames of the earlier cases would still be in the list that is compared
        // below.
        sim->Log().Clear();
        EXPECT_EQ(c.run(), 0u);
        EXPECT_EQ(Received(), std::vector<std::string>{c.frame});
        ExpectNoTemporaryObjects();
    }
}

TEST_F(SerialConfigurator, ResetIsFollowedByThePowerUpClears)
{
    Start({{1, FixtureFile("vx3108")}});
    Record rec = SerialDeviceRecord({0, 0});
    SAFEARRAY *r = rec.Get();
    ASSERT_EQ(Serial().Reset(&r), 0u);
    const std::vector<std::string> frames = Received();
    // One reset frame and ten clears, the first for address 00 and the last for 09. The clears do
    // not depend on which modules exist, as just 0 and 1 are present here.
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames.front(), Frame(">00!ZDB"));
    EXPECT_EQ(frames[1], Frame(">00AA1"));
    EXPECT_EQ(frames.back(), Frame(">09AAA"));
}

TEST_F(SerialConfigurator, ReadsTheModuleListAndLeavesNothingBehindWhenNoneAnswers)
{
    Start({{1, FixtureFile("vx3108")}, {2, FixtureFile("vx5412")}, {3, FixtureFile("vx4216")}});
    std::string text = "unchanged";
    ASSERT_EQ(Serial().ReadModuleList(0, text), 0u);
    // The reply reads as 04, then four type ids of four digits: 0110, 0181, 01A5 and 0192. The
    // last three belong to the modules at 1, 2 and 3, in address order.
    EXPECT_EQ(text, "040110018101A50192");
    EXPECT_EQ(Received(), std::vector<std::string>{Frame(">00!BC3")});

    sim->Log().Clear();
    text = "unchanged";
    // Address 20 is 14 in hex and has no module. The same frame goes out twice, so a search
    // without an answer is tried once more before the time-out is returned, and the output text is
    // not touched.
    EXPECT_EQ(Serial().ReadModuleList(20, text), 32828u);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(Received(), (std::vector<std::string>{Frame(">14!BC8"), Frame(">14!BC8")}));
    ExpectNoTemporaryObjects();

    // A temporary object that cannot be added is thrown, and the next search
    // is not blocked by a leftover.
    Record taken = SerialDeviceRecord({5, 0});
    HSHandle blocker = 0;
    // Takes the very name that ReadModuleList gives its temporary device, so adding that one
    // fails. The failure comes out as an exception, not as a return value, and callers have to be
    // ready for both.
    ASSERT_EQ(AddDevice(port, "***mids device***#", taken.Get(), &blocker, 1, nullptr), 0u);
    try {
        Serial().ReadModuleList(0, text);
        ADD_FAILURE() << "no throw";
    } catch (const CHSStatusError &e) {
        EXPECT_EQ(e.code, 32813u);
    }
    // Once the name is free the same call works again, which shows that the failed attempt kept no
    // state of its own.
    ASSERT_EQ(DestroyHandle(blocker), 0u);
    EXPECT_EQ(Serial().ReadModuleList(0, text), 0u);
    ExpectNoTemporaryObjects();

    // A reply that fills the whole buffer arrives without a terminator and
    // is taken by its length, no further.
    sim->ArmFault(vxsim::Fault::Reply(std::string(4096, '0')).At(0).On("!B"));
    ASSERT_EQ(Serial().ReadModuleList(0, text), 0u);
    EXPECT_EQ(text, std::string(4096, '0'));
}

TEST_F(SerialConfigurator, ReadsModuleIdRevisionAndInformation)
{
    Start({{1, FixtureFile("vx3108")}});
    // The module id is read through a record for address 1 and the firmware revision through one
    // for address 0, so each frame shows that the address comes from the record passed in.
    Record io = SerialDeviceRecord({1, 0x0181});
    Record net = SerialDeviceRecord({0, 0});
    SAFEARRAY *r = io.Get();
    SAFEARRAY *n = net.Get();
    std::string text;
    ASSERT_EQ(Serial().ReadModuleId(&r, text), 0u);
    EXPECT_EQ(text, "0181");
    EXPECT_EQ(Received(), std::vector<std::string>{Frame(">01!AC3")});

    sim->Log().Clear();
    ASSERT_EQ(Serial().ReadFirmwareRevision(&n, text), 0u);
    EXPECT_EQ(text, "0100");
    EXPECT_EQ(Received(), std::vector<std::string>{Frame(">00!eE6")});

    sim->Log().Clear();
    // Takes a bare address, so it works through a temporary device like ReadModuleList. The text
    // is the reply body unchanged, without the frame's first character and checksum.
    ASSERT_EQ(Serial().ReadModuleInfo(1, text), 0u);
    EXPECT_EQ(Received(), std::vector<std::string>{vxsim::BuildFrame(1, "!C")});
    EXPECT_EQ(text, LastReplyBody());
    EXPECT_GT(text.size(), 40u);

    // No module at 7: the time-out, nothing left.
    text = "unchanged";
    EXPECT_EQ(Serial().ReadModuleInfo(7, text), 32828u);
    EXPECT_EQ(text, "unchanged");
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, ReadsTheConfigurationTable)
{
    Start({{1, FixtureFile("vx3108")}});
    Record rec = SerialDeviceRecord({1, 0x0181});
    SAFEARRAY *r = rec.Get();
    // Eight channels with two attributes each. In the frame below 00FF is the mask of the
    // channels, followed by 00031 per channel: 0003 is the mask of two attributes and the 1 stands
    // after each such mask.
    const std::vector<WORD> two(8, 2);
    ASSERT_EQ(Serial().ReadConfiguration(8, two, &r), 0u);
    EXPECT_EQ(Received(), std::vector<std::string>{Frame(">01!E00FF000310003100031000310003100031000310003153")});
    CVXAttrib expected;
    // The stored table joins the request, which says what was asked for, with the values of the
    // reply. Neither is enough alone, so the expected text is built from both.
    ASSERT_TRUE(expected.ParseReply("00FF0003100031000310003100031000310003100031", LastReplyBody()));
    EXPECT_EQ(TailText(r, kDeviceConfigurationTable), expected.BuildText());

    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, ReadsAConfigurationOfUnequalAttributeCounts)
{
    Start({{1, s_attribFile}});
    Record shaped = SerialDeviceRecord({1, 0x01B1});
    SAFEARRAY *s = shaped.Get();
    // Counts are indexed by channel, but the frame lists the highest channel first: after the mask
    // 0003 comes 00011 for channel 1 with one attribute, then 00071 for channel 0 with three.
    const WORD counts[] = {3, 1};
    ASSERT_EQ(Serial().ReadConfiguration(2, counts, &s), 0u);
    EXPECT_EQ(Received(), std::vector<std::string>{Frame(">01!E0003000110007174")});
    // Six values of two digits: four attributes and two ranges. They are the defaults from the
    // description, 04 02 for channel 1 and 03 02 01 01 for channel 0.
    EXPECT_EQ(LastReplyBody().size(), 12u);
    // Channel 1: attribute 0 = 4, range 2; channel 0: attributes 2, 1, 0 = 3, 2, 1, range 1.
    EXPECT_EQ(TailText(s, kDeviceConfigurationTable), "00030001104020007103020101");

    // Count 0 sends nothing; a refused reply leaves the record alone.
    sim->Log().Clear();
    EXPECT_EQ(Serial().ReadConfiguration(0, counts, &s), 0u);
    EXPECT_TRUE(Received().empty());
    // The reply has the right length of 12, so the G, which is no hex digit, is what makes it
    // refused. The record must keep the complete earlier table, with no part of the new one.
    sim->ArmFault(vxsim::Fault::Reply("0402000G0302").At(1).On("!E"));
    EXPECT_EQ(Serial().ReadConfiguration(2, counts, &s), 33152u);
    EXPECT_EQ(TailText(s, kDeviceConfigurationTable), "00030001104020007103020101");
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, ReadsTheFactoryFlagAsZeroOrOne)
{
    Start({});
    Record rec = SerialDeviceRecord({0, 0});
    SAFEARRAY *r = rec.Get();
    ASSERT_EQ(Serial().SetFactoryFlag(FALSE, &r), 0u);
    sim->Log().Clear();
    ASSERT_EQ(Serial().ReadFactoryFlag(&r), 0u);
    EXPECT_EQ(Received(), std::vector<std::string>{Frame(">00!YDA")});
    // The digit on the line is stored as it is, not turned back: FALSE was sent as 1 and the
    // record now holds 1.
    EXPECT_EQ(TailInteger(r, kDeviceStartupConfig), 1);
    // A digit no module should give reads as 0.
    sim->ArmFault(vxsim::Fault::Reply("7").At(0).On("!Y"));
    ASSERT_EQ(Serial().ReadFactoryFlag(&r), 0u);
    EXPECT_EQ(TailInteger(r, kDeviceStartupConfig), 0);
}

TEST_F(SerialConfigurator, StoresTheWatchdogReplyAsRead)
{
    Start({{3, FixtureFile("vx4216")}});
    Record rec = SerialDeviceRecord({3, 0x0192});
    SAFEARRAY *r = rec.Get();
    // Enabled, delay 0x64 (1000 ms), two values.
    const std::string reply = "01000064020003" "0001" "0000";
    sim->ArmFault(vxsim::Fault::Reply(reply).At(3).On("!U"));
    // With a count of 0 the frame is still sent, unlike in ReadConfiguration. The reply itself
    // says how many values follow.
    ASSERT_EQ(Serial().ReadWatchdog(0, {}, &r), 0u);
    EXPECT_EQ(Received(), std::vector<std::string>{vxsim::BuildFrame(3, "!U")});
    EXPECT_EQ(TailText(r, kDeviceWatchdogSettings), reply);
    EXPECT_EQ(TailInteger(r, kDeviceWatchdogMode), 1);
    EXPECT_EQ(TailInteger(r, kDeviceWatchdogDelay), 1000);

    // What the module itself answers reads back the same way.
    ASSERT_EQ(Serial().ReadWatchdog(0, {}, &r), 0u);
    EXPECT_EQ(TailText(r, kDeviceWatchdogSettings), LastReplyBody());

    // Refused replies leave the record as it was.
    const std::string kept = TailText(r, kDeviceWatchdogSettings);
    // The first reply stops too early, the second has a Z among its digits, and the third has 11
    // where the good reply has 02. The fault is armed again for each one, and no refused reply may
    // change the stored settings.
    for (const char *bad : {"0100", "01000064020003000Z0000", "010000641100000000"}) {
        SCOPED_TRACE(bad);
        sim->ArmFault(vxsim::Fault::Reply(bad).At(3).On("!U"));
        EXPECT_EQ(Serial().ReadWatchdog(0, {}, &r), 33152u);
        EXPECT_EQ(TailText(r, kDeviceWatchdogSettings), kept);
    }
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, PowerupValuesComeBackAsWritten)
{
    Start({{2, FixtureFile("vx5412")}, {3, FixtureFile("vx4216")}});
    struct Case {
        int address;
        long typeId;
        std::vector<std::pair<int, WORD>> values;
        char command;
    };
    const Case cases[] = {
        {2, 0x01A5, {{4, 0x1234}, {5, 0xABCD}}, 'g'}, // two analog outputs
        {3, 0x0192, {{0, 1}, {3, 1}, {15, 1}}, 'h'},   // sixteen discrete outputs in one field
    };
    // Both cases take the same way through write and read back. They differ in the command, 'g'
    // for analog and 'h' for discrete outputs, which is chosen from the module's description and
    // not by the caller.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        Record rec = SerialDeviceRecord({c.address, c.typeId});
        SAFEARRAY *r = rec.Get();
        const ModulePtr module = g_ModuleMap.Lookup(CMisMapKey(DWORD(c.typeId), ""));
        ASSERT_NE(module, nullptr);
        CVXPUValues values;
        // Init lays out the points of this module type, so it has to come before SetValue.
        ASSERT_TRUE(values.Init(module.get()));
        for (auto [point, value] : c.values)
            ASSERT_TRUE(values.SetValue(point, value));
        // The answer to "!m" carries the power-up delay along with the values. Setting it first
        // gives the later check of 5000 a known value, and clearing the log keeps this frame out
        // of the command list.
        ASSERT_EQ(Serial().SetPowerupWatchdogDelay(5000, &r), 0u);
        sim->Log().Clear();
        ASSERT_EQ(Serial().WritePowerupValues(&values, &r), 0u);
        EXPECT_EQ(Commands(), std::vector<std::string>{std::string("!") + c.command});

        sim->Log().Clear();
        ASSERT_EQ(Serial().ReadPowerupValues(&r), 0u);
        EXPECT_EQ(Received(), std::vector<std::string>{vxsim::BuildFrame(unsigned(c.address), "!m")});
        EXPECT_EQ(TailText(r, kDevicePowerupSettings), values.BuildElement());
        EXPECT_EQ(TailInteger(r, kDevicePowerupWatchdogDelay), 5000);

        // A reply too short for the module's fields changes nothing.
        sim->ArmFault(vxsim::Fault::Reply("01F4").At(c.address).On("!m"));
        EXPECT_EQ(Serial().ReadPowerupValues(&r), 33152u);
        EXPECT_EQ(TailText(r, kDevicePowerupSettings), values.BuildElement());
    }
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, WritesNoPowerupValuesWhenThereAreNone)
{
    Start({{1, FixtureFile("vx3108")}});
    Record rec = SerialDeviceRecord({1, 0x0181});
    SAFEARRAY *r = rec.Get();
    CVXPUValues inputsOnly; // both masks 0000
    ASSERT_TRUE(inputsOnly.Init(g_ModuleMap.Lookup(CMisMapKey(0x0181, "")).get()));
    CVXPUValues empty; // both parts empty
    // Having nothing to write counts as success, both for a module without outputs and for an
    // object on which Init was not called.
    for (const CVXPUValues *values : {&inputsOnly, &empty}) {
        EXPECT_EQ(Serial().WritePowerupValues(values, &r), 0u);
        EXPECT_TRUE(Received().empty());
    }
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, WritesTheWatchdogByRunsOfOutputs)
{
    Start({{1, s_outputsFile}});
    Record rec = SerialDeviceRecord({1, 0x01B2});
    SAFEARRAY *r = rec.Get();
    CVXWatchdog watchdog;
    ASSERT_TRUE(watchdog.Init(8));
    // Point 1 is a discrete output that is enabled and goes to 1; point 5 is an analog output that
    // goes to 8000. The two kinds form two runs, points 0 to 3 and 4 to 7, and each run gets its
    // own commands.
    watchdog.SetEnable(1, true);
    watchdog.SetValue(1, 1);
    watchdog.SetValue(5, 0x8000);
    ASSERT_EQ(Serial().WriteWatchdog(&watchdog, &r, 0), 0u);
    // Enable masks come first, then the discrete run, then the analog run, each as a pair of
    // commands. The frames checked below are the first of each pair.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!T", "!k", "!R", "!i", "!S", "!j"}));
    const std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 6u);
    // Every point is an output; channel 1 is enabled.
    EXPECT_EQ(frames[0], vxsim::BuildFrame(1, "!T00FF0002"));
    EXPECT_EQ(frames[2], vxsim::BuildFrame(1, "!R000F0002"));
    // The mask 00F0 selects points 4 to 7, and their words follow from the highest point down:
    // 0000 for 7, 0000 for 6, 8000 for 5 and 0000 for 4. In the discrete frame, bit 1 of 0002 is
    // point 1.
    EXPECT_EQ(frames[4], vxsim::BuildFrame(1, "!S00F00000000080000000"));

    // The first failure ends it.
    sim->Log().Clear();
    sim->ArmFault(vxsim::Fault::Error(0x81).At(1).On("!k"));
    // An error reply is not repeated as a missing one is: "!k" appears once and no output value is
    // sent after it. The "!T" before it has already reached the module.
    EXPECT_NE(Serial().WriteWatchdog(&watchdog, &r, 0), 0u);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!T", "!k"}));
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, WritesNoWatchdogForAnUnknownPointKind)
{
    Start({{1, s_strangeFile}});
    Record rec = SerialDeviceRecord({1, 0x01B3});
    SAFEARRAY *r = rec.Get();
    // Makes sure the description is loaded. Without it WriteWatchdog would give 32800 for an
    // unknown module, and the test would not reach the check of the point kinds.
    ASSERT_NE(g_ModuleMap.Lookup(CMisMapKey(0x01B3, "")), nullptr);
    CVXWatchdog watchdog;
    ASSERT_TRUE(watchdog.Init(2));
    EXPECT_EQ(Serial().WriteWatchdog(&watchdog, &r, 0), 33152u);
    // The first channel is an ordinary discrete output, yet nothing is sent for it. The kinds are
    // checked before the first frame, so a module is not left with half of the settings.
    EXPECT_TRUE(Received().empty());
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, WritesOnlyATableOfTheModulesForm)
{
    Start({{1, FixtureFile("vx3108")}});
    Record rec = SerialDeviceRecord({1, 0x0181});
    SAFEARRAY *r = rec.Get();
    // Channel 0: attributes 1 and 0 = 4 and 1, range 2.
    const std::string table = "000100031040102";
    // The table is sent twice with the same text, first with "!D" and then with "!f".
    ASSERT_EQ(Serial().WriteConfiguration(table, &r), 0u);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{vxsim::BuildFrame(1, "!D" + table), vxsim::BuildFrame(1, "!f" + table)}));

    sim->Log().Clear();
    // One digit short, a G among the digits, and a carriage return, which on the line would end
    // the frame early. They are refused with 32800 before anything is sent.
    for (const char *bad : {"00010003104010", "0001000310401G2", "0001\r00031040102"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Serial().WriteConfiguration(bad, &r), 32800u);
    }
    EXPECT_TRUE(Received().empty());

    // The store command follows only a table the module took.
    sim->ArmFault(vxsim::Fault::Error(0x86).At(1).On("!D"));
    EXPECT_NE(Serial().WriteConfiguration(table, &r), 0u);
    EXPECT_EQ(Commands(), std::vector<std::string>{"!D"});
    ExpectNoTemporaryObjects();
}

TEST_F(SerialConfigurator, DeadbandAndPersistNeedNoTraffic)
{
    Start({{2, FixtureFile("vx5412")}});
    Record rec = SerialDeviceRecord({2, 0x01A5});
    SAFEARRAY *r = rec.Get();
    // The table is made from the module's description. 00C0 is the mask with bits 6 and 7 set, 40
    // + 80 in hex, and a word of 0000 follows for each of the two points.
    ASSERT_EQ(Serial().ReadDeadband(&r), 0u);
    // The two counter inputs (points 6 and 7), each 0.
    EXPECT_EQ(TailText(r, kDeviceDeadbandConfiguration), "00C000000000");
    EXPECT_EQ(Serial().WriteDeadband(nullptr, &r), 32800u);
    EXPECT_EQ(Serial().Persist(&r), 0u);
    EXPECT_TRUE(Received().empty());
}

TEST_F(SerialConfigurator, ModuleOperationsNeedTheModulesDescription)
{
    Start({{2, FixtureFile("vx5412")}});
    // Type id 0 matches no description, although a module answers at address 2. These operations
    // need the description to lay out their fields, so they return 32800 without sending a frame.
    Record rec = SerialDeviceRecord({2, 0});
    SAFEARRAY *r = rec.Get();
    CVXWatchdog watchdog;
    EXPECT_EQ(Serial().ReadPowerupValues(&r), 32800u);
    EXPECT_EQ(Serial().ReadDeadband(&r), 32800u);
    EXPECT_EQ(Serial().WriteWatchdog(&watchdog, &r, 0), 32800u);
    EXPECT_TRUE(Received().empty());
}

} // namespace
