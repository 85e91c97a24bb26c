// The plug-in end to end: vxsuphost drives it on real time over the serial
// simulator's terminal (vxsersim), both started as programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <platform/registry.h>

#include "child_program.h"
#include "scratch_dir.h"

namespace {

std::string Mis(const char *name) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + name; }

// Runs vxsuphost on the scenario to its end; its journal.
std::string RunHost(const std::string &scenario) {
    // The scenario travels as a file argument, so the child's input can be closed without writing
    // to it.
    CChildProgram host("vxsuphost", {scenario});
    host.CloseInput();
    int status = -1;
    // Reads the remaining output and fills in the exit status. The status is checked with the
    // journal as the failure text, which shows how far the run got.
    std::string journal = host.Rest(status);
    EXPECT_EQ(status, 0) << journal;
    return journal;
}

// Maps a port name to a device path in the registry, creating the key when it is absent.
// VARNEX_REGISTRY_DIR has to be set before the call. A failed ASSERT leaves this function only,
// not the test that called it.
void SetPort(const char *name, const std::string &device) {
    HKEY h = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, &disposition),
              0);
    // The size of REG_SZ data includes the terminating null, hence the extra one.
    ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(device.c_str()),
                             DWORD(device.size() + 1)),
              0);
    RegCloseKey(h);
}

size_t Find(const std::string &text, const std::string &part, size_t from = 0) { return text.find(part, from); }

} // namespace

TEST(HostDriverEndToEnd, ValuesWritesAndAModuleErrorOnTheSimulator) {
    // Declared before the simulator, so the directory is removed only after the child object is
    // gone.
    const ScratchDir scratch("vxsup");
    // Set before the first registry call and before either program starts, so that the entry
    // written by SetPort is the one the host looks up.
    setenv("VARNEX_REGISTRY_DIR", scratch.Path("registry").c_str(), 1);

    CChildProgram sim("vxsersim", {"--module", "3=" + Mis("vx3108.mis"), "--module", "4=" + Mis("vx4216.mis"),
                             "--module", "5=" + Mis("vx5412.mis")});
    // The simulator's first output line is its terminal path. It must be taken before the first
    // Ask, or it would be read as that command's answer.
    const std::string terminal = sim.Line();
    ASSERT_EQ(terminal.rfind("/dev/", 0), 0u) << terminal;
    // 65535 is the top of the 16-bit range and 40000 lies above the signed half, so a value
    // handled as signed would show in the journal.
    ASSERT_EQ(sim.Ask("value 3 0 65535"), "ok");
    ASSERT_EQ(sim.Ask("value 3 1 40000"), "ok");
    // The first read of module 3 is answered "hot-swapped", once.
    ASSERT_EQ(sim.Ask("error 3 !G 88"), "ok");
    SetPort("COM3", terminal);

    // The stream below is a temporary: it is flushed and closed at the end of its statement,
    // before RunHost starts the reader.
    const std::string scenario = scratch.Path("line.txt");
    std::ofstream(scenario) << "block LINE\n"
                               "text 5 COM3\n"
                               "number 3 0\n" // no polls skipped after the failure
                               "member AI003.00\n"
                               "member AI003.01\n"
                               "member DO004.02\n"
                               "member AO005.04\n"
                               "value DO004.02 1\n"
                               "value AO005.04 1234\n"
                               "deliver PollRate 0.05\n"
                               "cycles 3\n";
    const std::string journal = RunHost(scenario);

    EXPECT_NE(Find(journal, "port COM3 opened " + terminal), std::string::npos) << journal;
    // Analog inputs arrive raw.
    EXPECT_NE(Find(journal, "275 postValue LINE id=0x03000001 code=1 kind=4 value=65535.000000"), std::string::npos)
        << journal;
    // The id packs address, channel and a low code byte: 03, 0001 and 01 for AI003.01.
    EXPECT_NE(Find(journal, "275 postValue LINE id=0x03000101 code=1 kind=4 value=40000.000000"), std::string::npos)
        << journal;
    // The module error raises its alarm; the next good cycle clears it.
    const size_t raised = Find(journal, "186 raiseAlarm 'VX error:  Module has been hotswapped since last command'");
    // The position found here is the starting point of the searches below, so the clearing and the
    // good status must follow the alarm and not merely occur somewhere.
    ASSERT_NE(raised, std::string::npos) << journal;
    EXPECT_NE(Find(journal, "186 clearAlarm", raised), std::string::npos) << journal;
    EXPECT_NE(Find(journal, "844 blockStatus LINE 1", raised), std::string::npos) << journal;

    // The writes show in the simulator's state.
    const std::string discrete = sim.Ask("state 4");
    // DO004.02 is channel 2, so bit 2 is set: 0004. The text is cut at " values" because only the
    // discrete word matters for this module.
    EXPECT_EQ(discrete.substr(0, discrete.find(" values")), "state 4 discrete=0004");
    // 1234 is 04D2 in hexadecimal, and AO005.04 fills the fifth place because channels count from
    // 0.
    EXPECT_EQ(sim.Ask("state 5"), "state 5 discrete=0000 values=0000,0000,0000,0000,04D2,0000,0000,0000");
}

TEST(HostDriverEndToEnd, AnUnopenablePortFailsTheBlockAndSilenceTimesOut) {
    const ScratchDir scratch("vxsup");
    setenv("VARNEX_REGISTRY_DIR", scratch.Path("registry").c_str(), 1);
    CChildProgram sim("vxsersim", {"--module", "3=" + Mis("vx3108.mis")});
    const std::string terminal = sim.Line();
    ASSERT_EQ(terminal.rfind("/dev/", 0), 0u) << terminal;
    SetPort("COM3", terminal);
    // Nothing creates this path in the scratch directory, so opening COM4 has to fail.
    SetPort("COM4", scratch.Path("not-a-terminal"));

    const std::string scenario = scratch.Path("lines.txt");
    std::ofstream(scenario) << "block GONE\n"
                               "text 5 COM4\n"
                               "member CommFail\n"
                               "member AI003.00\n"
                               "deliver Poll 1\n"
                               "block QUIET\n"
                               "text 5 COM3\n"
                               "number 2 1\n" // one retry
                               "member AI009.00\n"
                               "deliver Poll 1\n"
                               "cycles 1\n";
    const std::string journal = RunHost(scenario);
    EXPECT_NE(Find(journal, "port COM4 cannot be opened"), std::string::npos) << journal;
    // Code 21 is the CommFail member, which block GONE uses; its value 1 reports the failed port.
    EXPECT_NE(Find(journal, "275 postValue GONE id=0x00000000 code=21 kind=2 value=1"), std::string::npos) << journal;
    // Nothing answers at address 9: the power-up clear twice, then the
    // time-out alarm of the read it was for.
    const size_t first = Find(journal, "1266 send 7 >09AAA");
    ASSERT_NE(first, std::string::npos) << journal;
    // One retry gives two sends in all. The frame is >09A with checksum AA, since 30 + 39 + 41 is
    // AA in hexadecimal, and a carriage return as its seventh character.
    const size_t second = Find(journal, "1266 send 7 >09AAA", first + 1);
    ASSERT_NE(second, std::string::npos) << journal;
    // Searches for a send of whatever text: there is neither a third clear nor the read itself,
    // though the alarm names that read as 09!G.
    EXPECT_EQ(Find(journal, "1266 send", second + 1), std::string::npos) << journal;
    EXPECT_NE(Find(journal, "186 raiseAlarm 'No response within timeout period:09!G'"), std::string::npos)
        << journal;
}
