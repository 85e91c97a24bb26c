// "Find Devices!" for an Ethernet resource on the dialog's model, against the
// simulated network module on loopback: one list read at address 0, no
// progress window, the network module and its I/O modules in the tree.
#include <gtest/gtest.h>

#include <memory>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "../server/ethernet/ethernet_fixture.h"
#include "dialogmodels/comm_dialog.h"
#include "fake_ui_services.h"
#include "mis/startup.h"
#include "serial_search_fixture.h"

using namespace vx::ui;

namespace {

TEST(FindDevicesEthernet, ReadsAddressZeroOnlyWithoutAProgressWindow)
{
    const std::string dir = ProcessScratchDir("vxethsearch").Folder();
    // Both variables are set before the module information is loaded and the server starts, so
    // that lookups through them lead to the scratch folder.
    setenv("VARNEX_REGISTRY_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    for (const char *f : {"vx2400", "vx3108", "vx5412", "vx4216"})
        SetMisFile(f);
    // Loaded afresh now that SetMisFile has named the four files.
    UnloadModuleInformation();
    LoadModuleInformation();

    auto network = vxethsim::DescFromMisFile(MisPath("vx2400"));
    ASSERT_TRUE(network);
    vxethsim::EthernetModuleSim sim(*network);
    // The I/O modules take positions 1 to 3; address 0 is the network module's own.
    for (auto [pos, file] : {std::pair{1u, "vx3108"}, {2u, "vx5412"}, {3u, "vx4216"}}) {
        auto desc = vxethsim::DescFromMisFile(MisPath(file));
        ASSERT_TRUE(desc);
        ASSERT_TRUE(sim.PlaceModule(pos, *desc));
    }
    ASSERT_TRUE(sim.Start(kEthHost));
    // The port is asked for after Start, and registered before the server is initialised and the
    // dialog searches.
    ASSERT_TRUE(vxethsim::RegisterSirelPort(kEthHost, sim.Port()));
    ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);

    FakeUIServices ui;
    SAFEARRAY *record = nullptr, *tree = nullptr;
    {
        CCommMgrDialog dialog("Plant", &record, &tree, ui);
        dialog.OnInitDialog();
        ASSERT_TRUE(dialog.SetField(IDC_COMM_TYPE, "Ethernet"));
        // The leading space is deliberate: the record read back below must hold the host without
        // it.
        ASSERT_TRUE(dialog.SetField(IDC_COMM_HOST, " " + kEthHost));
        dialog.OnFindDevices();
        // The streamed text is evaluated only when the check fails, so at(0) never meets an empty
        // list.
        EXPECT_TRUE(ui.Messages().empty()) << ui.Messages().at(0).text;
        EXPECT_TRUE(dialog.Confirmed());
        EXPECT_TRUE(ui.ProgressDialogs().empty());
    }
    const std::vector<FoundDevice> found = ReadFoundTree(&tree);
    // Fatal on a mismatch, because the names table and found[1] below rely on four entries.
    ASSERT_EQ(found.size(), 4u);
    const char *names[] = {"VX-2400", "VX-3108", "VX-5412", "VX-4216"};
    for (size_t j = 0; j < found.size(); ++j) {
        SCOPED_TRACE(names[j]);
        EXPECT_EQ(found[j].name, names[j]);
        // The index doubles as the expected address: found[0] is the network module at 0, found[3]
        // the VX-4216 at 3.
        EXPECT_EQ(CRecordReader(found[j].record.get()).Text(kDeviceAddress).value_or(""), std::to_string(j));
        EXPECT_EQ(CRecordReader(found[j].record.get()).Text(kDeviceCommResource).value_or(""), "VX Res") << "a new resource's proposed name";
    }
    EXPECT_EQ(found[1].items.size(), 9u);
    EXPECT_EQ(CRecordReader(record).Text(kEthernetHost).value_or(""), kEthHost);

    char **comms = nullptr;
    ASSERT_EQ(GetCommList(&comms), 0u);
    EXPECT_TRUE(!comms || !*comms) << "the temporary resource is gone";
    // The list ends with a null pointer; its strings are freed one by one, then the array itself.
    for (char **p = comms; p && *p; ++p)
        CoTaskMemFree(*p);
    CoTaskMemFree(comms);
    DestroyRecord(tree);
    DestroyRecord(record);
    // The server goes down while the simulated module is still running.
    TerminateHSIOServer();
    sim.Stop();
}

} // namespace
