// Loading firmware into a module: the request, the image over TCP in blocks,
// and every way the module or the file can end it.
#include "support/protocol_fixture.h"

#include <ethconfig/config_packet.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace vxecfgtest;
using vxecfgsim::SimFault;

const std::string kSuccessful =
    "Varnex Ethernet: Firmware revision successful.  The VX-2400 will now reboot with the new firmware.";
// Same wording as kNoResponse in the fixture, but under the upgrade's own caption.
const std::string kUpgradeNoResponse = "Upgrade Firmware: There was no response from the module.";

// An arbitrary value that is only compared, to see which window a message was given as its owner.
HWND Owner() { return reinterpret_cast<HWND>(uintptr_t(0x4711)); }

// Adds a scratch folder for firmware files and keeps the bytes of the last one written in image,
// for comparison with what the module received.
class UpgradeTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so the skip has to be
        // checked here before any folder is made.
        if (IsSkipped())
            return;
        const char *scratch = std::getenv("VARNEX_TEST_SCRATCH");
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_folder = std::filesystem::path(scratch ? scratch : "/tmp") / ("upgrade-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The path is still empty when SetUp was skipped.
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    // A file of length bytes, each its offset's low byte mixed with its block.
    std::string Firmware(const char *name, size_t length)
    {
        image.resize(length);
        // Multiplication binds before the exclusive or. Offset 0 gives 0 but offset 65536 gives 0
        // ^ 7 = 7, so blocks that are swapped or sent twice do not compare equal to the file.
        for (size_t i = 0; i < length; ++i)
            image[i] = uint8_t(i ^ (i >> 16) * 7);
        const auto path = m_folder / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), std::streamsize(length));
        return path.string();
    }

    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const auto &m : ui.messages)
            shown.push_back(m.text);
        return shown;
    }

    std::vector<uint8_t> image;
    std::filesystem::path m_folder;
};

TEST_F(UpgradeTest, OneBlockImageIsSentAfterItsRequest)
{
    Serve({SimulatedModule(1)});
    ui.chosenFile = Firmware("fw0205.vxf", 65536);
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    ASSERT_EQ(engine.UpgradeFirmware(Owner(), &record), vxecfg::kResultOk);

    const auto received = sim->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Command(), vxecfg::kPrepareUpgrade);
    EXPECT_EQ(received[0].destination, Ip("127.0.0.11"));
    // Bytes 12 to 17 of the request carry the MAC of the module addressed.
    EXPECT_EQ(std::vector<uint8_t>(received[0].bytes.begin() + 12, received[0].bytes.begin() + 18),
              std::vector<uint8_t>(record.mac, record.mac + 6));
    const auto got = sim->Image(0);
    ASSERT_TRUE(got);
    // The first two bytes are the version 0x0205 from the digits in the file name, low byte first;
    // the last four are the length 65536 = 0x00010000, also low byte first.
    EXPECT_EQ(got->header, (std::array<uint8_t, 6>{0x05, 0x02, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_TRUE(got->data == image) << "the file as it is";

    // The whole list is compared, so an extra call fails too. One block brings no "stepit", and
    // the window closes before the message appears.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"choose vxf Varnex Firmware (*.vxf)", "progress start 3296",
                                                  "progress range 0 2", "progress step 1", "pause 1000",
                                                  "progress close", "message " + kSuccessful}));
    EXPECT_EQ(ui.messages.at(0).owner, nullptr) << "the library's own message box";
    EXPECT_EQ(ui.cursorDepth, 0);
}

TEST_F(UpgradeTest, EachBlockWaitsForTheModulesRequest)
{
    Serve({SimulatedModule(1)});
    // 196618 bytes: three full blocks and a tail of 10 bytes, so the last block is a short one.
    ui.chosenFile = Firmware("fw.vxf", 3 * 65536 + 10);
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    ASSERT_EQ(engine.UpgradeFirmware(Owner(), &record), vxecfg::kResultOk);
    const auto got = sim->Image(0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->version, 0) << "a name without four digits";
    EXPECT_EQ(got->length, image.size());
    EXPECT_TRUE(got->data == image);
    // Four blocks bring three steps. The range's upper end fits length / 65536 + 1: 4 here, and 2
    // for the single full block of the test above.
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "progress stepit"), 3);
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "progress range 0 4"), 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{kSuccessful});
}

TEST_F(UpgradeTest, RefusedBeforeAnythingIsSent)
{
    struct Case {
        const char *name;
        bool locked, configured, cancel, emptyFile;
        std::string message;
        bool chooserAsked;
    };
    const Case cases[] = {
        {"locked", true, true, false, false,
         "Upgrade Firmware: The module must be unlocked before you can update the firmware.", false},
        {"not configured", false, false, false, false,
         "Upgrade Firmware: The module must be properly configured before you can update the firmware.", false},
        {"cancelled", false, true, true, false, "", true},
        {"empty file", false, true, false, true, "Upgrade Firmware: File not available.", true},
    };
    // One simulator serves all cases, since none of them may reach it; the check after the loop
    // covers them together.
    Serve({SimulatedModule(1)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui.calls.clear();
        ui.messages.clear();
        ui.chosenFile.reset();
        // An unset chosenFile is how the scripted chooser reports Cancel.
        if (!c.cancel)
            ui.chosenFile = Firmware("fw0205.vxf", c.emptyFile ? 0 : 100);
        CEthernetCfg record = RecordOf(SimulatedModule(1));
        // Only the caller's record changes; the simulated module stays unlocked and configured, so
        // the refusal has to come from the record.
        record.locked = c.locked;
        record.configured = c.configured;
        EXPECT_EQ(engine.UpgradeFirmware(Owner(), &record), vxecfg::kResultFailed);
        EXPECT_EQ(Shown(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (!ui.messages.empty()) {
            EXPECT_EQ(ui.messages[0].owner, Owner());
            EXPECT_EQ(ui.messages[0].icon, vxecfg::MessageIcon::kWarning);
        }
        // A refusal before the chooser logs its message first, so the first entry tells the two
        // apart.
        EXPECT_EQ(!ui.calls.empty() && ui.calls[0].starts_with("choose"), c.chooserAsked);
        EXPECT_EQ(ui.cursorDepth, 0);
    }
    EXPECT_EQ(engine.UpgradeFirmware(Owner(), nullptr), vxecfg::kResultFailed);
    EXPECT_TRUE(sim->Received().empty());
}

TEST_F(UpgradeTest, TheModuleEndsItEarly)
{
    struct Case {
        const char *name;
        SimFault fault;
        std::string reason;
        bool silent;
        std::string message;
    };
    const std::string longReason(32, 'r'); // fills the field, no terminator
    const Case cases[] = {
        {"acknowledged too soon", SimFault::kAckAfterFirstBlock, "", false,
         "Upgrade Firmware: Firmware revision failed. Ack came too soon."},
        {"refused with a reason", SimFault::kFailReason, "Bad image", false,
         "Upgrade Firmware: Firmware revision failed. Bad image."},
        {"a reason filling its field", SimFault::kFailReason, longReason, false,
         "Upgrade Firmware: Firmware revision failed. " + longReason + "."},
        {"silence", SimFault::kSilence, "", true, kUpgradeNoResponse},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto module = SimulatedModule(1);
        // The silent case needs the module to stop answering altogether, in addition to the
        // injected fault.
        module.answers = !c.silent;
        // Serve builds the new simulator before it replaces the old one, so the old one is
        // destroyed first; both would stand for 127.0.0.11.
        sim.reset();
        Serve({module});
        sim->Inject(0, c.fault, c.reason);
        ui.messages.clear();
        ui.chosenFile = Firmware("fw0205.vxf", 2 * 65536);
        CEthernetCfg record = RecordOf(module);
        EXPECT_EQ(engine.UpgradeFirmware(Owner(), &record), vxecfg::kResultFailed);
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(ui.messages.at(0).owner, Owner());
        EXPECT_EQ(ui.openProgressWindows, 0);
        // The list of calls is not cleared between cases, which does no harm as only its last
        // entry is read.
        EXPECT_EQ(ui.calls.back(), "message " + c.message) << "the progress window closes first";
        EXPECT_EQ(ui.cursorDepth, 0);
        // Serve opens the engine again in the next case.
        engine.Close();
    }
}

TEST_F(UpgradeTest, AModuleThatStopsReadingEndsTheTransfer)
{
    // With ordinary buffers the kernel could take in much of the image although nobody reads it,
    // and the sender might not stall.
    if (!ShrinkTcpBuffers())
        GTEST_SKIP() << "the namespace's TCP buffer sizes cannot be set here";
    Serve({SimulatedModule(1)});
    sim->Inject(0, SimFault::kStopReading);
    ui.chosenFile = Firmware("fw0205.vxf", 4 * 65536);
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    EXPECT_EQ(engine.UpgradeFirmware(Owner(), &record), vxecfg::kResultFailed);
    // A stalled transfer is reported as a network error, not as a missing response, and under the
    // library's caption.
    EXPECT_EQ(Shown(), std::vector<std::string>{kNetworkError});
    EXPECT_EQ(ui.openProgressWindows, 0);
    EXPECT_EQ(ui.cursorDepth, 0);
}

} // namespace
