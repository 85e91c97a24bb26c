// The serial network module simulator, driven through a serial port on its
// pseudo-terminal as the server drives a real line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <platform/serialport.h>

#include "../../../support/child_program.h"
#include "sersim.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;
using vxsim::CSerialSimulator;
using vxsim::Fault;
using vxsim::SimConfig;
using Clock = std::chrono::steady_clock;

std::string Mis(const std::string &name) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + name; }

std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The reply a module sends for body: "A", body, checksum, carriage return.
// Worked out here independently of the simulator.
std::string Reply(const std::string &body)
{
    // The leading "A" is not summed. For "0181" the sum is 0x30 + 0x31 + 0x38 + 0x31 = 0xCA, so
    // the reply is A0181CA. Going through unsigned char makes bytes above 0x7F count as 128 to
    // 255.
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    // Two digits and the terminating zero; the remainder of 256 keeps the number within two
    // digits.
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", sum % 256);
    return "A" + body + cs + "\r";
}

// Network module at 0; discrete inputs at 1, analog inputs at 2, discrete
// outputs at 3, the mixed module at 4.
SimConfig Installation(bool cleared = true, unsigned baud = 0)
{
    // With the default arguments, modules start cleared and answer at once, so a test can send "!"
    // commands without sending "A" first.
    SimConfig config;
    config.network = {0, Mis("vx2100.mis")};
    config.modules = {{1, Mis("vx1104.mis")}, {2, Mis("vx3108.mis")}, {3, Mis("vx4216.mis")}, {4, Mis("vx5412.mis")}};
    config.startCleared = cleared;
    config.baud = baud;
    return config;
}

// The server's end of the terminal. It sends raw frames and hands back the raw characters, so
// tests can compare whole replies including the checksum and the carriage return.
class Line {
public:
    explicit Line(const std::string &path)
    {
        CSerialPort::Settings settings;
        settings.timeoutMs = 2000;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // open is recorded and the test goes on.
        EXPECT_TRUE(m_port.OpenDevice(path, settings)) << path;
    }

    // Sends frame and returns what came back: up to length characters (fewer
    // after a time-out), and whatever followed them at once. Length 0 waits
    // briefly for a reply that should not come.
    std::string Exchange(const std::string &frame, size_t length)
    {
        // Drops what an earlier exchange left behind, which would otherwise be taken for the start
        // of this reply.
        m_port.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        EXPECT_TRUE(m_port.Write({reinterpret_cast<const uint8_t *>(frame.data()), frame.size()}));
        // The 64 spare bytes leave room for characters beyond the expected length.
        std::vector<uint8_t> buffer(std::max<size_t>(length, 1) + 64);
        size_t got = 0;
        m_port.SetTimeout(length ? 2000 : 100);
        // At least one character is asked for even when length is 0, so an unwanted reply shows up
        // in the result. On a time-out, got still tells how many characters arrived.
        m_port.Read({buffer.data(), std::max<size_t>(length, 1)}, got);
        std::string text(buffer.begin(), buffer.begin() + long(got));
        m_port.SetTimeout(2);
        size_t more = 0;
        // Surplus characters are appended, so a reply longer than expected fails the caller's
        // comparison instead of passing on its first part. The buffer can be reused because text
        // already holds a copy of the first read.
        if (m_port.ReadAvailable({buffer.data(), buffer.size()}, more) == CSerialPort::Result::Ok)
            text.append(buffer.begin(), buffer.begin() + long(more));
        return text;
    }

    // Here expected only sets how many characters to wait for; comparing is left to the caller.
    std::string Ask(unsigned address, const std::string &command, const std::string &expected)
    {
        return Exchange(vxsim::BuildFrame(address, command), expected.size());
    }

    CSerialPort &Port() { return m_port; }

private:
    CSerialPort m_port;
};

struct Case {
    unsigned address;
    std::string command;
    std::string reply;
};

// Starts a simulator and opens a line to it for each test, so no state, fault or log entry carries
// over from one test to the next.
class SerialSim : public ::testing::Test {
protected:
    explicit SerialSim(SimConfig config = Installation()) : m_sim(config), m_line(m_sim.Start()) {}

    // The cases run in order on one simulator, so a row may rely on what an earlier row wrote. The
    // trace names the frame that failed.
    void Run(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(vxsim::BuildFrame(c.address, c.command));
            EXPECT_EQ(m_line.Ask(c.address, c.command, c.reply), c.reply);
        }
    }

    // Declared before m_line, whose initialiser needs the path from Start(). Destruction runs the
    // other way, so the port closes before the simulator goes.
    CSerialSimulator m_sim;
    Line m_line;
};

class SerialSimPowerUp : public SerialSim {
protected:
    SerialSimPowerUp() : SerialSim(Installation(false)) {}
};

// The checksum covers the address and the command but not the ">": "01!K" sums to 0x30 + 0x31 +
// 0x21 + 0x4B = 0xCD. Address 249 is written in hex, as F9.
TEST(SerialSimFrames, BuildsTheServersFrames)
{
    EXPECT_EQ(vxsim::BuildFrame(1, "!K"), ">01!KCD\r");
    EXPECT_EQ(vxsim::BuildFrame(2, "!G0005"), ">02!G00058F\r");
    EXPECT_EQ(vxsim::BuildFrame(3, "!G0003"), ">03!G00038E\r");
    EXPECT_EQ(vxsim::BuildFrame(249, "A").substr(0, 4), ">F9A");
    EXPECT_EQ(vxsim::Checksum(""), "00");
}

TEST_F(SerialSim, AnswersTheServersCommandsByteExact)
{
    // The states and values are set from outside first, so the replies below have something to
    // show. Channels 0 and 2 get different values so that their order in the reply can be seen:
    // mask 0005 returns ABCD for channel 2, then 1234 for channel 0.
    ASSERT_TRUE(m_sim.SetDiscrete(1, 0x0005));
    ASSERT_TRUE(m_sim.SetValue(2, 0, 0x1234));
    ASSERT_TRUE(m_sim.SetValue(2, 2, 0xABCD));
    Run({
        {1, "!K", "A0000000585\r"},
        // Status, then the channels highest first.
        {2, "!G0005", "A0000ABCD123494\r"},
        {2, "!A", "A0181CA\r"},
        // Identification: the range of every channel.
        {2, "!E00FF" "00001" "00001" "00001" "00001" "00001" "00001" "00001" "00001", "A010101010101010108\r"},
        // Channel 1: attributes 1 and 0 and the range; channel 0: attribute 1.
        {2, "!E00030003100020", "A0400010489\r"},
        {2, "!D00040002008", "A\r"},
        {2, "!E000400021", "A0801C9\r"},
        {2, "!D000100001" "02", "A\r"},
        {2, "!E000100001", "A0262\r"},
        {3, "!M00050005", "A0000C0\r"},
        {3, "!K", "A0000000585\r"},
        {4, "!I003080004000", "A0000C0\r"},
        {4, "!G0030", "A0000800040004C\r"},
        {4, "!n0040000101", "A\r"},
        {2, "!Q0014", "A\r"},
        {2, "A", "A\r"},
    });
    // A bare "A" reply does not show what was stored, so the state is read directly. Mask 0004 in
    // the "!D" command is bit 2, hence attributes[2].
    const auto analog = m_sim.State(2);
    ASSERT_TRUE(analog);
    EXPECT_EQ(analog->ranges[0], 2);
    EXPECT_EQ(analog->attributes[2][1], 8);
    EXPECT_TRUE(analog->watchdog.enabled);
    // 0x14 is 20 units of 10 ms, so 200 ms.
    EXPECT_EQ(analog->watchdog.delay, 0x14);
    EXPECT_EQ(m_sim.State(3)->discrete, 0x0005);
    // Mask 0040 is bit 6, hence point 6.
    EXPECT_EQ(m_sim.State(4)->commands[6][0], 1);
}

TEST_F(SerialSim, ReportsBadChannelsAndTheirCauses)
{
    ASSERT_TRUE(m_sim.SetBadChannel(2, 1, 3));
    ASSERT_TRUE(m_sim.SetBadChannel(2, 4, 1));
    ASSERT_TRUE(m_sim.SetUnreadable(2, 0, true));
    // The setters report a point or module that does not fit by returning false. Points count from
    // 0, so 8 is the first one past the end.
    EXPECT_FALSE(m_sim.SetBadChannel(2, 8, 1)) << "the module has 8 channels";
    EXPECT_FALSE(m_sim.SetValue(1, 0, 1)) << "a discrete point has no value";
    EXPECT_FALSE(m_sim.SetValue(7, 0, 1)) << "no module at 7";
    Run({
        {2, "!G0002", "A0012000083\r"},
        {2, "!G0001", "A0012????BF\r"},
        // One digit per bit of the word sent, the lowest channel's rightmost.
        {2, "!O0012", "A1364\r"},
        {2, "!O0010", "A131\r"},
        {2, "!O0000", "A00\r"},
    });
    ASSERT_TRUE(m_sim.SetBadChannel(2, 1, 0));
    ASSERT_TRUE(m_sim.SetBadChannel(2, 4, 0));
    // Point 0 is still unreadable here; the status word counts cause digits alone.
    EXPECT_EQ(m_sim.State(2)->StatusWord(), 0);
}

TEST_F(SerialSim, StaysSilentForAnEmptyAddress)
{
    // 5 and 9 are free positions behind the network module at 0, while 10 and 21 lie outside its
    // range. Both kinds must stay silent, because an error reply would mean that a module is
    // there.
    for (unsigned address : {5u, 9u, 10u, 21u})
        EXPECT_EQ(m_line.Ask(address, "!K", ""), "") << address;
    EXPECT_EQ(m_line.Exchange("01!KCD\r", 0), "") << "no frame start";
    EXPECT_EQ(m_line.Exchange(">0G!K00\r", 0), "") << "no address";
    // Silent frames give no reply to wait for, so the log is awaited instead. A sent entry in it
    // would reveal a reply even if the line had shown nothing.
    ASSERT_TRUE(m_sim.Log().WaitForSize(3, 2s));
    for (const auto &entry : m_sim.Log().Entries())
        EXPECT_EQ(entry.direction, vxsim::FrameDirection::Received) << entry.text;
}

// N00 is the answer to "!" commands until the module itself has received "A". Clearing module 1
// does nothing for module 2, which still answers N00.
TEST_F(SerialSimPowerUp, AnswersPowerUpClearExpectedUntilCleared)
{
    Run({
        {1, "!K", "N00\r"},
        {1, "!A", "N00\r"},
        {1, "A", "A\r"},
        {1, "!K", "A0000000080\r"},
        {2, "!A", "N00\r"},
    });
    // Power loss takes the cleared flag from all modules, and clearing the network module at 0
    // does not clear those behind it, so each one is sent its own "A".
    m_sim.PowerCycle();
    EXPECT_FALSE(m_sim.State(1)->cleared);
    Run({
        {1, "!K", "N00\r"},
        {0, "A", "A\r"},
        {1, "A", "A\r"},
        {2, "A", "A\r"},
        // Resetting a module needs its power-up clear again; resetting the
        // network module resets them all.
        {2, "!Z", "A\r"},
        {2, "!A", "N00\r"},
        {1, "!K", "A0000000080\r"},
        {0, "!Z", "A\r"},
        {1, "!K", "N00\r"},
    });
}

TEST_F(SerialSim, RefusesDamagedAndUnsupportedCommands)
{
    // Has to run before any other command on this simulator, since each answered frame except a
    // resend leaves a reply to repeat.
    Run({
        {1, "!c", "N8A\r"}, // nothing to resend yet
    });
    // These frames are written out by hand because BuildFrame would give them a correct checksum.
    // The right one here is CD.
    EXPECT_EQ(m_line.Exchange(">01!KCE\r", 4), "N02\r");
    EXPECT_EQ(m_line.Exchange(">01!KCd\r", 4), "A0000000080\r") << "either case of checksum digits";
    // The checksum is correct for the control character, so N04 can come only from the test for
    // printable characters.
    EXPECT_EQ(m_line.Exchange(">01!\x01K" + vxsim::Checksum("01!\x01K") + "\r", 4), "N04\r");
    // Too many characters for one frame. The overrun is reported ahead of the wrong checksum,
    // hence N03 and not N02.
    EXPECT_EQ(m_line.Exchange(">01" + std::string(3000, '0') + "00\r", 4), "N03\r");
    // Without the ">" and the carriage return, three characters are left, fewer than the five that
    // address, command and checksum need.
    EXPECT_EQ(m_line.Exchange(">01!\r", 4), "N05\r");
    // Mask 0100 names point 8, which module 2 lacks, and an empty mask is refused with the same
    // N84. "!G00" ends inside the four-digit mask and gives N05, while the X in "00X5" gives N80.
    // Attribute value 20 is hex for 32, above the limit of 16. The refused resend of module 1 does
    // not replace the stored reply, so module 2 can still repeat its own.
    Run({
        {1, "!q", "N01\r"},
        {1, "!K0", "N01\r"},
        {1, "!G0001", "N84\r"},
        {2, "!K", "N81\r"},
        {2, "!B", "N81\r"},
        {0, "!G0001", "N81\r"},
        {2, "!G0100", "N84\r"},
        {2, "!G0000", "N84\r"},
        {2, "!G00X5", "N80\r"},
        {2, "!G00", "N05\r"},
        {3, "!M00010001", "A0000C0\r"},
        {2, "!M00010001", "N84\r"},
        {2, "!I00011234", "N84\r"},
        {2, "!D000400020" "20", "N07\r"}, // averaging is 1 to 16
        {2, "!D000400001" "09", "N85\r"},
        {2, "!D000400200" "01", "N86\r"},
        {2, "!E000400201", "N86\r"},
        {2, "!E000400012", "N80\r"},
        {4, "!n0040000105", "N07\r"}, // no command 5
        {2, "!A", "A0181CA\r"},
        {1, "!c", "N89\r"}, // the last reply was module 2's
        {2, "!c", "A0181CA\r"},
    });
    const auto analog = m_sim.State(2);
    EXPECT_EQ(analog->attributes[2][1], 4) << "a refused write changes nothing";
    EXPECT_EQ(analog->ranges[2], 1);
}

TEST_F(SerialSim, KeepsTheConfiguratorsSettings)
{
    // Values are listed from point 15 down. "!R000F0005" sets points 0 to 3 to 1, 0, 1, 0, so
    // thirteen zero values for points 15 to 3 come before 1, 0, 1 for points 2, 1 and 0.
    const std::string wdValues = std::string(13 * 4, '0') + "0001" "0000" "0001";
    Run({
        {0, "!B", Reply("05" "0110" "0155" "0181" "0192" "01A5")},
        {2, "!C", Reply(FileText(Mis("vx3108.mis")))},
        {2, "!e", Reply("0100")},
        {3, "!TFFFF00FF", "A\r"},
        {3, "!R000F0005", "A\r"},
        {3, "!Q01F4", "A\r"},
        {3, "!U", Reply("01" "00" "01F4" "10" "00FF" + wdValues)},
        {4, "!S00101234", "A\r"},
        {4, "!g003002000100", "A\r"},
        {4, "!V0032", "A\r"},
        {3, "!hFFFF0003", "A\r"},
        {0, "!X0", "A\r"},
        {0, "!Y", Reply("0")},
        {0, "!l0064", "A\r"},
        {2, "!W", "A\r"},
        {2, "!f000100001" "03", "A\r"},
    });
    const std::string frame = vxsim::BuildFrame(4, "!m");
    // One character for the "A", three for the checksum and the carriage return. 158 is 38 plus
    // four fields of 30 characters.
    const std::string pu = m_line.Exchange(frame, 1 + 158 + 4 + 3);
    ASSERT_EQ(pu.size(), 166u) << pu;
    // Cutting the "A" in front and three characters at the end leaves the body. Building the reply
    // again from it checks the checksum without spelling out all 162 characters.
    EXPECT_EQ(pu, Reply(pu.substr(1, pu.size() - 4))) << "a well-formed reply";
    // Where the configurator reads them: the delay first, then one field per
    // channel from character 38 on, 30 characters apart.
    EXPECT_EQ(pu.substr(1, 4), "0032");
    EXPECT_EQ(pu.substr(1 + 38, 4), "0000") << "the discrete inputs";
    // "!g003002000100" sent 0200 for point 5 first and 0100 for point 4 second; this reply has the
    // lower point's value first.
    EXPECT_EQ(pu.substr(1 + 68, 4), "0100");
    EXPECT_EQ(pu.substr(1 + 98, 4), "0200");

    // Mask 0010 of the "!S" command is bit 4, hence values[4].
    EXPECT_EQ(m_sim.State(4)->watchdog.values[4], 0x1234);
    // The setting is kept as the digit character, not as the number 0.
    EXPECT_EQ(m_sim.State(0)->startupConfig, '0');
    // The command's digits are hex: 0064 is 100 units of 10 ms, one second.
    EXPECT_EQ(m_sim.State(0)->watchdog.moduleDelay, 100);
    EXPECT_EQ(m_sim.State(2)->ranges[0], 3);
    // A reset brings the outputs up with their power-up values.
    Run({
        {3, "!Z", "A\r"},
        {3, "A", "A\r"},
        {3, "!K", "A0000000383\r"},
    });
}

// Each fault is followed by the same command without one, which must get the good reply again.
// This shows that a fault changes one reply and leaves the module's state alone.
TEST_F(SerialSim, InjectsOneShotFaults)
{
    const std::string good = "A0181CA\r";
    const std::vector<std::pair<Fault, std::string>> cases = {
        {Fault::BadChecksum(), "A0181CB\r"},
        {Fault::LowerCaseChecksum(), "A0181ca\r"},
        {Fault::Terminator('.'), "A0181CA."},
        {Fault::Terminator('X'), "A0181CAX"},
        {Fault::FirstChar('X'), "X0181CA\r"},
        {Fault::Truncate(3), "A0181"},
        {Fault::Error(0x8B), "N8B\r"},
        {Fault::WrongModuleId(0x0192), "A0192CC\r"},
        {Fault::Reply("7"), "A737\r"},
        {Fault::Silent(), ""},
    };
    for (const auto &[fault, reply] : cases) {
        SCOPED_TRACE(reply);
        m_sim.ArmFault(fault);
        // The damaged reply's own length is used, so the read does not wait for characters that
        // the fault removed. For silence the length is 0, which selects the short wait.
        EXPECT_EQ(m_line.Exchange(vxsim::BuildFrame(2, "!A"), reply.size()), reply);
        EXPECT_EQ(m_line.Ask(2, "!A", good), good) << "used up by one frame";
    }

    // A narrowed fault waits for its module and command.
    m_sim.ArmFault(Fault::Silent().At(3).On("!K"));
    m_sim.ArmFault(Fault::WrongModuleId(0x1234));
    // 1234 happens to sum to CA just as 0181 does, so the checksum is the right one for the wrong
    // id.
    EXPECT_EQ(m_line.Ask(3, "!A", "A1234CA\r"), "A1234CA\r") << "only the wrong id fault matches";
    EXPECT_EQ(m_line.Ask(2, "!K", "N81\r"), "N81\r");
    EXPECT_EQ(m_sim.PendingFaults(), 1u);
    EXPECT_EQ(m_line.Ask(3, "!K", ""), "");
    EXPECT_EQ(m_sim.PendingFaults(), 0u);

    // The resend command repairs a damaged reply.
    ASSERT_TRUE(m_sim.SetValue(2, 0, 0x1234));
    // The fault turns the checksum 8A into 8B on the line, but the reply was stored before that,
    // so "!c" brings back 8A.
    m_sim.ArmFault(Fault::BadChecksum().On("!G"));
    EXPECT_EQ(m_line.Ask(2, "!G0001", "A000012348A\r"), "A000012348B\r");
    EXPECT_EQ(m_line.Ask(2, "!c", "A000012348A\r"), "A000012348A\r");

    m_sim.ArmFault(Fault::Silent());
    m_sim.ClearFaults();
    EXPECT_EQ(m_sim.PendingFaults(), 0u);
}

// Uses the port directly, because Exchange would wait for the reply with its own longer time-out.
// The first read gives up after 30 ms and the second collects the same reply, which shows that it
// was late and not lost.
TEST_F(SerialSim, LateReplyArrivesAfterItsDelay)
{
    m_sim.ArmFault(Fault::Late(150));
    CSerialPort &port = m_line.Port();
    const std::string frame = vxsim::BuildFrame(2, "!A");
    // Taken before the write, so the measured time includes the whole delay and the lower bound
    // below holds however the threads are scheduled.
    const auto start = Clock::now();
    ASSERT_TRUE(port.Write({reinterpret_cast<const uint8_t *>(frame.data()), frame.size()}));
    // Exactly the eight characters of the expected reply, so the second read is complete as soon
    // as they are there.
    uint8_t buffer[8];
    size_t got = 0;
    port.SetTimeout(30);
    EXPECT_EQ(port.Read(buffer, got), CSerialPort::Result::Timeout);
    EXPECT_EQ(got, 0u) << "a port with a short time-out gives up first";
    port.SetTimeout(5000);
    EXPECT_EQ(port.Read(buffer, got), CSerialPort::Result::Ok);
    EXPECT_EQ(std::string(buffer, buffer + got), "A0181CA\r");
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 150ms);
    EXPECT_LT(elapsed, 5s);
}

// An answered frame logs two entries and a silent one logs a single entry, which makes three. The
// texts keep the ">" and the carriage return.
TEST_F(SerialSim, LogsEveryFrameAndReply)
{
    m_sim.Log().Clear();
    const auto before = Clock::now();
    EXPECT_EQ(m_line.Ask(1, "!K", "A0000000080\r"), "A0000000080\r");
    EXPECT_EQ(m_line.Ask(5, "!K", ""), "");
    ASSERT_TRUE(m_sim.Log().WaitForSize(3, 2s));
    const auto log = m_sim.Log().Entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].direction, vxsim::FrameDirection::Received);
    EXPECT_EQ(log[0].text, ">01!KCD\r");
    EXPECT_EQ(log[1].direction, vxsim::FrameDirection::Sent);
    EXPECT_EQ(log[1].text, "A0000000080\r");
    EXPECT_EQ(log[2].direction, vxsim::FrameDirection::Received);
    EXPECT_EQ(log[2].text, ">05!KD1\r");
    // The times must not run backwards: a command is logged before its reply, and both before the
    // next frame.
    EXPECT_LE(before, log[0].time);
    EXPECT_LE(log[0].time, log[1].time);
    EXPECT_LE(log[1].time, log[2].time);
    m_sim.Log().Clear();
    EXPECT_EQ(m_sim.Log().Size(), 0u);
}

// The long "!C" reply makes the pacing measurable. At 10 bits per character, 9600 baud carries 960
// characters a second, and the time for command and reply together is the lower bound. The upper
// bound is loose so that a busy machine does not fail the test.
TEST(SerialSimPacing, RepliesTakeTheTimeOfTheWire)
{
    constexpr unsigned kBaud = 9600;
    CSerialSimulator sim(Installation(true, kBaud));
    Line line(sim.Start());
    const std::string frame = vxsim::BuildFrame(2, "!C");
    const std::string reply = Reply(FileText(Mis("vx3108.mis")));
    const auto start = Clock::now();
    EXPECT_EQ(line.Exchange(frame, reply.size()), reply);
    const auto elapsed = Clock::now() - start;
    // Command and reply at 10 bits per character.
    const auto wire = std::chrono::microseconds((frame.size() + reply.size()) * 10 * 1000000 / kBaud);
    EXPECT_GE(elapsed, wire);
    EXPECT_LT(elapsed, 2 * wire + 1s);
}

// Stop must cut short a reply that is due only after a minute.
TEST(SerialSimLifecycle, StopsPromptlyWithAReplyWaiting)
{
    CSerialSimulator sim(Installation());
    const std::string path = sim.Start();
    EXPECT_EQ(sim.Start(), path) << "already running";
    {
        Line line(path);
        sim.ArmFault(Fault::Late(60000));
        const std::string frame = vxsim::BuildFrame(2, "!A");
        ASSERT_TRUE(line.Port().Write({reinterpret_cast<const uint8_t *>(frame.data()), frame.size()}));
        // Waits until the frame has arrived; otherwise Stop could run before there was any reply
        // to hold back.
        ASSERT_TRUE(sim.Log().WaitForSize(1, 2s));
        const auto start = Clock::now();
        sim.Stop();
        EXPECT_LT(Clock::now() - start, 2s);
        EXPECT_FALSE(sim.IsRunning());
    }
    // And it starts again on a new terminal.
    Line line(sim.Start());
    EXPECT_EQ(line.Ask(2, "!A", "A0181CA\r"), "A0181CA\r");
}

TEST(SerialSimConfig, RefusesInstallationsItCannotBuild)
{
    struct Bad {
        const char *why;
        SimConfig config;
    };
    // Each case is a copy of the working installation with one change. The lambda returns the
    // copy, so no case affects another.
    auto with = [](auto change) {
        SimConfig c = Installation();
        change(c);
        return c;
    };
    const Bad cases[] = {
        {"network address not ending in 0", with([](SimConfig &c) { c.network.address = 5; })},
        {"network address above 240", with([](SimConfig &c) { c.network.address = 250; })},
        {"module behind another network module", with([](SimConfig &c) { c.modules.push_back({10, Mis("vx1104.mis")}); })},
        {"module at the network module's address", with([](SimConfig &c) { c.modules.push_back({0, Mis("vx1104.mis")}); })},
        {"two modules at one address", with([](SimConfig &c) { c.modules.push_back({1, Mis("vx3108.mis")}); })},
        {"network described by an I/O module", with([](SimConfig &c) { c.network.misPath = Mis("vx3108.mis"); })},
        {"I/O module described by a network module", with([](SimConfig &c) { c.modules[0].misPath = Mis("vx2400.mis"); })},
        {"damaged description", with([](SimConfig &c) { c.modules[0].misPath = Mis("bad_version02.mis"); })},
        {"missing file", with([](SimConfig &c) { c.modules[0].misPath = Mis("absent.mis"); })},
    };
    // Constructing is enough: the addresses and files are checked there, and Start is not needed
    // for the refusal.
    for (const Bad &bad : cases)
        EXPECT_THROW(CSerialSimulator sim(bad.config), std::invalid_argument) << bad.why;
}

// The program: its first line is the terminal, and it ends when its input does.
class Program : public CChildProgram {
public:
    explicit Program(std::vector<std::string> args) : CChildProgram("vxsersim", std::move(args)) {}
};

// Here modules do not start cleared, so the first "!A" gets N00. No network module is given, yet
// address 0 answers, so the program supplies one itself.
TEST(SerialSimProgram, ServesUntilItsInputCloses)
{
    Program program({"--module", "2=" + Mis("vx3108.mis"), "--baud", "0"});
    const std::string path = program.Line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    {
        Line line(path);
        EXPECT_EQ(line.Ask(2, "!A", "N00\r"), "N00\r");
        EXPECT_EQ(line.Ask(2, "A", "A\r"), "A\r");
        EXPECT_EQ(line.Ask(2, "!A", "A0181CA\r"), "A0181CA\r");
        EXPECT_EQ(line.Ask(0, "A", "A\r"), "A\r");
        EXPECT_EQ(line.Ask(0, "!A", "A0110C2\r"), "A0110C2\r") << "the default network module";
    }
    // Closing the input is the request to stop, and exit code 0 shows an orderly end.
    program.CloseInput();
    EXPECT_EQ(program.Wait(5s), 0);
}

// Address 15 is not among 1 to 9 behind network address 0, so no terminal name is printed and the
// exit code is 1. An option without its value is a usage error and ends with 2.
TEST(SerialSimProgram, RefusesABadInstallation)
{
    Program program({"--network", "0", "--module", "15=" + Mis("vx3108.mis")});
    EXPECT_EQ(program.Line(), "");
    EXPECT_EQ(program.Wait(5s), 1);
    Program usage({"--baud"});
    EXPECT_EQ(usage.Wait(5s), 2);
}

} // namespace
