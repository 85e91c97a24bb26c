// The channel configuration dialog's Apply against the serial network module
// simulator: the frames it sends, what the module holds afterwards, the
// items' ranges, the offline Apply and a module that stops answering.
#include <gtest/gtest.h>

#include <common/dnh.h>
#include <common/record_tables.h>

#include "../server/serialitems/serial_fixture.h"
#include "channel_fixture.h"
#include "configurators/create_configurator.h"
#include "mis/startup.h"

using namespace vx::ui;
using namespace vxtest;

namespace {

// Puts a simulated serial network with a vx5412 at address 2 behind the port name COM5 and starts
// a server on it. The tests edit output 4, apply, and then judge the result by the frames the
// simulator logged and by what the module or the record holds.
class ChannelDialogSerial : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(UseScratchRegistry("vxchanserXXXXXX", {"vx2100", "vx5412"}));
        // The library started before the registry pointed here.
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    HSHandle port = 0;
    ModulePtr module;

    void SetUp() override
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig({{2, "vx5412"}}, true));
        // Start returns the text under which the simulator can be opened. Storing it as COM5 must
        // come before AddCommResource, which knows the port by that name alone.
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5");
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
        module = FixtureModule("vx5412");
    }

    void TearDown() override
    {
        // The server goes first, while the simulator still serves the other end of its port.
        TerminateHSIOServer();
        sim->Stop();
    }

    // The command letters of the frames the module received ("!D" ...).
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        // The log covers the simulator's whole life and both directions; replies are skipped. The
        // two command characters stand after three leading ones, and substr throws if a frame is
        // shorter than those three.
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                out.push_back(e.text.substr(3, 2));
        return out;
    }

    // The analog output 4 at 2.5 V on watchdog and 5 V at power-up, its
    // watchdog output enabled.
    static void EditOutput4(CConfigureDialog &d)
    {
        // Entry 1 is the analog output type, whose first channel is 4. A failed ASSERT in this
        // helper returns from the helper alone; the calling test goes on.
        d.Select(IDC_CH_TYPE_LIST, 1);
        d.OnTypeListChange();
        ASSERT_EQ(d.SelectedChannels(), std::vector<int>{4});
        d.SetCheck(IDC_CH_WD_ENABLE, kChecked);
        d.OnWatchdogEnable();
        ASSERT_TRUE(d.SetField(IDC_CH_WD_VALUE, "2.5"));
        ASSERT_TRUE(d.SetField(IDC_CH_PU_VALUE, "5"));
    }
};

TEST_F(ChannelDialogSerial, ApplyWritesTheModuleInOrderAndSetsTheItemRanges)
{
    Opened o(*module, {}, false, "serial");
    CConfigureDialog &d = o.D();
    // The device's one item: analog output 4.
    CDNH tree;
    // Attaches to the same tree the dialog was given, so items added after opening are still seen
    // by Apply and its changes can be read back here.
    ASSERT_EQ(tree.Attach(&o.tree), 0u);
    RecordPtr device = DeviceRecord(*module, "serial");
    ASSERT_EQ(tree.SetComm(0, "ao", device.get()), 0u);
    // The address is a hexadecimal bit mask: 0010 has bit 4 set and so names channel 4.
    RecordPtr item = ItemRecord(1, "0010", 3);
    ASSERT_EQ(tree.SetDevice(0, 0, "ao4", item.get()), 0u);
    EditOutput4(d);
    EXPECT_FALSE(d.Control(IDC_CH_DEADBAND).visible); // serial modules take no deadband
    // Opening must not talk to the module, so each frame listed below stems from Apply.
    EXPECT_TRUE(Commands().empty());

    EXPECT_TRUE(d.OnOK());
    EXPECT_TRUE(o.Messages().empty());
    // No "h": the module has no discrete outputs; Persist sends nothing.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!D", "!f", "!T", "!k", "!S", "!j", "!g"}));

    RecordPtr written;
    ASSERT_EQ(tree.GetDeviceRecord(0, 0, written.put()), 0u);
    const CRecordReader r(written.get());
    // The fallback of -1 matches neither limit, so a missing field fails the check instead of
    // passing as 0.
    EXPECT_EQ(r.Real(kItemMaxRange).value_or(-1), 10.0);
    EXPECT_EQ(r.Real(kItemMinRange).value_or(-1), 0.0);
    EXPECT_EQ(r.Text(kItemUnit).value_or(""), "Volts");

    // The module reads back what was written.
    auto configurator = CreateConfigurator("serial");
    // A fresh record that has nothing from the dialog in it, so the values checked below come from
    // the module.
    RecordPtr check = DeviceRecord(*module, "serial");
    SAFEARRAY *c = check.get();
    std::vector<WORD> attributeCounts;
    // Builds one count per point, in point order. Points of the same type repeat the count of
    // their shared channel description.
    for (int p = 0; p < module->GetPointCount(); ++p)
        attributeCounts.push_back(WORD(module->FindChannel(module->GetPointType(p))->Attributes().size()));
    ASSERT_EQ(configurator->ReadConfiguration(module->GetPointCount(), attributeCounts, &c), 0u);
    ASSERT_EQ(configurator->ReadWatchdog(module->GetPointCount(), attributeCounts, &c), 0u);
    ASSERT_EQ(configurator->ReadPowerupValues(&c), 0u);
    const auto tail = Commands();
    // The log still starts with Apply's writes, so just the last three commands are compared with
    // the three reads.
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()), (std::vector<std::string>{"!E", "!U", "!m"}));
    CVXAttrib attrib;
    ASSERT_TRUE(attrib.ParseText(Tail(c, kDeviceConfigurationTable)));
    // This is the range's id, not its place in the list: id 1 is the first entry, 0 to 10 volts.
    EXPECT_EQ(attrib.GetRange(4), 1);
    CVXWatchdog watchdog;
    ASSERT_TRUE(watchdog.ParseText(Tail(c, kDeviceWatchdogSettings)));
    EXPECT_EQ(watchdog.GetValue(4), 16383u);
    EXPECT_TRUE(watchdog.IsChannelEnabled(4));
    CVXPUValues powerup;
    ASSERT_TRUE(powerup.ParseElement(module.get(), Tail(c, kDevicePowerupSettings)));
    WORD raw = 0;
    ASSERT_TRUE(powerup.GetValue(4, raw));
    // Half of 65535 is 32767.5, cut to 32767 for the 5 V typed.
    EXPECT_EQ(raw, 32767);
}

TEST_F(ChannelDialogSerial, OfflineApplySendsNothing)
{
    // The third argument makes the dialog work offline. The simulator is running all the same, so
    // an empty command list shows that Apply did not even try.
    Opened o(*module, {}, true, "serial");
    EditOutput4(o.D());
    EXPECT_TRUE(o.D().OnOK());
    ASSERT_EQ(o.Messages().size(), 1u);
    EXPECT_EQ(o.Messages()[0].caption, "Device not found");
    EXPECT_EQ(o.Messages()[0].text,
              "The Varnex device could not be found. \nThe current settings were saved to the file.");
    EXPECT_TRUE(Commands().empty());
    CVXWatchdog watchdog;
    ASSERT_TRUE(watchdog.ParseText(Tail(o.record, kDeviceWatchdogSettings)));
    EXPECT_EQ(watchdog.GetValue(4), 16383u);
    EXPECT_NE(Tail(o.record, kDeviceConfigurationTable), "");
    EXPECT_EQ(Tail(o.record, kDevicePowerupSettings), o.D().PowerupValues().BuildElement());
    // The record gets a deadband text too, although the dialog shows no deadband field for a
    // serial module.
    EXPECT_EQ(Tail(o.record, kDeviceDeadbandConfiguration), "00C000000000");
}

TEST_F(ChannelDialogSerial, AModuleThatStopsAnsweringKeepsTheDialogOpen)
{
    Opened o(*module, {}, false, "serial");
    EditOutput4(o.D());
    // Silent to every try of the frame after "!D".
    for (int i = 0; i < 4; ++i)
        sim->ArmFault(vxsim::Fault::Silent().At(2).On("!f"));
    EXPECT_FALSE(o.D().OnOK());
    // Drops faults that no try used up, so that none is left for the teardown.
    sim->ClearFaults();
    EXPECT_FALSE(o.D().Closing());
    ASSERT_EQ(o.Messages().size(), 1u);
    EXPECT_EQ(o.Messages()[0], (RecordedMessage{"Device not responding.", "Error", MessageIcon::Information}));
    const auto commands = Commands();
    ASSERT_FALSE(commands.empty());
    // The first write was answered and stays in the module; a failure later in Apply does not undo
    // it.
    EXPECT_EQ(commands.front(), "!D");
    // The number of repeats is left open. What counts is that no command after "!f" is sent once
    // the module is silent.
    for (const std::string &c : commands)
        EXPECT_TRUE(c == "!D" || c == "!f") << c; // nothing after the silence
}

} // namespace
