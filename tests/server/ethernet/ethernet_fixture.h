// The real server library on a simulated Ethernet network module: module
// information from the fixtures, the simulator on loopback registered as the
// module's host, and records built the way hosts build them.
#ifndef VX_TEST_ETHERNET_FIXTURE_H
#define VX_TEST_ETHERNET_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <platform/registry.h>

#include "../../support/scratch_dir.h"
#include "../api/server_lib.h"
#include "ethernet_sim.h"
#include "mis_desc.h"

// The simulator listens on this text, its port is registered under it, and the comm record names
// it as host. All three have to agree, or the server does not find the simulator.
inline const std::string kEthHost = "127.0.0.1";

inline std::string MisPath(const std::string &file) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + file + ".mis"; }

// Stores the path under a value named after the module file. The ASSERT macros return from this
// helper only, so a caller goes on to its next statement after a failure here.
inline void SetMisFile(const std::string &file)
{
    HKEY h = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, &disposition),
              0);
    const std::string value = MisPath(file);
    // REG_SZ data is counted with its terminator, hence size() + 1.
    ASSERT_EQ(RegSetValueExA(h, file.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             DWORD(value.size() + 1)),
              0);
    RegCloseKey(h);
}

// The Record calls append fields in sequence, so their order is the layout. The last field also
// bounds the wait of a first read for data, which is why tests that withhold data pass 300. The
// type is a parameter so that a test can spell it differently.
inline Record EthernetCommRecord(const std::string &host, long timeoutMs = 1000, long readIntervalMs = 1000,
                                 const std::string &type = "Ethernet")
{
    Record r;
    r.I2(1).I4(timeoutMs).Text(type).Text(host).I4(readIntervalMs);
    return r;
}

// address is the module's position as decimal text, such as "1". The text "eth" is fixed even for
// a device added under another resource name; the parent is given by the handle passed to
// AddDevice.
inline Record EthernetDeviceRecord(const std::string &address, const std::string &model, long typeId)
{
    Record r;
    r.I2(1).Bool(true).R8(100.0).I4(100).I2(1).Text(address).Text(model).Text("eth");
    r.Text("").Text("").Text("").Text("").I4(typeId).I4(5000).I2(0).I2(1).I4(0).Text("");
    return r;
}

// vt fills two fields in a row, so items built here never differ in them. For channel items the
// address is a hexadecimal channel mask and count is the number of channels in it; named items
// carry a name with a prefix character instead.
inline Record EthernetItemRecord(WORD itemType, VARTYPE vt, BYTE access, long count, const std::string &address)
{
    Record r;
    r.I2(1).UI1(access).Bool(false).I2(short(vt)).I2(short(vt)).R8(100.0).I4(count).Text(address).Text("dev");
    r.Text("").R8(10.0).R8(-10.0).I4(32).I2(short(itemType));
    return r;
}

// Positions of the I/O modules on the simulated network module.
inline constexpr unsigned kAnalogPos = 1;   // VX-3108, error texts 0x10 and 0x11
inline constexpr unsigned kDiscretePos = 2; // VX-1104, no error texts
inline constexpr unsigned kOutputPos = 3;   // VX-4216

// The server library is shared by the whole process, while simulator, resource and devices are
// made anew for each test. A test calls Start, or StartSim when it adds the resource itself, then
// creates handles with Device and Item and checks the other side through sim.
class EthernetServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char *dir = ProcessScratchDir("vxeth").Folder().c_str();
        // The environment is set before SetMisFile writes the registry, and both come before
        // RealServer() loads the module information. Another order would use a different registry
        // folder or load before the entries exist.
        setenv("VARNEX_REGISTRY_DIR", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
        for (const char *f : {"vx2400", "vx3108", "vx1104", "vx4216"})
            SetMisFile(f);
        RealServer(); // loads the module information listed above
    }

    ServerLib &s = RealServer();
    std::unique_ptr<vxethsim::EthernetModuleSim> sim;
    HSHandle comm = 0;
    HSHandle analog = 0, discrete = 0, output = 0;

    void StartSim()
    {
        auto network = vxethsim::DescFromMisFile(MisPath("vx2400"));
        ASSERT_TRUE(network);
        sim = std::make_unique<vxethsim::EthernetModuleSim>(*network);
        // Only the first element spells out std::pair; the list takes its element type from it and
        // the bare braces convert to that.
        for (auto [pos, file] : {std::pair{kAnalogPos, "vx3108"}, {kDiscretePos, "vx1104"}, {kOutputPos, "vx4216"}}) {
            auto desc = vxethsim::DescFromMisFile(MisPath(file));
            ASSERT_TRUE(desc);
            ASSERT_TRUE(sim->PlaceModule(pos, *desc));
        }
        // The modules are placed before the start, and the port is registered after it, because
        // Port() is asked of the running simulator.
        ASSERT_TRUE(sim->Start(kEthHost));
        ASSERT_TRUE(vxethsim::RegisterSirelPort(kEthHost, sim->Port()));
    }

    // The simulator, the server with one Ethernet resource and a device per
    // I/O module.
    void Start(long readIntervalMs = 1000)
    {
        StartSim();
        ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
        // The time-out stays at 1000 ms; only the read interval varies between tests.
        Record rec = EthernetCommRecord(kEthHost, 1000, readIntervalMs);
        ASSERT_EQ(s.AddCommResource("eth", rec.Get(), &comm, 1, nullptr), 0u);
        analog = Device("ai", std::to_string(kAnalogPos), "VX-3108", 0x181);
        discrete = Device("di", std::to_string(kDiscretePos), "VX-1104", 0x155);
        output = Device("do", std::to_string(kOutputPos), "VX-4216", 0x192);
    }

    // The server is terminated while the simulator is still running, so its connections end before
    // their peer goes. sim is null when a test never got as far as creating it.
    void TearDown() override
    {
        s.TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // add the test goes on with whatever AddDevice left in h, which starts as 0.
    HSHandle Device(const std::string &name, const std::string &address, const std::string &model, long typeId)
    {
        Record rec = EthernetDeviceRecord(address, model, typeId);
        HSHandle h = 0;
        EXPECT_EQ(s.AddDevice(comm, name.c_str(), rec.Get(), &h, 1, nullptr), 0u);
        return h;
    }

    // Hands back the server's status so that tests of refused definitions can compare it; Item is
    // the form for definitions that must be accepted.
    DWORD AddItem(HSHandle device, const std::string &name, WORD itemType, VARTYPE vt, long count,
                  const std::string &address, HSHandle *h, BYTE access = 2)
    {
        Record rec = EthernetItemRecord(itemType, vt, access, count, address);
        return s.AddIOPoint(device, name.c_str(), rec.Get(), h, 1, nullptr);
    }

    HSHandle Item(HSHandle device, const std::string &name, WORD itemType, VARTYPE vt, long count,
                  const std::string &address, BYTE access = 2)
    {
        HSHandle h = 0;
        EXPECT_EQ(AddItem(device, name, itemType, vt, count, address, &h, access), 0u);
        return h;
    }

    // Repeats f until it answers want or a second has gone; its last answer.
    static DWORD Eventually(DWORD want, const std::function<DWORD()> &f,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(1500))
    {
        // f runs at least once, whatever the limit, and once more after the last sleep, so the
        // call can overrun the limit by one 20 ms pause and one f. The default limit is 1500 ms.
        // Callers with a richer condition have f answer 0 for met and 1 for not met.
        const auto end = std::chrono::steady_clock::now() + limit;
        DWORD got = f();
        while (got != want && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            got = f();
        }
        return got;
    }

    // Points count from 0, as the bits of a channel mask do. Needs a simulator, so StartSim must
    // have run.
    std::string Point(unsigned pos, unsigned point) const { return sim->PointName(pos, point); }
};

#endif
