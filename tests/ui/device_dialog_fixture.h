// What the device dialog's tests share: the module information of the test
// data in a scratch registry, records, and the server on a simulated serial
// network module in the test's own process.
#ifndef VX_TEST_DEVICE_DIALOG_FIXTURE_H
#define VX_TEST_DEVICE_DIALOG_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <hsqapi.h>

#include <common/record_access.h>
#include <common/record_ptr.h>

#include "../server/serialitems/serial_fixture.h"
#include "mis/startup.h"

namespace devtest {

// The modules the dialogs choose from.
inline void LoadTestModules()
{
    ASSERT_TRUE(UseScratchRegistry("vxdevdlgXXXXXX", {"vx1104", "vx2100", "vx3108", "vx5412", "vxqb30", "vx2007"}));
    // The channel information of the dual-point slots.
    for (const char *type : {"0103", "0104", "0107"})
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\CIS Files", type,
                        std::string(VX_TEST_DATA_DIR) + "/mis/" + type + ".cis");
    UnloadModuleInformation();
    LoadModuleInformation();
}

// A record the code under test may replace and destroy: a copy of r.
inline RecordPtr Owned(Record &r)
{
    SAFEARRAY *copy = nullptr;
    EXPECT_EQ(SafeArrayCopy(r.Get(), &copy), S_OK);
    return RecordPtr(copy);
}

inline Record EthernetCommRecord()
{
    Record r;
    r.I2(1).I4(1000).Text("Ethernet").Text("127.0.0.1").I4(300);
    return r;
}

// A stored device: Startup Config 0 (factory), power-up delay 5000.
inline Record StoredDevice(const std::string &address, long typeId, const std::string &type,
                           const std::string &channelTypes = "", short watchdogMode = 0, long watchdogDelay = 5000)
{
    Record r;
    r.I2(1).Bool(false).R8(100.0).I4(100).I2(1).Text(address).Text(type).Text("serial");
    r.Text("").Text(channelTypes).Text("").Text("").I4(typeId).I4(watchdogDelay).I2(watchdogMode).I2(0).I4(5000)
        .Text("");
    return r;
}

inline long IntegerFromEnd(SAFEARRAY *record, long k) { return CRecordReader(record).IntegerFromEnd(k).value_or(-1); }
inline std::string TextFromEnd(SAFEARRAY *record, long k)
{
    return CRecordReader(record).TextFromEnd(k).value_or("<none>");
}

// The server with the resource "serial" on a simulated network module at 0.
class SerialNetwork {
public:
    explicit SerialNetwork(const std::vector<std::pair<unsigned, const char *>> &modules = {})
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig(modules, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        EXPECT_EQ(InitializeHSIOServer(nullptr), 0u);
        EXPECT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
    }
    ~SerialNetwork()
    {
        TerminateHSIOServer();
        sim->Stop();
    }
    SerialNetwork(const SerialNetwork &) = delete;
    SerialNetwork &operator=(const SerialNetwork &) = delete;

    // The frames the simulator received, without their carriage returns.
    std::vector<std::string> Received() const
    {
        std::vector<std::string> out;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                out.push_back(e.text.substr(0, e.text.find('\r')));
        return out;
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    Record comm = SerialCommRecord("COM5");
    HSHandle port = 0;
};

} // namespace devtest

#endif
