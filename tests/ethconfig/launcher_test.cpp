// The launcher's body on the library's calls with the scripted interface.
#include "support/dialog_fixture.h"

#include <ethconfig/library_calls.h>
#include <launcher.h>

#include <sys/resource.h>

namespace {

using namespace vxecfgtest;
using namespace vxecfg;

class LauncherTest : public DialogTest {
protected:
    LauncherEntries Entries()
    {
        return {[this] { return InitEngine(engine); }, [this](CEthernetCfg *r) { return RunSelectDialog(context, r); },
                [this] {
                    ++shutdowns;
                    return ShutdownEngine(engine);
                }};
    }
    int shutdowns = 0;
};

// No descriptor left for the socket, for the life of the scope.
class CNoDescriptors {
public:
    CNoDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit none = m_saved;
        none.rlim_cur = 0;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~CNoDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

TEST_F(LauncherTest, AFailedInitShowsTheNetworkErrorAndNoDialog)
{
    // The undefined behaviour sanitizer checks a virtual call's type with a
    // descriptor of its own the first time it meets it: meet it now.
    static_cast<IConfigUi &>(ui).MessageBox("", "", MessageIcon::kNone, nullptr);
    ui.messages.clear();
    int exitCode = -1;
    {
        CNoDescriptors limit;
        ASSERT_TRUE(limit.Ok());
        exitCode = RunLauncher(Entries());
    }
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kNetworkError);
    EXPECT_EQ(runner.devicesRuns, 0);
    EXPECT_EQ(shutdowns, 0);
}

TEST_F(LauncherTest, BrowsesOnlyThenShutsDown)
{
    Serve({SimulatedModule(1)});
    size_t listed = 0;
    runner.devices = [&](CNetworkDevicesDialog &d) {
        EXPECT_TRUE(d.BrowseOnly());
        listed = d.Rows().size();
        return true;
    };
    EXPECT_EQ(RunLauncher(Entries()), 0);
    EXPECT_EQ(runner.devicesRuns, 1);
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
