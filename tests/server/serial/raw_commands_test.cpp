// The raw reset and snapshot commands: the power-up clear sweep after "Z"
// and the pause after "W".
#include <gtest/gtest.h>

#include "scripted_port.h"
#include "serial/raw_commands.h"
#include "serial/wire_codec.h"

namespace {

// Expected log of a sweep with both ends included: a purge before each power-up clear, whether or
// not the address answers.
std::vector<std::string> SweepLog(unsigned from, unsigned to)
{
    std::vector<std::string> log;
    // The counter is wider than a byte, so a sweep up to 255 ends; a BYTE would wrap to 0 and loop
    // forever.
    for (unsigned a = from; a <= to; ++a) {
        log.push_back("purge 15");
        log.push_back("write " + BuildPowerUpClear(BYTE(a)));
    }
    return log;
}

TEST(PowerUpClear, ResetOfANetworkModuleClearsItAndTheNineAfterIt)
{
    CScriptedPort port;
    // The address in a frame is hexadecimal: 14 is module 20, where the sweep starts.
    const std::string reset = FinishFrame(">14!Z");
    port.Answer(reset, {"A\r"});
    port.Answer(BuildPowerUpClear(20), {"A\r"});
    port.Answer(BuildPowerUpClear(22), {"A\r"}); // one I/O module behind it
    CSerialLink link(port);

    EXPECT_EQ(RawWriteExchange(link, reset), 0u); // 21, 23 to 29 time out: no module there

    // The comparison is exact, so it also shows that no purge comes before the reset itself.
    std::vector<std::string> expected{"write " + reset};
    for (const auto &e : SweepLog(20, 29))
        expected.push_back(e);
    EXPECT_EQ(port.Log(), expected);
    // Entry 0 is the reset. The clear's checksum adds the characters 1, 4 and A: 0x31 + 0x34 +
    // 0x41 = 0xA6.
    EXPECT_EQ(port.Writes()[1], ">14AA6\r");
}

TEST(PowerUpClear, SweepEndsOnTheFirstAddressTimeOutOrAnyOtherFailure)
{
    // Addresses divisible by ten sweep up to ten addresses, others just their own. Silence fails
    // the sweep only at the first address: from 30, the silent 31 and 32 are passed over, then N01
    // at 33 ends it with 32896 + 1. From 250 the sweep stops at 255 instead of running on to 259.
    struct Case {
        const char *name;
        BYTE address;
        std::vector<std::pair<BYTE, std::string>> answers;
        DWORD status;
        unsigned lastAddress; // the last address that was sent a power-up clear
    } const cases[] = {
        {"first address silent", 20, {}, 32828, 20},
        {"single I/O module", 23, {{23, "A\r"}}, 0, 23},
        {"single I/O module silent", 23, {}, 32828, 23},
        {"error reply ends the sweep", 30, {{30, "A\r"}, {33, "N01\r"}}, 32897, 33},
        {"damaged acknowledgement", 40, {{40, "A\r"}, {41, "?"}}, 33152, 41},
        {"address 0 is a network module", 0, {{0, "A\r"}}, 0, 9},
        {"no address above 255", 250, {{250, "A\r"}}, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPort port;
        for (const auto &[a, reply] : c.answers)
            port.Answer(BuildPowerUpClear(a), {reply});
        CSerialLink link(port);
        EXPECT_EQ(PowerUpClearSweep(link, c.address), c.status);
        EXPECT_EQ(port.Log(), SweepLog(c.address, c.lastAddress));
    }
}

// The clears depend on the reset being acknowledged; after an error reply its status is returned
// and the reset stays the only frame written.
TEST(PowerUpClear, ResetThatIsRefusedSendsNoPowerUpClear)
{
    CScriptedPort port;
    const std::string reset = FinishFrame(">14!Z");
    port.Answer(reset, {"N01\r"});
    CSerialLink link(port);
    EXPECT_EQ(RawWriteExchange(link, reset), 32897u);
    EXPECT_EQ(port.Writes(), std::vector<std::string>{reset});
}

TEST(RawWrite, SnapshotPausesBeforeTheAcknowledgementIsRead)
{
    CScriptedPort port;
    const std::string snapshot = FinishFrame(">01!W");
    port.Answer(snapshot, {"A\r"});
    // The link gets the port's own pause function, so the pause lands in the same log as the write
    // and their order can be compared.
    CSerialLink link(port, port.Pauser());
    EXPECT_EQ(RawWriteExchange(link, snapshot), 0u);
    EXPECT_EQ(port.Log(), (std::vector<std::string>{"write " + snapshot, "pause 50"}));

    // Other raw commands read at once; a bad terminator is reported.
    CScriptedPort other;
    const std::string watchdog = FinishFrame(">01!Q0014");
    // The acknowledgement is good and only the terminator is wrong, which gives 33154 rather than
    // the 33152 of a damaged acknowledgement.
    other.Answer(watchdog, {"A?"});
    CSerialLink link2(other, other.Pauser());
    EXPECT_EQ(RawWriteExchange(link2, watchdog), 33154u);
    EXPECT_EQ(other.Log(), std::vector<std::string>{"write " + watchdog});
}

} // namespace
