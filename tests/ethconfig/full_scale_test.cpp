// The protocol's own waits, unscaled.
#include "support/protocol_fixture.h"

namespace {

using namespace vxecfgtest;

// A clock built without a scale keeps the real waits. The four seconds are a firm lower bound,
// while the upper one leaves three seconds of slack. The simulator runs but its module stays
// silent, so the engine has to wait its full time.
TEST(FullScale, QueryOfASilentModuleGivesUpAfterFourSeconds)
{
    VXECFG_REQUIRE_OWN_NETWORK();
    auto module = SimulatedModule(1);
    module.answers = false;
    vxecfgsim::CConfigSimulator sim({module});
    sim.Start();
    const vxecfg::CConfigClock clock;
    CScriptedUi ui(clock);
    vxecfg::CConfigEngine engine(ui, clock);
    ASSERT_TRUE(engine.Open());
    CEthernetCfg record = module.state;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.QueryModule(&record), vxecfg::kResultNoAnswer);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LT(waited, std::chrono::seconds(7)) << "the machine's scheduling jitter aside";
    EXPECT_TRUE(ui.messages.empty()) << "the caller reports the silence";
}

} // namespace
