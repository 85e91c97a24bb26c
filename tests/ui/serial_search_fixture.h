// The server's own objects on the serial simulator, for searches: a network
// module at 0 and I/O modules of the test data, the resource "serial" on the
// simulator's terminal.
#ifndef VX_TEST_SERIAL_SEARCH_FIXTURE_H
#define VX_TEST_SERIAL_SEARCH_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <hsqapi.h>

#include "../server/serialitems/serial_fixture.h"
#include "found_tree_reader.h"
#include "mis/startup.h"

class SerialSearch : public ::testing::Test {
protected:
    // misFiles: the module information the server knows at start.
    static void UseModuleInformation(std::initializer_list<const char *> misFiles)
    {
        ASSERT_TRUE(UseScratchRegistry("vxsearchXXXXXX", misFiles));
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    HSHandle port = 0;

    // The simulator with these I/O modules, the server with "serial" on it.
    void Start(const std::vector<std::pair<unsigned, const char *>> &modules, long timeoutMs = 100)
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig(modules, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5", timeoutMs);
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
    }

    void TearDown() override
    {
        TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }

    std::vector<std::string> Received() const
    {
        std::vector<std::string> out;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                out.push_back(e.text);
        return out;
    }

    // Names of every comm resource and of the devices on "serial".
    static std::vector<std::string> ServerNames()
    {
        std::vector<std::string> out;
        auto take = [&out](char **names) {
            for (char **p = names; p && *p; ++p) {
                out.emplace_back(*p);
                CoTaskMemFree(*p);
            }
            CoTaskMemFree(names);
        };
        char **comms = nullptr;
        if (GetCommList(&comms) == 0)
            take(comms);
        char **devices = nullptr, **addresses = nullptr;
        if (GetDeviceList("serial", &devices, &addresses) == 0) {
            take(devices);
            take(addresses);
        }
        return out;
    }
    static void ExpectNoTemporaryObjects()
    {
        for (const std::string &name : ServerNames())
            EXPECT_EQ(name.find("***"), std::string::npos) << name;
    }
};

#endif
