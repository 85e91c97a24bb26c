// The Ethernet resource's session handling, with the session library's entry
// points replaced: the keep-alive options it sets, a session that cannot be
// opened, and the raw write that Ethernet has not.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "../../support/scratch_dir.h"
#include "../api/server_lib.h"
#include "core/hsobject.h"
#include "product/ethernet_cell.h"
#include "product/ethernet_commmgr.h"
#include "product/ethernet_session.h"

namespace {

// One SetOption call. The name is copied into a string because the caller's pointer need not
// outlive the call.
struct OptionCall {
    std::u16string name;
    double value;
};

// A real-time object whose options interface records what is set.
class FakeRealTime final : public ISirelRealTime, public ISirelOptions {
public:
    // Kept in call order, which the test relies on to check that the ping option is set first.
    std::vector<OptionCall> calls;

    // Answers for the options interface only, and clears *out on refusal as COM requires.
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (IsEqualIID(iid, IID_ISirelOptions)) {
            *out = static_cast<ISirelOptions *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the object lives on the test's stack; Release must not
    // delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Subscribe(const OLECHAR *, void *, const SirelSubscribeOptions *, ISirelItem **) override
    {
        return E_NOTIMPL;
    }
    HRESULT BeginWrite() override { return S_OK; }
    HRESULT EndWrite() override { return S_OK; }
    HRESULT SetOption(const OLECHAR *name, const OsdValue &value) override
    {
        // Starts at -1, which no case expects, so a failed conversion cannot pass as a valid time.
        double d = -1;
        EXPECT_EQ(value.Type(), OSD_DOUBLE);
        EXPECT_TRUE(value.GetDouble(d));
        calls.push_back({name, d});
        return S_OK;
    }
};

// Both options get half the time-out, but at least 500 ms. 500 would give 250 and is raised to
// 500; 3001 gives 1500, since the half is cut to whole milliseconds; 20000 gives 10000. Even a
// time-out of 0 yields the minimum.
TEST(EthernetSession, KeepAliveOptionsAreHalfTheTimeOutPingFirst)
{
    const struct {
        DWORD timeoutMs;
        double expected;
    } cases[] = {{0, 500.0}, {500, 500.0}, {1000, 500.0}, {3001, 1500.0}, {20000, 10000.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        FakeRealTime rt;
        EXPECT_TRUE(SetSirelTimeouts(&rt, c.timeoutMs));
        ASSERT_EQ(rt.calls.size(), 2u);
        EXPECT_EQ(rt.calls[0].name, u"SIREL_PING_TIMEOUT");
        EXPECT_EQ(rt.calls[1].name, u"SIREL_DISCONNECT_TIMEOUT");
        EXPECT_EQ(rt.calls[0].value, c.expected);
        EXPECT_EQ(rt.calls[1].value, c.expected);
    }
}

// The last field, 300, is the first data wait that the manager reports back in the raw write test.
Record EthRecord()
{
    Record r;
    r.I2(1).I4(1000).Text("Ethernet").Text("127.0.0.1").I4(300);
    return r;
}

// Calls the server's functions directly, linked into the test, and gives each test a freshly
// initialized server. Tests may replace the session library's entry points; TearDown withdraws the
// replacement so that it does not reach the next test.
class EthernetResource : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char *dir = ProcessScratchDir("vxethsess").Folder().c_str();
        setenv("VARNEX_REGISTRY_DIR", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
    }
    void SetUp() override { ASSERT_EQ(InitializeHSIOServer(nullptr), 0u); }
    void TearDown() override
    {
        TerminateHSIOServer();
        SetSirelLibrary(nullptr);
    }
};

// Globals, because the entries of the library table are plain function pointers and carry no state
// of their own. The test that uses them sets them to zero first.
int g_startups = 0;
int g_cleanups = 0;
HRESULT CountStartup()
{
    ++g_startups;
    return S_OK;
}
HRESULT CountCleanup()
{
    ++g_cleanups;
    return S_OK;
}
// Fails at the second step: the startup before it has succeeded, so there is something to undo.
HRESULT FailSession(ISirelSession **session)
{
    *session = nullptr;
    return E_OUTOFMEMORY;
}

// After the failure nothing may remain: the handle is still 0, the name "eth" is not found, and
// the one startup is matched by one cleanup.
TEST_F(EthernetResource, SessionThatCannotBeOpenedCreatesNothing)
{
    // Three entries are replaced; the real-time object still comes from the default library.
    const SirelLibrary failing{&CountStartup, &CountCleanup, &FailSession, DefaultSirelLibrary().newRealTime};
    SetSirelLibrary(&failing);
    g_startups = g_cleanups = 0;
    Record rec = EthRecord();
    HSHandle h = 0;
    EXPECT_EQ(AddCommResource("eth", rec.Get(), &h, 1, nullptr), 32800u);
    EXPECT_EQ(h, 0u);
    HSHandle found = 0;
    EXPECT_NE(GetHandle("eth", nullptr, nullptr, &found), 0u);
    EXPECT_EQ(g_startups, 1);
    EXPECT_EQ(g_cleanups, 1) << "a failed open is undone";
}

// Nothing listens for this resource here, yet adding it succeeds, so creation does not depend on a
// connected module.
TEST_F(EthernetResource, RawWritesAreRefusedAndTheSessionClosesWithTheResource)
{
    Record rec = EthRecord();
    HSHandle h = 0;
    ASSERT_EQ(AddCommResource("eth", rec.Get(), &h, 1, nullptr), 0u);
    auto mgr = CHSObjectMgr::Lookup<CCommEthernetMgr>(h);
    ASSERT_TRUE(mgr);
    const uint8_t frame[] = {'$', '1', 'M'};
    EXPECT_EQ(mgr->Write(frame), 32800u);
    EXPECT_EQ(mgr->FirstDataWaitMs(), 300u);
    // Gives up the test's own reference first, so that it does not keep the manager alive while
    // the handle is destroyed.
    mgr.reset();
    EXPECT_EQ(DestroyHandle(h), 0u);
}

// The event needs both the confirmation and a value, whichever comes first. Wait(0) polls without
// blocking: after the value it is set only if the confirmation came before, hence the comparison
// with confirmFirst. A lost link makes the quality bad and leaves the event set; a restored link
// makes it good again without new data.
TEST(EthernetCell, FirstDataNeedsConfirmationAndValueInEitherOrder)
{
    for (bool confirmFirst : {true, false}) {
        VarDataX cell;
        if (confirmFirst)
            cell.OnConfirm();
        cell.OnData(SIREL_DATA_VALUE, OsdValue(1.0), 0, 0);
        EXPECT_EQ(cell.FirstDataEvent().Wait(0), confirmFirst);
        if (!confirmFirst)
            cell.OnConfirm();
        EXPECT_TRUE(cell.FirstDataEvent().Wait(0));
        cell.OnStatus(SIREL_STATUS_LINK_LOST, SIREL_E_DISCONNECTED);
        EXPECT_EQ(cell.GetQuality(), DWORD(CELL_QUALITY_BAD));
        EXPECT_TRUE(cell.FirstDataEvent().Wait(0)) << "never reset";
        cell.OnStatus(SIREL_STATUS_LINK_RESTORED, S_OK);
        EXPECT_EQ(cell.GetQuality(), DWORD(CELL_QUALITY_GOOD));
    }
}

} // namespace
