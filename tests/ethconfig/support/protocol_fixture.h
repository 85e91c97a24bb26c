// The engine against simulated modules in the process's own network, with
// the protocol's waits shortened.
#ifndef VX_TESTS_ETHCONFIG_PROTOCOL_FIXTURE_H
#define VX_TESTS_ETHCONFIG_PROTOCOL_FIXTURE_H

#include "own_network.h"
#include "scripted_ui.h"

#include <config_sim.h>
#include <record_text.h>
#include <ethconfig/config_engine.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vxecfgtest {

inline uint32_t Ip(const char *text)
{
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// A configured, unlocked module at 127.0.0.1N with MAC 00:1A:2B:00:00:0N.
inline vxecfgsim::SimModule SimulatedModule(int n)
{
    vxecfgsim::SimModule m;
    CEthernetCfg &s = m.state;
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x00, 0x00, uint8_t(n)};
    std::memcpy(s.mac, mac, 6);
    s.serial = 0x41000120u + unsigned(n);
    s.firmwareVersion = 0x0102;
    s.configured = TRUE;
    const std::string comment = "Module " + std::to_string(n);
    std::memcpy(s.comment, comment.data(), comment.size());
    s.ipAddress = Ip(("127.0.0.1" + std::to_string(n)).c_str());
    s.subnetMask = Ip("255.0.0.0");
    s.gateway = Ip("127.0.0.1");
    s.dnsServer = Ip("127.0.0.2");
    s.historyServer = Ip("127.0.0.3");
    s.timeServer = Ip("127.0.0.4");
    return m;
}

// Every field of a record, readably (records have padding bytes).
inline std::string Fields(const CEthernetCfg &record) { return vxecfgsim::RecordLine(record); }

// The record a caller holds for a module: its MAC and, where it matters, its address.
inline CEthernetCfg RecordOf(const vxecfgsim::SimModule &module) { return module.state; }

class ProtocolTest : public ::testing::Test {
protected:
    static constexpr double kScale = 0.1;

    void SetUp() override { VXECFG_REQUIRE_OWN_NETWORK(); }

    void Serve(std::vector<vxecfgsim::SimModule> modules)
    {
        sim = std::make_unique<vxecfgsim::CConfigSimulator>(std::move(modules));
        sim->Start();
        ASSERT_TRUE(engine.Open());
    }

    std::vector<uint8_t> ReceivedCommands() const
    {
        std::vector<uint8_t> commands;
        for (const auto &d : sim->Received())
            commands.push_back(d.Command());
        return commands;
    }

    vxecfg::CConfigClock clock{kScale};
    CScriptedUi ui{clock};
    vxecfg::CConfigEngine engine{ui, clock};
    std::unique_ptr<vxecfgsim::CConfigSimulator> sim;
};

inline const std::string kNetworkError =
    "Varnex Ethernet: A network error occurred.  Please check your network and retry the operation.";
inline const std::string kNoResponse = "Varnex Ethernet: There was no response from the module.";

} // namespace vxecfgtest

#endif
