// The real server library on a simulated serial network: module information
// from the fixtures, the simulator's terminal as COM5, and records built the
// way hosts build them.
#ifndef VX_TEST_SERIAL_FIXTURE_H
#define VX_TEST_SERIAL_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/registry.h>

#include "../../support/scratch_dir.h"
#include "../api/server_lib.h"
#include "sersim.h"

inline void SetRegistryText(const char *key, const char *name, const std::string &value)
{
    HKEY h = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disposition), 0);
    ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             DWORD(value.size() + 1)),
              0);
    RegCloseKey(h);
}

// A fresh registry in a scratch folder, also the data home, with the test
// data's module information files misFiles listed under "MIS Files". The
// folder is named after the last part of pattern (mkdtemp's form, its X's
// left out) and is removed when the process exits. False when no folder
// could be made.
inline bool UseScratchRegistry(std::string_view pattern, std::initializer_list<const char *> misFiles)
{
    std::string prefix = std::filesystem::path(pattern).filename().string();
    prefix.erase(prefix.find_last_not_of('X') + 1);
    std::string dir;
    try {
        dir = ProcessScratchDir(prefix).Folder();
    } catch (const std::exception &) {
        return false;
    }
    setenv("VARNEX_REGISTRY_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    for (const char *f : misFiles)
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", f,
                        std::string(VX_TEST_DATA_DIR) + "/mis/" + f + ".mis");
    return true;
}

// A network module at address 0 and I/O modules at the given addresses, each
// described by a module information file of the test data.
inline vxsim::SimConfig SimNetworkConfig(const std::vector<std::pair<unsigned, const char *>> &modules,
                                         bool cleared, unsigned baud = 0)
{
    vxsim::SimConfig config;
    config.network = {0, std::string(VX_TEST_DATA_DIR) + "/mis/vx2100.mis"};
    for (auto [address, file] : modules)
        config.modules.push_back({address, std::string(VX_TEST_DATA_DIR) + "/mis/" + file + ".mis"});
    config.startCleared = cleared;
    config.baud = baud;
    return config;
}

inline Record SerialCommRecord(const std::string &port, long timeoutMs = 100)
{
    Record r;
    r.I2(1).I4(timeoutMs).Text("RS232/485").I4(0).I4(8).I4(0).I4(0).Text(port).Text("9600");
    return r;
}

struct DeviceSpec {
    int address;
    long typeId;
    short retries = 1;
    short watchdogMode = 0;
    long watchdogDelayMs = 5000;
};

inline Record SerialDeviceRecord(const DeviceSpec &d)
{
    Record r;
    r.I2(1).Bool(true).R8(100.0).I4(100).I2(d.retries).Text(std::to_string(d.address)).Text("VX").Text("port");
    r.Text("").Text("").Text("").Text("").I4(d.typeId).I4(d.watchdogDelayMs).I2(d.watchdogMode).I2(1).I4(0).Text("");
    return r;
}

inline Record SerialItemRecord(WORD itemType, VARTYPE vt, BYTE access, long count, const std::string &address)
{
    Record r;
    r.I2(1).UI1(access).Bool(false).I2(short(vt)).I2(short(vt)).R8(100.0).I4(count).Text(address).Text("dev");
    r.Text("").R8(10.0).R8(-10.0).I4(32).I2(short(itemType));
    return r;
}

// The frames the simulated modules received, in order.
inline std::vector<std::string> ReceivedFrames(const vxsim::CSerialSimulator &sim)
{
    std::vector<std::string> out;
    for (const auto &e : sim.Log().Entries())
        if (e.direction == vxsim::FrameDirection::Received)
            out.push_back(e.text);
    return out;
}

class SerialServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(UseScratchRegistry("vxserialXXXXXX", {"vx2100", "vx3108", "vx4216", "vx1104", "vx5412"}));
        RealServer(); // loads the module information listed above
    }

    ServerLib &s = RealServer();
    std::unique_ptr<vxsim::CSerialSimulator> sim;
    HSHandle port = 0;

    // Starts the simulator with modules at the given addresses and the
    // server with one resource on it.
    void Start(std::vector<std::pair<unsigned, const char *>> modules, bool cleared = true)
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig(modules, cleared));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5");
        ASSERT_EQ(s.AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
    }

    void TearDown() override
    {
        s.TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }

    HSHandle Device(const std::string &name, const DeviceSpec &spec)
    {
        Record rec = SerialDeviceRecord(spec);
        HSHandle h = 0;
        EXPECT_EQ(s.AddDevice(port, name.c_str(), rec.Get(), &h, 1, nullptr), 0u);
        return h;
    }

    HSHandle Item(HSHandle device, const std::string &name, WORD itemType, VARTYPE vt, BYTE access, long count,
                  const std::string &address)
    {
        Record rec = SerialItemRecord(itemType, vt, access, count, address);
        HSHandle h = 0;
        EXPECT_EQ(s.AddIOPoint(device, name.c_str(), rec.Get(), &h, 1, nullptr), 0u);
        return h;
    }

    // Every frame both ways, for failure messages.
    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> out;
        for (const auto &e : sim->Log().Entries())
            out.push_back((e.direction == vxsim::FrameDirection::Received ? "> " : "< ") + e.text);
        return out;
    }

    // The frames the module received, in order.
    std::vector<std::string> Received() const { return ReceivedFrames(*sim); }
};

#endif
