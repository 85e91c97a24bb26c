// Finding modules by broadcast, and what odd answers do to the search.
#include "support/protocol_fixture.h"

#include <ethconfig/config_packet.h>

#include <list>

namespace {

using namespace vxecfgtest;
using vxecfgsim::SimFault;

using DiscoveryTest = ProtocolTest;

// The last MAC byte equals the number given to SimulatedModule, so this turns a result list into
// module numbers in list order.
std::vector<uint8_t> LastMacBytes(const std::list<CEthernetCfg> &list)
{
    std::vector<uint8_t> last;
    for (const auto &r : list)
        last.push_back(r.mac[5]);
    return last;
}

// One broadcast query serves all modules. Each answer is put at the front of the list, so module
// 1, which answers first, ends up at the back.
TEST_F(DiscoveryTest, EveryAnswerBecomesARecordAtTheHead)
{
    Serve({SimulatedModule(1), SimulatedModule(2)});
    std::list<CEthernetCfg> found;
    ASSERT_EQ(engine.DiscoverModules(found), vxecfg::kResultOk);

    EXPECT_EQ(LastMacBytes(found), (std::vector<uint8_t>{2, 1})) << "the later answer heads the list";
    EXPECT_EQ(Fields(found.back()), Fields(SimulatedModule(1).state)) << "every field of the answer";

    const auto received = sim->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].destination, vxecfg::kBroadcast);
    EXPECT_EQ(received[0].Command(), vxecfg::kQuery);
    // The exact sequence matters: the window opens before its range is set, and it closes last,
    // after the pause.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"progress start 3292", "progress range 1 2", "progress step 1",
                                                  "progress stepit", "pause 200", "progress close"}));
    // Depth 0 shows that each wait cursor was taken back; the count of begins shows that there was
    // one at all.
    EXPECT_EQ(ui.cursorDepth, 0);
    EXPECT_GT(ui.cursorBegins, 0);
}

TEST_F(DiscoveryTest, OddAnswers)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, SimFault>> faults; // module index, fault
        bool secondSilent;
        int result;
        std::vector<uint8_t> found;
        std::vector<std::string> messages;
    };
    // A silent second module leaves module 1 as the sole source, so {1, 1} can only be its
    // duplicate. Where the second module does answer, the empty result shows that a bad first
    // answer ended the search: with a network error for the short one, without a message for the
    // bad magic.
    const Case cases[] = {
        {"a module answering twice appears twice", {{0, SimFault::kDuplicateAnswer}}, true, vxecfg::kResultOk,
         {1, 1}, {}},
        {"no answer", {{0, SimFault::kSilence}}, true, vxecfg::kResultNoAnswer, {}, {}},
        // The short answer comes first and ends the search before the good one is read.
        {"a 79-byte answer", {{0, SimFault::kShortDatagram}}, false, vxecfg::kResultNoAnswer, {}, {kNetworkError}},
        {"bad magic", {{0, SimFault::kBadMagic}}, false, vxecfg::kResultNoAnswer, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto second = SimulatedModule(2);
        second.answers = !c.secondSilent;
        // The old simulator goes before the new one is built, since both serve module 1.
        sim.reset();
        Serve({SimulatedModule(1), second});
        for (const auto &[module, fault] : c.faults)
            sim->Inject(size_t(module), fault);
        // The scripted interface lives across the cases, so its messages would add up.
        ui.messages.clear();
        std::list<CEthernetCfg> found;
        EXPECT_EQ(engine.DiscoverModules(found), c.result);
        EXPECT_EQ(LastMacBytes(found), c.found);
        std::vector<std::string> shown;
        for (const auto &m : ui.messages)
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
        // The progress window has to be closed on the failing paths as well.
        EXPECT_EQ(ui.openProgressWindows, 0);
        // The engine also outlives the round; closing it keeps this case's socket out of the next.
        engine.Close();
    }
}

} // namespace
