// The dialogs' models against simulated modules in the process's own
// network: a host-name seam with a table of names, and a runner that plays a
// script on each dialog instead of showing it.
#ifndef VX_TESTS_ETHCONFIG_DIALOG_FIXTURE_H
#define VX_TESTS_ETHCONFIG_DIALOG_FIXTURE_H

#include "protocol_fixture.h"

#include <ethconfig/dialog_context.h>
#include <ethconfig/network_devices.h>
#include <ethconfig/suggest_settings.h>
#include <ethconfig/vx2400_properties.h>

#include <functional>
#include <map>
#include <set>

namespace vxecfgtest {

class CFakeResolver : public vxecfg::IHostResolver {
public:
    std::map<std::string, uint32_t> names;
    std::set<uint32_t> known;             // addresses a reverse look-up finds
    std::optional<std::string> hostName = "workstation";
    int hostNameError = 0;
    std::optional<uint32_t> localAddress;
    std::vector<uint32_t> reverseLookups; // in the order asked

    std::optional<uint32_t> Resolve(std::string_view name) override
    {
        const auto it = names.find(std::string(name));
        return it == names.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    }
    Reverse ReverseLookup(uint32_t address) override
    {
        reverseLookups.push_back(address);
        return known.count(address) ? Reverse::kFound : Reverse::kNoSuchName;
    }
    std::optional<std::string> HostName(int &error) override
    {
        if (!hostName)
            error = hostNameError;
        return hostName;
    }
    std::optional<uint32_t> LocalAddress() override { return localAddress; }
};

// Each dialog opens (OnInit), then its script runs and says whether it
// ended with OK; without a script it ends with Cancel.
class CScriptedRunner : public vxecfg::IDialogRunner {
public:
    std::function<bool(vxecfg::CNetworkDevicesDialog &)> devices;
    std::function<bool(vxecfg::CVX2400Properties &)> properties;
    std::function<bool(vxecfg::CSuggestSettingsDialog &)> suggest;
    int devicesRuns = 0;
    int propertiesRuns = 0;
    int suggestRuns = 0;

    bool RunDevices(vxecfg::CNetworkDevicesDialog &d) override
    {
        ++devicesRuns;
        return d.OnInit(false) && devices && devices(d);
    }
    bool RunProperties(vxecfg::CVX2400Properties &p) override
    {
        ++propertiesRuns;
        return p.OnInit() && properties && properties(p);
    }
    bool RunSuggest(vxecfg::CSuggestSettingsDialog &s) override
    {
        ++suggestRuns;
        return s.OnInit() && suggest && suggest(s);
    }
};

// The dialogs without modules or network, for what they show and ask.
struct CHeadlessDialogs {
    vxecfg::CConfigClock clock;
    CScriptedUi ui{clock};
    vxecfg::CConfigEngine engine{ui, clock};
    CFakeResolver resolver;
    CScriptedRunner runner;
    vxecfg::CDialogContext context{ui, engine, resolver, runner, clock};
};

class DialogTest : public ProtocolTest {
protected:
    // After every operation: no progress window left open, no wait cursor.
    void ExpectSettled()
    {
        EXPECT_EQ(ui.openProgressWindows, 0);
        EXPECT_EQ(ui.cursorDepth, 0);
    }

    CFakeResolver resolver;
    CScriptedRunner runner;
    vxecfg::CDialogContext context{ui, engine, resolver, runner, clock};
};

} // namespace vxecfgtest

#endif
