// Querying one module, giving it new settings, resetting it, and one
// operation at a time.
#include "support/protocol_fixture.h"

#include <ethconfig/config_packet.h>

namespace {

using namespace vxecfgtest;
using vxecfgsim::SimFault;

using SettingsTest = ProtocolTest;

const std::string kConfirmed = "Varnex Ethernet: The module's configuration was confirmed.  The VX-2400 will now "
                               "reboot with the new IP address.";

// Takes the texts alone, so comparisons cover wording and order but not the icons.
std::vector<std::string> Shown(const CScriptedUi &ui)
{
    std::vector<std::string> shown;
    for (const auto &m : ui.messages)
        shown.push_back(m.text);
    return shown;
}

// Module 1 is to move to 127.0.0.21 with a new comment and servers.
CEthernetCfg NewSettings()
{
    CEthernetCfg r = RecordOf(SimulatedModule(1));
    r.ipAddress = Ip("127.0.0.21");
    r.gateway = Ip("127.0.0.31");
    r.dnsServer = Ip("127.0.0.32");
    // The 12 bytes copied next bring no terminator. Clearing the field first leaves zeros behind
    // them, which the test that reads the comment as a C string relies on.
    std::memset(r.comment, 0, sizeof r.comment);
    std::memcpy(r.comment, "Pump station", 12);
    return r;
}

TEST_F(SettingsTest, QueryTakesTheAnswerOfItsModule)
{
    auto second = SimulatedModule(2);
    second.state.locked = TRUE;
    Serve({SimulatedModule(1), second});
    CEthernetCfg record{};
    // The MAC is the only field filled in, so the rest of the record can come only from the answer
    // of module 2.
    std::memcpy(record.mac, second.state.mac, 6);
    ASSERT_EQ(engine.QueryModule(&record), vxecfg::kResultOk);
    EXPECT_EQ(Fields(record), Fields(second.state));
    EXPECT_EQ(ui.cursorDepth, 0);

    EXPECT_EQ(engine.QueryModule(nullptr), vxecfg::kResultFailed);
    EXPECT_EQ(sim->Received().size(), 1u) << "a null record sends nothing";

    // Faults go by the module's position, so 1 is the second module. Silence and a short datagram
    // give different results, and only the short one shows a message.
    sim->Inject(1, SimFault::kSilence);
    EXPECT_EQ(engine.QueryModule(&record), vxecfg::kResultNoAnswer);
    sim->Inject(1, SimFault::kShortDatagram);
    EXPECT_EQ(engine.QueryModule(&record), vxecfg::kResultFailed);
    EXPECT_EQ(Shown(ui), std::vector<std::string>{kNetworkError});
}

TEST_F(SettingsTest, ConfigureSetsThenCommitsAtTheNewAddress)
{
    Serve({SimulatedModule(1)});
    CEthernetCfg record = NewSettings();
    ASSERT_EQ(engine.ConfigureModule(record), vxecfg::kResultOk);

    const auto received = sim->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].Command(), vxecfg::kSetConfig);
    EXPECT_EQ(received[0].destination, vxecfg::kBroadcast);
    EXPECT_EQ(received[1].Command(), vxecfg::kCommitConfig);
    EXPECT_EQ(received[1].destination, Ip("127.0.0.21"));
    // The packets carry different commands, so the comparison starts after the first three bytes.
    EXPECT_EQ(std::vector<uint8_t>(received[0].bytes.begin() + 3, received[0].bytes.end()),
              std::vector<uint8_t>(received[1].bytes.begin() + 3, received[1].bytes.end()))
        << "the commit repeats the settings";
    ASSERT_FALSE(ui.pauseStarts.empty());
    // Real time is compared with the scaled pause, while the recorded calls below keep the
    // unscaled 1000. It is a lower bound, so a slow machine cannot fail it.
    EXPECT_GE(received[1].when - ui.pauseStarts[0], clock.Scaled(std::chrono::milliseconds(1000)))
        << "the commit waits out the module's settling pause";

    const CEthernetCfg now = sim->Module(0).state;
    EXPECT_EQ(now.ipAddress, Ip("127.0.0.21"));
    EXPECT_EQ(now.gateway, Ip("127.0.0.31"));
    EXPECT_EQ(now.dnsServer, Ip("127.0.0.32"));
    EXPECT_STREQ(now.comment, "Pump station");

    // Three steps fill the range 0 to 3. The confirmation is shown while the progress window is
    // still open, and closing it comes last.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"progress start 3293", "progress range 0 3", "progress step 1",
                                                  "pause 1000", "progress stepit", "progress stepit",
                                                  "progress stepit", "pause 200", "message " + kConfirmed,
                                                  "progress close"}));
    EXPECT_EQ(ui.cursorDepth, 0);
}

TEST_F(SettingsTest, ConfigureWithoutItsAcknowledgements)
{
    // Faults injected into a fresh module, and what the engine returns, sends and shows for them.
    struct Case {
        const char *name;
        std::vector<SimFault> faults;
        int result;
        std::vector<uint8_t> commands; // as the module received them
        std::vector<std::string> messages;
    };
    // Commands 3 and 4 are the set and the commit. An acknowledgement from another MAC is passed
    // over and the wait goes on, so the own one still leads to success; when none follows, the
    // commit is never sent. The short answer arrives twice but is reported once, before the
    // missing answer.
    const Case cases[] = {
        {"commit dropped", {SimFault::kDropCommit}, vxecfg::kResultNoAnswer, {3, 4}, {kNoResponse}},
        {"another MAC's acknowledgement before the own", {SimFault::kStaleAck}, vxecfg::kResultOk, {3, 4},
         {kConfirmed}},
        {"only another MAC's acknowledgement", {SimFault::kStaleAck, SimFault::kSilence}, vxecfg::kResultNoAnswer,
         {3}, {kNoResponse}},
        {"a twice-sent short answer", {SimFault::kShortDatagram, SimFault::kDuplicateAnswer},
         vxecfg::kResultNoAnswer, {3}, {kNetworkError, kNoResponse}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The old simulator goes first, so that two never run side by side.
        sim.reset();
        Serve({SimulatedModule(1)});
        for (auto f : c.faults)
            sim->Inject(0, f);
        ui.messages.clear();
        CEthernetCfg record = NewSettings();
        EXPECT_EQ(engine.ConfigureModule(record), c.result);
        EXPECT_EQ(ReceivedCommands(), c.commands);
        EXPECT_EQ(Shown(ui), c.messages);
        EXPECT_EQ(ui.openProgressWindows, 0);
        if (c.result != vxecfg::kResultOk) {
            // Without success the module must keep its old address, even in the case where the
            // commit was sent and dropped.
            EXPECT_EQ(sim->Module(0).state.ipAddress, SimulatedModule(1).state.ipAddress) << "not moved";
        }
        // Closes the engine before the next round replaces the simulator.
        engine.Close();
    }
}

TEST_F(SettingsTest, ResetReturnsTheModuleToFactorySettings)
{
    Serve({SimulatedModule(1)});
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    ASSERT_EQ(engine.ResetModule(record), vxecfg::kResultOk);
    const auto received = sim->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Command(), vxecfg::kFactoryReset);
    EXPECT_EQ(received[0].destination, vxecfg::kBroadcast);
    // Bytes 20 to 51 are the 32 bytes of the comment. The record still says "Module 1", so the
    // zeros show that a reset does not pass the record's comment on.
    EXPECT_EQ(std::vector<uint8_t>(received[0].bytes.begin() + 20, received[0].bytes.begin() + 52),
              std::vector<uint8_t>(32, 0))
        << "no comment";
    EXPECT_FALSE(sim->Module(0).state.configured);
    EXPECT_EQ(sim->Module(0).state.ipAddress, 0u);
    // A reset has one packet and two steps. Unlike a configuration it shows no message when it
    // succeeds, so "message" is absent from the list. This is compared before the failing reset
    // below adds its own calls.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"progress start 3294", "progress range 0 2", "progress step 1",
                                                  "progress stepit", "pause 1000", "progress stepit", "pause 200",
                                                  "progress close"}));

    sim->Inject(0, SimFault::kSilence);
    EXPECT_EQ(engine.ResetModule(record), vxecfg::kResultNoAnswer);
    EXPECT_EQ(Shown(ui), std::vector<std::string>{kNoResponse});
    EXPECT_EQ(ui.openProgressWindows, 0);
}

TEST_F(SettingsTest, NoSecondOperationWhileOneRuns)
{
    Serve({SimulatedModule(1)});
    std::vector<int> nested;
    ui.onEvents = [&] {
        // Events keep arriving while the outer operation waits, and the list stays empty until the
        // five calls have returned. Later events then find it filled and do nothing.
        if (!nested.empty())
            return;
        CEthernetCfg other = RecordOf(SimulatedModule(1));
        std::list<CEthernetCfg> found;
        nested = {engine.QueryModule(&other), engine.DiscoverModules(found), engine.ConfigureModule(other),
                  engine.ResetModule(other), engine.UpgradeFirmware(nullptr, &other)};
    };
    CEthernetCfg record = NewSettings();
    EXPECT_EQ(engine.ConfigureModule(record), vxecfg::kResultOk);
    // The engine is busy with the outer configuration, so the five calls fail at once, the query
    // included. The outer operation still ends well and its two commands are the only ones
    // received.
    EXPECT_EQ(nested, std::vector<int>(5, vxecfg::kResultFailed));
    EXPECT_EQ(ReceivedCommands(), (std::vector<uint8_t>{3, 4})) << "the refused operations sent nothing";
    EXPECT_EQ(ui.openProgressWindows, 0);

    // The hook refers to local variables and must not run during the query that follows.
    ui.onEvents = nullptr;
    EXPECT_EQ(engine.QueryModule(&record), vxecfg::kResultOk) << "free again afterwards";
}

} // namespace
