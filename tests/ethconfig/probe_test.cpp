// The protocol probe against modules simulated in the test's own network.
#include "support/protocol_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

extern char **environ;

namespace {

using namespace vxecfgtest;

// The probe's standard output.
std::string RunProbe(std::vector<std::string> args)
{
    // The program path has to come first, as it becomes argv[0]. {"discover"} turns into the path,
    // --scale, 0.1, discover.
    args.insert(args.begin(), {VX_BIN_DIR "/vxecfg-probe", "--scale", "0.1"});
    // These pointers refer to the strings inside args, so args must not change from here until the
    // spawn.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child. The descriptor made by dup2 does not
    // inherit the flag, so the child holds the write end as its standard output alone.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reading ends at zero, which comes once no write end is open. That is why the parent closes
    // its own copy first. A negative result adds nothing and the read is tried again.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    // Waiting follows the reading, since a child with more output than the pipe holds could not
    // exit before it is drained. The exit status is collected but not compared, so a test judges
    // the text alone.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return "spawn failed";
    return text;
}

using ProbeTest = ProtocolTest;

TEST_F(ProbeTest, DiscoverPrintsTheProgressTheResultAndTheRecords)
{
    auto second = SimulatedModule(2);
    second.state.locked = TRUE;
    Serve({SimulatedModule(1), second});
    // The whole output is compared, so the order counts too: module 2 is printed before module 1
    // although it was served second. Only module 2 was locked, which shows as locked=1 in its
    // record.
    EXPECT_EQ(RunProbe({"discover"}),
              "progress start 3292 Browsing the network...\n"
              "progress range 1 2\n"
              "progress step 1\n"
              "progress stepit\n"
              "progress close\n"
              "result 1\n"
              "record mac=00:1A:2B:00:00:02 serial=000122 revision=A version=1.02 locked=1 configured=1 "
              "ip=127.0.0.12 mask=255.0.0.0 gateway=127.0.0.1 dns=127.0.0.2 history=127.0.0.3 time=127.0.0.4 "
              "comment=Module 2\n"
              "record mac=00:1A:2B:00:00:01 serial=000121 revision=A version=1.02 locked=0 configured=1 "
              "ip=127.0.0.11 mask=255.0.0.0 gateway=127.0.0.1 dns=127.0.0.2 history=127.0.0.3 time=127.0.0.4 "
              "comment=Module 1\n");
}

TEST_F(ProbeTest, ConfigureAndUpgradeShowTheirMessages)
{
    Serve({SimulatedModule(1)});
    sim->Inject(0, vxecfgsim::SimFault::kDropCommit);
    const std::string configured =
        RunProbe({"configure", "00:1a:2b:00:00:01", "ip=127.0.0.21", "mask=255.0.0.0", "comment=Pump station"});
    // The newline in front makes sure that the message starts a line of its own.
    EXPECT_NE(configured.find("\n" + kNoResponse + "\nprogress close\nresult 3\n"), std::string::npos) << configured;
    EXPECT_EQ(ReceivedCommands(), (std::vector<uint8_t>{3, 4}));

    const auto file = std::filesystem::path(std::getenv("VARNEX_TEST_SCRATCH") ? std::getenv("VARNEX_TEST_SCRATCH")
                                                                                  : "/tmp") /
                      ("probe-" + std::to_string(::getpid()) + "-fw0310.vxf");
    // The stream is a temporary, so the file is written and closed before the probe starts. Its
    // bytes are all 'f', so the version 0x0310 expected below appears only in the file's name, as
    // fw0310.
    std::ofstream(file, std::ios::binary) << std::string(1000, 'f');
    const std::string upgraded =
        RunProbe({"upgrade", "00:1A:2B:00:00:01", file.string(), "ip=127.0.0.11", "configured=1"});
    // Removed before the checks, so a failed one leaves no file behind.
    std::filesystem::remove(file);
    EXPECT_NE(upgraded.find("choose vxf Varnex Firmware (*.vxf): " + file.string() + "\n"), std::string::npos)
        << upgraded;
    EXPECT_NE(upgraded.find("progress close\nVarnex Ethernet: Firmware revision successful.  The VX-2400 will now "
                            "reboot with the new firmware.\nresult 1\n"),
              std::string::npos)
        << upgraded;
    // An assertion, because the next line dereferences the image.
    ASSERT_TRUE(sim->Image(0));
    EXPECT_EQ(sim->Image(0)->version, 0x0310);
}

} // namespace
