// The channel dialog's command tests: the real server on the serial
// simulator with VX-5412 "mixed" at 2 and VX-4216 "pulse" at 3, the device
// "filt" (VX-FILT, no module behind it) for items only, and the device
// record and item tree a dialog opens over.
#ifndef VX_TEST_CHANNEL_COMMANDS_FIXTURE_H
#define VX_TEST_CHANNEL_COMMANDS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <common/dnh.h>
#include <common/record_ptr.h>

#include "../server/serialitems/serial_fixture.h"
#include "dialogmodels/channel_command_items.h"
#include "fake_ui_services.h"
#include "mis/startup.h"
#include "misdesc.h"

namespace vxtest {

// Two analog inputs: a list attribute, an action register and a two-byte
// bounded register (byte bounds 0x10 to 0xFF and 1 to 3).
inline constexpr const char *kFilterDesc = R"([module]
kind = io
type_id = 0x01C2
name = VX-FILT
slots = 2
[channel]
type = 0x0082
count = 2
kind = 2
width = 16
[range]
id = 1
blocks = 1
encoding = 4
min = 0.0
max = 10.0
[attribute]
id = 0
name = Input filter
kind = 0
default = 0
[setting]
id = 0
name = Off
[setting]
id = 1
name = On
[command_register]
id = 0
name = Calibrate
kind = 0
[command]
id = 4
name = Zero
[command_register]
id = 1
name = Pair
kind = 2
low = 16
high = 255
[command_register]
id = 2
name = Pair high
kind = 1
low = 1
high = 3
)";

class ChannelCommandsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(UseScratchRegistry("vxcommandsXXXXXX", {"vx2100", "vx4216", "vx5412"}));
        const std::string path = std::string(std::getenv("VARNEX_REGISTRY_DIR")) + "/vxfilt.mis";
        std::ofstream(path, std::ios::binary) << misgen::Encode(misgen::ParseDescription(kFilterDesc, "", "vxfilt"));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", "vxfilt", path);
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    void SetUp() override
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig({{2, "vx5412"}, {3, "vx4216"}}, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5");
        HSHandle port = 0;
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
        for (const auto &[name, spec] : kDevices) {
            Record rec = SerialDeviceRecord(spec);
            ASSERT_EQ(AddDevice(port, name, rec.Get(), nullptr, 1, nullptr), 0u);
        }
    }

    void TearDown() override
    {
        (void)DestroyRecord(record);
        (void)DestroyRecord(tree);
        TerminateHSIOServer();
        sim->Stop();
    }

    // The device's record; withTree: an item tree that holds the device.
    void Prepare(const std::string &device, bool withTree = true)
    {
        for (const auto &[name, spec] : kDevices)
            if (device == name) {
                Record rec = SerialDeviceRecord(spec);
                ASSERT_EQ(SafeArrayCopy(rec.Get(), &record), S_OK);
            }
        if (!withTree)
            return;
        CDNH dnh;
        ASSERT_EQ(dnh.Attach(&tree), 0u);
        ASSERT_EQ(dnh.SetComm(0, device.c_str(), record), 0u);
    }

    // The frames the modules received, in order.
    std::vector<std::string> Received() const { return ReceivedFrames(*sim); }
    std::string LastReceived() const
    {
        const auto all = Received();
        return all.empty() ? "" : all.back();
    }

    static bool TempItemLeft(const char *device)
    {
        HSHandle h = 0;
        return GetHandle("serial", device, vx::ui::kTempCommandItemName, &h) == 0;
    }

    static constexpr std::pair<const char *, DeviceSpec> kDevices[] = {
        {"mixed", {2, 0x01A5}}, {"pulse", {3, 0x0192}}, {"filt", {4, 0x01C2}}};

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    vx::ui::FakeUIServices ui;
    SAFEARRAY *record = nullptr;
    SAFEARRAY *tree = nullptr;
};

} // namespace vxtest

#endif
