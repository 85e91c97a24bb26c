#include "platform/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../support/scratch_dir.h"
#include "linesettings.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

size_t OpenFdCount()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A pseudo-terminal stands in for the line: the port opens the slave (named
// by a Ports registry value), the test plays the device on the master.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("VARNEX_REGISTRY_DIR", m_dir.c_str(), 1);

        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        char name[128];
        ASSERT_EQ(::ptsname_r(m_master, name, sizeof name), 0);
        m_slavePath = name;
        termios tio{};
        ASSERT_EQ(::tcgetattr(m_master, &tio), 0);
        ::cfmakeraw(&tio);
        ASSERT_EQ(::tcsetattr(m_master, TCSANOW, &tio), 0);
        // The test's own hold on the slave: it reads the settings the port
        // applied and sees input arrive without taking it.
        m_observer = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(m_observer, 0);
        SetPortValue("COM5", m_slavePath);
    }

    void TearDown() override
    {
        if (m_observer >= 0)
            ::close(m_observer);
        if (m_master >= 0)
            ::close(m_master);
    }

    static void SetPortValue(const char *name, const std::string &path)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", 0,
                                  nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                                 static_cast<DWORD>(path.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static CSerialPort::Settings Quick(DWORD timeoutMs = 50)
    {
        CSerialPort::Settings s;
        s.baud = "9600";
        s.timeoutMs = timeoutMs;
        return s;
    }

    void DeviceSends(std::string_view text)
    {
        ASSERT_EQ(::write(m_master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Plays a device whose reply comes in pieces, each a moment after the
    // last, so a reader waiting for all of it sees it arrive bit by bit.
    // Hanging up afterwards closes the master.
    std::jthread DeviceTrickles(std::string text, size_t piece = 1, bool hangUp = false)
    {
        return std::jthread([this, text = std::move(text), piece, hangUp] {
            for (size_t at = 0; at < text.size(); at += piece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const auto part = std::string_view(text).substr(at, piece);
                if (::write(m_master, part.data(), part.size()) != static_cast<ssize_t>(part.size()))
                    return;
            }
            if (hangUp) {
                ::close(m_master);
                m_master = -1;
            }
        });
    }

    // How many queued characters make the line readable (VMIN).
    int LineWakeCount()
    {
        termios tio{};
        EXPECT_EQ(::tcgetattr(m_observer, &tio), 0);
        return tio.c_cc[VMIN];
    }

    void SetLineWakeCount(cc_t count)
    {
        termios tio{};
        ASSERT_EQ(::tcgetattr(m_observer, &tio), 0);
        tio.c_cc[VMIN] = count;
        ASSERT_EQ(::tcsetattr(m_observer, TCSANOW, &tio), 0);
    }

    // What the port sent, up to n bytes within two seconds.
    std::string DeviceReceives(size_t n)
    {
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[256];
            ssize_t got = ::read(m_master, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0)
                out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

    // Waits until input is waiting on the slave, without taking it.
    bool InputArrived()
    {
        pollfd p{m_observer, POLLIN, 0};
        return ::poll(&p, 1, 2000) == 1;
    }

    ScratchDir m_scratch{"serial"};
    std::string m_dir = m_scratch.Folder();
    std::string m_slavePath;
    int m_master = -1;
    int m_observer = -1;
};

TEST_F(SerialPortTest, MapsComNamesAndRefusesOtherTexts)
{
    SetPortValue("COM7", "/dev/custom-line");
    struct Case {
        const char *text;
        const char *path; // nullptr: refused
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"com3", "/dev/ttyS2"},
        {"COM7", "/dev/custom-line"},
        {"Com7", "/dev/custom-line"}, // value names compare without case
        {"COM5", m_slavePath.c_str()},
        {"", nullptr},
        {"COM", nullptr},
        {"COM0", nullptr},
        {"COM01", nullptr},
        {"COM-1", nullptr},
        {"COM+1", nullptr},
        {"COM1a", nullptr},
        {" COM1", nullptr},
        {"COM 1", nullptr},
        {"LPT1", nullptr},
        {"/dev/ttyS0", nullptr},
        {"COM99999999999999999999", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto path = CSerialPort::MapPortName(c.text);
        if (c.path) {
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(*path, c.path);
        } else {
            EXPECT_FALSE(path.has_value()) << *path;
        }
    }
}

TEST_F(SerialPortTest, UnusablePortValuesAreRefusedNotDefaulted)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD number = 3;
    ASSERT_EQ(RegSetValueExA(key, "COM2", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "COM3", 0, REG_SZ, reinterpret_cast<const BYTE *>(""), 1),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(CSerialPort::MapPortName("COM2").has_value());
    EXPECT_FALSE(CSerialPort::MapPortName("COM3").has_value());
    EXPECT_EQ(CSerialPort::MapPortName("COM4"), "/dev/ttyS3");
}

TEST_F(SerialPortTest, TransfersBothWays)
{
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", Quick(2000)));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.DevicePath(), m_slavePath);

    // Every byte value passes unchanged in raw mode.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    ASSERT_TRUE(port.Write(Bytes(all)));
    EXPECT_EQ(DeviceReceives(all.size()), all);

    DeviceSends(all);
    std::vector<uint8_t> buf(all.size());
    size_t got = 0;
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Ok);
    EXPECT_EQ(got, all.size());
    EXPECT_EQ(buf, Bytes(all));
}

TEST_F(SerialPortTest, ShortReadReportsTimeOutWithTheCount)
{
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", Quick(50)));
    DeviceSends("A00");
    std::vector<uint8_t> buf(5, 0xEE);
    size_t got = 99;
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Timeout);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(buf, (std::vector<uint8_t>{'A', '0', '0', 0xEE, 0xEE}));

    // Nothing at all, also with a zero time-out (clamped, not unbounded).
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Timeout);
    EXPECT_EQ(got, 0u);
    port.SetTimeout(0);
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Timeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(port.ReadAvailable(buf, got), CSerialPort::Result::Timeout);
    EXPECT_EQ(got, 0u);
}

TEST_F(SerialPortTest, ReadAvailableTakesWhatIsWaitingWithoutWaitingForMore)
{
    CSerialPort port;
    // A long time-out: waiting for a full buffer would end in Timeout.
    ASSERT_TRUE(port.Open("COM5", Quick(5000)));
    DeviceSends(">01!A\r");
    std::string seen;
    std::vector<uint8_t> buf(64);
    while (seen.size() < 6) {
        size_t got = 0;
        ASSERT_EQ(port.ReadAvailable(buf, got), CSerialPort::Result::Ok);
        ASSERT_GT(got, 0u);
        ASSERT_LE(got, 6 - seen.size());
        seen.append(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(got));
    }
    EXPECT_EQ(seen, ">01!A\r");

    // The buffer bounds what is taken; the rest stays for the next call.
    DeviceSends("0123456789");
    ASSERT_TRUE(InputArrived());
    std::vector<uint8_t> small(4);
    size_t got = 0;
    ASSERT_EQ(port.ReadAvailable(small, got), CSerialPort::Result::Ok);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(small, Bytes("0123"));
    std::vector<uint8_t> rest(6);
    EXPECT_EQ(port.Read(rest, got), CSerialPort::Result::Ok);
    EXPECT_EQ(rest, Bytes("456789"));
}

TEST_F(SerialPortTest, WriteThatCannotFinishIsAFailure)
{
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", Quick(20)));
    // The device never reads, so the line's buffers fill and the deadline passes.
    std::vector<uint8_t> big(1 << 20, 'x');
    EXPECT_FALSE(port.Write(big));
}

TEST_F(SerialPortTest, PurgeDiscardsWaitingInput)
{
    CSerialPort port;
    EXPECT_FALSE(port.Purge(PURGE_RXCLEAR)) << "no port open";
    ASSERT_TRUE(port.Open("COM5", Quick(20)));
    DeviceSends("stale");
    ASSERT_TRUE(InputArrived());
    EXPECT_TRUE(port.Purge(PURGE_RXABORT | PURGE_RXCLEAR));
    std::vector<uint8_t> buf(1);
    size_t got = 0;
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Timeout);
    EXPECT_EQ(got, 0u);

    EXPECT_TRUE(port.Purge(PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR));
    DeviceSends("x");
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Ok);
    EXPECT_EQ(buf[0], 'x');
}

TEST_F(SerialPortTest, HangUpIsAnErrorNotATimeOut)
{
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", Quick(1000)));
    ::close(m_master);
    m_master = -1;
    std::vector<uint8_t> buf(5);
    size_t got = 0;
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Error);
    EXPECT_EQ(port.ReadAvailable(buf, got), CSerialPort::Result::Error);
    EXPECT_FALSE(port.Write(Bytes("x")));

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Error);
    EXPECT_FALSE(port.Write(Bytes("x")));
}

// A read asks the line to report input only once its whole count is there:
// a reply coming in pieces is still read whole, also one longer than the
// line can be asked to wait for at once, and a read for whatever is there
// afterwards returns on the first character again.
TEST_F(SerialPortTest, ReplyTricklingInIsReadWhole)
{
    struct Case {
        size_t length;
        size_t piece;
    };
    for (const Case c : {Case{6, 1}, Case{300, 40}}) {
        SCOPED_TRACE(c.length);
        CSerialPort port;
        ASSERT_TRUE(port.Open("COM5", Quick(5000)));
        std::string reply;
        for (size_t i = 0; i < c.length; ++i)
            reply.push_back(static_cast<char>('0' + i % 10));
        std::vector<uint8_t> buf(c.length);
        size_t got = 0;
        {
            auto device = DeviceTrickles(reply, c.piece);
            EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Ok);
        }
        EXPECT_EQ(got, c.length);
        EXPECT_EQ(buf, Bytes(reply));

        DeviceSends("x");
        std::vector<uint8_t> any(16);
        EXPECT_EQ(port.ReadAvailable(any, got), CSerialPort::Result::Ok);
        EXPECT_EQ(got, 1u);
    }
}

// Bytes that came short of the count are returned at the time-out; a line
// hung up during the wait is an error all the same.
TEST_F(SerialPortTest, ShortTrickleReturnsItsBytesAtTheTimeOut)
{
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", Quick(500)));
    std::vector<uint8_t> buf(8, 0xEE);
    size_t got = 0;
    {
        auto device = DeviceTrickles("N01");
        EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Timeout);
    }
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 3), "N01");

    port.SetTimeout(5000);
    {
        auto device = DeviceTrickles("AB", 1, true);
        EXPECT_EQ(port.Read(buf, got), CSerialPort::Result::Error);
    }
}

// The line is told a count only when it changes, so a steady reply length
// costs no call on the line per read; reopening starts from what Open sets.
TEST_F(SerialPortTest, SteadyReadLengthLeavesTheLineAlone)
{
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", Quick(5000)));
    std::vector<uint8_t> five(5);
    size_t got = 0;
    DeviceSends("12345");
    ASSERT_EQ(port.Read(five, got), CSerialPort::Result::Ok);
    EXPECT_EQ(LineWakeCount(), 5);
    // Changed behind the port's back to a count that still reports input.
    SetLineWakeCount(0);
    DeviceSends("67890");
    ASSERT_EQ(port.Read(five, got), CSerialPort::Result::Ok);
    EXPECT_EQ(five, Bytes("67890"));
    EXPECT_EQ(LineWakeCount(), 0) << "the same count was set again";

    std::vector<uint8_t> two(2);
    DeviceSends("AB");
    ASSERT_EQ(port.Read(two, got), CSerialPort::Result::Ok);
    EXPECT_EQ(LineWakeCount(), 2);
    DeviceSends("C");
    ASSERT_EQ(port.ReadAvailable(five, got), CSerialPort::Result::Ok);
    EXPECT_EQ(LineWakeCount(), 1);
    // Emptying the line leaves its settings, and the port's count, as they are.
    ASSERT_TRUE(port.Purge(PURGE_RXCLEAR));
    EXPECT_EQ(LineWakeCount(), 1);

    // The count known before a reopen is not taken for the reopened line's.
    DeviceSends("12345");
    ASSERT_EQ(port.Read(five, got), CSerialPort::Result::Ok);
    port.Close();
    ASSERT_TRUE(port.Open("COM5", Quick(5000)));
    EXPECT_EQ(LineWakeCount(), 0);
    DeviceSends("67890");
    ASSERT_EQ(port.Read(five, got), CSerialPort::Result::Ok);
    EXPECT_EQ(LineWakeCount(), 5);
}

TEST_F(SerialPortTest, OnlyTerminalsAreAccepted)
{
    std::string file = m_dir + "/plain-file";
    std::ofstream(file) << "not a line";
    SetPortValue("COM2", "/dev/null");
    SetPortValue("COM3", file);
    SetPortValue("COM4", m_dir + "/missing");
    SetPortValue("COM6", m_dir);
    const size_t fds = OpenFdCount();
    for (const char *name : {"COM2", "COM3", "COM4", "COM6", "LPT1"}) {
        SCOPED_TRACE(name);
        CSerialPort port;
        EXPECT_FALSE(port.Open(name, Quick()));
        EXPECT_FALSE(port.IsOpen());
    }
    EXPECT_EQ(OpenFdCount(), fds) << "a refused device was left open";
}

TEST_F(SerialPortTest, PortIsHeldExclusively)
{
    const size_t fds = OpenFdCount();
    {
        CSerialPort first;
        ASSERT_TRUE(first.Open("COM5", Quick()));
        CSerialPort second;
        EXPECT_FALSE(second.Open("COM5", Quick()));
        EXPECT_FALSE(second.IsOpen());
        first.Close();
        EXPECT_TRUE(second.Open("COM5", Quick()));
        // Reopening an open object lets go of its device first.
        EXPECT_TRUE(second.Open("COM5", Quick()));
    } // destructors release the device
    EXPECT_EQ(OpenFdCount(), fds);
    CSerialPort again;
    EXPECT_TRUE(again.Open("COM5", Quick()));
}

TEST(SerialLineSettings, MapsWin32CodesToTermios)
{
    struct Case {
        const char *baud;
        DWORD dataBits, parity, stopBits;
        speed_t speed;
        tcflag_t frame;
    } cases[] = {
        {"110", 5, NOPARITY, ONESTOPBIT, B110, CS5},
        {"9600", 8, NOPARITY, ONESTOPBIT, B9600, CS8},
        {"19200", 7, EVENPARITY, TWOSTOPBITS, B19200, CS7 | PARENB | CSTOPB},
        {"115200", 8, ODDPARITY, ONE5STOPBITS, B115200, CS8 | PARENB | PARODD | CSTOPB},
        {"921600", 6, MARKPARITY, ONESTOPBIT, B921600, CS6 | PARENB | PARODD | CMSPAR},
        {"38400", 8, SPACEPARITY, ONESTOPBIT, B38400, CS8 | PARENB | CMSPAR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baud);
        // Start from a cooked terminal with flow control, as a port may be left.
        termios tio{};
        tio.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INPCK;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
        tio.c_cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
        CSerialPort::Settings s{c.baud, c.dataBits, c.parity, c.stopBits, 100};
        ASSERT_TRUE(vx::serial::MakeLineSettings(s, tio));
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & vx::serial::kFrameMask, c.frame);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INPCK), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST(SerialLineSettings, DroppedSettingsAreNoticed)
{
    termios wanted{};
    CSerialPort::Settings s{"19200", 7, EVENPARITY, TWOSTOPBITS, 100};
    ASSERT_TRUE(vx::serial::MakeLineSettings(s, wanted));
    EXPECT_TRUE(vx::serial::LineSettingsTaken(wanted, wanted, false));

    termios noParity = wanted;
    noParity.c_cflag &= ~tcflag_t(PARENB);
    termios otherRate = wanted;
    ::cfsetospeed(&otherRate, B9600);
    EXPECT_FALSE(vx::serial::LineSettingsTaken(wanted, noParity, false));
    EXPECT_FALSE(vx::serial::LineSettingsTaken(wanted, otherRate, false));
    // A pseudo-terminal always reports 8 bits without parity; only that is excused.
    termios pty = wanted;
    pty.c_cflag = (pty.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    EXPECT_TRUE(vx::serial::LineSettingsTaken(wanted, pty, true));
    EXPECT_FALSE(vx::serial::LineSettingsTaken(wanted, otherRate, true));
}

TEST_F(SerialPortTest, OpenPutsTheLineInRawModeWithItsSettings)
{
    CSerialPort::Settings s{"19200", 7, EVENPARITY, TWOSTOPBITS, 100};
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM5", s));
    termios tio{};
    ASSERT_EQ(::tcgetattr(m_observer, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST_F(SerialPortTest, SettingsOutsideTheirRangesAreRefused)
{
    struct Case {
        const char *what;
        CSerialPort::Settings s;
    } cases[] = {
        {"unknown rate", {"12345", 8, NOPARITY, ONESTOPBIT, 50}},
        {"empty rate", {"", 8, NOPARITY, ONESTOPBIT, 50}},
        {"rate with text", {"9600 ", 8, NOPARITY, ONESTOPBIT, 50}},
        {"negative rate", {"-9600", 8, NOPARITY, ONESTOPBIT, 50}},
        {"huge rate", {"99999999999999999999", 8, NOPARITY, ONESTOPBIT, 50}},
        {"4 data bits", {"9600", 4, NOPARITY, ONESTOPBIT, 50}},
        {"9 data bits", {"9600", 9, NOPARITY, ONESTOPBIT, 50}},
        {"parity 5", {"9600", 8, 5, ONESTOPBIT, 50}},
        {"stop bits 3", {"9600", 8, NOPARITY, 3, 50}},
    };
    const size_t fds = OpenFdCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CSerialPort port;
        EXPECT_FALSE(port.Open("COM5", c.s));
        EXPECT_FALSE(port.IsOpen());
    }
    EXPECT_EQ(OpenFdCount(), fds);
    // None of them left the device taken.
    CSerialPort port;
    EXPECT_TRUE(port.Open("COM5", Quick()));
}

} // namespace
