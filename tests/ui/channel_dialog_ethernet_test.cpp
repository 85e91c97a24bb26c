// The channel configuration dialog's deadband against the simulated
// Ethernet network module: the field, its bounds, the firmware check and
// Apply's deadband write.
#include <gtest/gtest.h>

#include <common/record_tables.h>

#include "../server/ethernet/ethernet_fixture.h"
#include "channel_fixture.h"
#include "mis/startup.h"

using namespace vx::ui;
using namespace vxtest;

namespace {

constexpr unsigned kAnalogInputs = 1; // VX-3108's position

// Each test runs against a simulated network module described by vx2400, with a vx3108 placed at
// position kAnalogInputs. SetUp builds from the outside in: simulator, port registration, server,
// then the comm resource "eth" through which the dialog finds the module. The write log of the
// simulator is what the tests read back after Apply.
class ChannelDialogEthernet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseScratchHome("vxchaneth");
        for (const char *f : {"vx2400", "vx3108"})
            SetMisFile(f);
        // The library may have started before the registry pointed here.
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    std::unique_ptr<vxethsim::EthernetModuleSim> sim;
    ModulePtr module;

    void SetUp() override
    {
        auto network = vxethsim::DescFromMisFile(MisPath("vx2400"));
        ASSERT_TRUE(network);
        sim = std::make_unique<vxethsim::EthernetModuleSim>(*network);
        auto analog = vxethsim::DescFromMisFile(MisPath("vx3108"));
        ASSERT_TRUE(analog);
        ASSERT_TRUE(sim->PlaceModule(kAnalogInputs, *analog));
        ASSERT_TRUE(sim->Start(kEthHost));
        // Registration follows Start because it passes on the port the running simulator reports,
        // and it precedes AddCommResource so that "eth" leads to the simulator.
        ASSERT_TRUE(vxethsim::RegisterSirelPort(kEthHost, sim->Port()));
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = EthernetCommRecord(kEthHost);
        ASSERT_EQ(AddCommResource("eth", comm.Get(), nullptr, 1, nullptr), 0u);
        module = FixtureModule("vx3108");
    }

    void TearDown() override
    {
        TerminateHSIOServer();
        sim->Stop();
    }

    // Looks for "Deadband" in the item name of each logged write. The log also holds writes made
    // before Apply, so the tests call ClearWrites just before OnOK.
    bool DeadbandWritten() const
    {
        for (const auto &w : sim->Writes())
            if (w.item.find("Deadband") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ChannelDialogEthernet, DeadbandTakesZeroToHundredPercent)
{
    // The address text must be the position SetUp used in PlaceModule; another number would lead
    // the dialog away from the vx3108.
    Opened o(*module, {}, false, "eth", std::to_string(kAnalogInputs));
    CConfigureDialog &d = o.D();
    EXPECT_TRUE(d.DeadbandAvailable(false));
    EXPECT_TRUE(d.Control(IDC_CH_DEADBAND).visible);
    EXPECT_TRUE(d.Control(IDC_CH_DEADBAND).enabled);
    EXPECT_FALSE(d.Control(IDC_CH_PU_VALUE).visible); // the deadband takes its place
    EXPECT_EQ(d.Control(IDC_CH_DEADBAND).text, "0");

    EXPECT_TRUE(d.SetField(IDC_CH_DEADBAND, "100"));
    WORD raw = 0;
    ASSERT_TRUE(d.Deadband().GetRaw(0, raw));
    // The full scale of a deadband is 65534, one less than the 65535 an analog output reaches at
    // its top.
    EXPECT_EQ(raw, 65534);
    // One value just above the range, one just below, one that is no number and one with trailing
    // text.
    for (const char *bad : {"100.5", "-1", "nan", "5%"}) {
        EXPECT_FALSE(d.SetField(IDC_CH_DEADBAND, bad)) << bad;
        EXPECT_EQ(o.Messages().back(), (RecordedMessage{"Percent deadband can only be between 0 and 100.", "Warning",
                                                        MessageIcon::Exclamation}));
        EXPECT_EQ(d.TakeFocusRequest(), IDC_CH_DEADBAND);
    }
    // The raw value from the accepted "100" must have survived all four refusals.
    ASSERT_TRUE(d.Deadband().GetRaw(0, raw));
    EXPECT_EQ(raw, 65534);

    // Two channels that disagree on a deadband show nothing.
    d.SetCheck(IDC_CH_ONE_AT_A_TIME, kUnchecked);
    d.OnOneAtATime();
    // Channel 0 now holds 100 percent and channel 1 still 0, so the field is empty. Clicking
    // channel 0 next unchecks it and leaves channel 1 alone, which is why "0" and not "100"
    // appears.
    d.ClickChannel(1);
    EXPECT_EQ(d.Control(IDC_CH_DEADBAND).text, "");
    d.ClickChannel(0);
    EXPECT_EQ(d.Control(IDC_CH_DEADBAND).text, "0");

    sim->ClearWrites();
    EXPECT_TRUE(d.OnOK());
    EXPECT_EQ(o.Messages().size(), 4u); // only the four refusals
    EXPECT_TRUE(DeadbandWritten());
}

TEST_F(ChannelDialogEthernet, AFirmwareWithoutDeadbandIsNeverSentOne)
{
    // Has to come before the dialog opens, because the firmware check runs during opening.
    ASSERT_TRUE(sim->SetFirmwareWithoutDeadband(kAnalogInputs));
    const std::string kept = "00FF" + std::string(32, '0');
    Opened o(*module, {"", "", "", kept}, false, "eth", std::to_string(kAnalogInputs));
    CConfigureDialog &d = o.D();
    EXPECT_TRUE(d.FirmwareLacksDeadband());
    EXPECT_FALSE(d.ModuleSilent());
    EXPECT_FALSE(d.DeadbandAvailable(false));
    EXPECT_TRUE(d.Control(IDC_CH_DEADBAND).visible);
    EXPECT_FALSE(d.Control(IDC_CH_DEADBAND).enabled);
    EXPECT_EQ(d.Control(IDC_CH_DEADBAND).text, "Update firmware for this feature...");
    // The check left the record's text alone.
    EXPECT_EQ(Tail(o.record, kDeviceDeadbandConfiguration), kept);

    sim->ClearWrites();
    EXPECT_TRUE(d.OnOK());
    EXPECT_TRUE(o.Messages().empty());
    // Proves that Apply did reach the module; without it, the check for no deadband write would
    // also pass if nothing had been sent.
    EXPECT_FALSE(sim->Writes().empty());
    EXPECT_FALSE(DeadbandWritten());
}

} // namespace
