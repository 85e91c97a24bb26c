// The serial communication resource on a pseudo-terminal: port set-up, the
// exclusive open, writes, and reads that time out with what arrived.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <platform/registry.h>

#include "../../support/scratch_dir.h"
#include "../api/server_lib.h"
#include "core/commrs232.h"
#include "core/status.h"

namespace {

// A pair of connected terminals: the server opens the slave path as its serial port and the test
// plays the device on the master. The master has to stay open as long as the resource uses the
// slave.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave cannot be opened until grantpt and unlockpt have run. ptsname returns a shared
        // buffer, so its text is copied into a string.
        grantpt(m_master);
        unlockpt(m_master);
        m_slave = ptsname(m_master);
    }
    ~PseudoTerminal() { close(m_master); }
    int Master() const { return m_master; }
    const std::string &SlavePath() const { return m_slave; }

private:
    int m_master = -1;
    std::string m_slave;
};

class CommRS232 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is set before the first registry call, so the key is created in this test's
        // own directory.
        setenv("VARNEX_REGISTRY_DIR", m_dir.Folder().c_str(), 1);
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition),
                  0);
        const std::string &path = m_pty.SlavePath();
        // The size counts the terminating zero, as REG_SZ data includes it.
        ASSERT_EQ(RegSetValueExA(key, "COM7", 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                                 DWORD(path.size() + 1)),
                  0);
        RegCloseKey(key);
    }

    // The fields are read by position, so their order matters. The baud rate is text, and the
    // short default time-out keeps the reads that are meant to expire quick.
    static Record SerialRecord(const std::string &port, long timeoutMs = 100)
    {
        Record r;
        r.I2(1).I4(timeoutMs).Text("RS232/485").I4(0).I4(8).I4(0).I4(0).Text(port).Text("9600");
        return r;
    }

    PseudoTerminal m_pty;
    ScratchDir m_dir{"vxreg"};
};

} // namespace

TEST_F(CommRS232, WritesAndReadsThePort)
{
    Record rec = SerialRecord("COM7");
    auto mgr = CHSObjectMgr::Create<CCommRS232Mgr>("serial", rec.Get(), 0);
    const uint8_t frame[] = {'>', '0', '1', '!', 'K', 'C', 'D', '\r'};
    EXPECT_EQ(mgr->Write(frame), 0u);
    uint8_t got[16] = {};
    pollfd pfd{m_pty.Master(), POLLIN, 0};
    // Waiting with a limit first keeps the read below from blocking forever if the write did not
    // arrive.
    ASSERT_EQ(poll(&pfd, 1, 1000), 1);
    ASSERT_EQ(read(m_pty.Master(), got, sizeof got), ssize_t(sizeof frame));
    EXPECT_EQ(std::memcmp(got, frame, sizeof frame), 0);

    // There is no line end after these bytes. A terminal in line mode would hold them back, so
    // their arrival also shows that the port is set to raw input.
    ASSERT_EQ(write(m_pty.Master(), "A00", 3), 3);
    uint8_t reply[5] = {};
    // The count is the number wanted on the way in and the number received on the way out, so it
    // is set again before the next read. That one finds nothing, since the three bytes have been
    // taken.
    DWORD count = 5;
    EXPECT_EQ(mgr->ReadBytes(reply, &count), DWORD(HS_TIMEOUT)) << "3 of 5 bytes arrive";
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(reply, "A00", 3), 0);
    count = 2;
    EXPECT_EQ(mgr->ReadBytes(reply, &count), DWORD(HS_TIMEOUT));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(mgr->Purge(PURGE_RXCLEAR | PURGE_TXCLEAR), 0u);
    CHSObjectMgr::Discard(mgr->Handle());
}

TEST_F(CommRS232, PortsThatCannotBeBoundAreRefused)
{
    const std::pair<const char *, const char *> cases[] = {
        {"COM7", "9600"},   // the first resource holds the port
        {"COM99", "9600"},  // no such device
        {"LPT1", "9600"},   // not a serial port name
    };
    Record first = SerialRecord("COM7");
    // The holder keeps COM7 open through the loop; without it the first case would succeed.
    auto holder = CHSObjectMgr::Create<CCommRS232Mgr>("holder", first.Get(), 0);
    for (const auto &[port, baud] : cases) {
        Record r;
        r.I2(1).I4(100).Text("RS232/485").I4(0).I4(8).I4(0).I4(0).Text(port).Text(baud);
        try {
            CHSObjectMgr::Create<CCommRS232Mgr>("other", r.Get(), 0);
            ADD_FAILURE() << port << " " << baud << " was accepted";
        } catch (const CHSStatusError &e) {
            EXPECT_EQ(e.code, DWORD(HS_COMM_PORT_BIND)) << port;
        }
    }
    // COM7 is free again from here on, so the bad rate is the one reason left for the next
    // refusal.
    CHSObjectMgr::Discard(holder->Handle());
    Record badRate;
    badRate.I2(1).I4(100).Text("RS232/485").I4(0).I4(8).I4(0).I4(0).Text("COM7").Text("12345");
    EXPECT_THROW(CHSObjectMgr::Create<CCommRS232Mgr>("rate", badRate.Get(), 0), CHSStatusError);
    // A record without the port fields.
    Record shortRec;
    shortRec.I2(1).I4(100).Text("RS232/485");
    EXPECT_THROW(CHSObjectMgr::Create<CCommRS232Mgr>("short", shortRec.Get(), 0), CHSStatusError);
}
