// "Find Devices!" through ConfigureCommResource: libvarnex-test.so with the
// scripted dialog factory running the real communication resource dialog on
// the offscreen platform, against the serial simulator on COM1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>
#include <platform/registry.h>

#include "../server/api/server_lib.h"
#include "../server/fake/scripted_dialogs.h"
#include "../server/serialitems/serial_fixture.h"
#include "found_tree_reader.h"

namespace {

// Runs a search for modules through the exported ConfigureCommResource, so that the library, its
// Qt dialog and the serial protocol work together against a simulator. Start must bring things up
// in order: the simulator first, then its port in the registry as COM1, then the library and its
// server. A test next calls Plan with a script for the dialog, and after that
// ConfigureCommResource, which returns once the script has ended the dialog. MessageLines then
// gives the messages shown meanwhile, one caption and text per line.
struct DialogLib : ServerLib {
    void (*InstallDialogs)() = nullptr;
    void (*Plan)(int, const char *, const char *, DWORD) = nullptr;
    DWORD (*Messages)(char *, DWORD) = nullptr;

    DialogLib() : ServerLib("libvarnex-test.so")
    {
        Bind(InstallDialogs, "VxTestInstallDialogFactory");
        Bind(Plan, "VxTestDialogPlan");
        Bind(Messages, "VxTestDialogMessages");
        InstallDialogs();
    }
    std::string MessageLines()
    {
        char text[4096];
        Messages(text, sizeof text);
        return text;
    }
};

class FindDevicesExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(UseScratchRegistry("vxfindexportXXXXXX", {"vx2100", "vx3108"}));
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        // Either pointer can still be null if a test stopped before Start had filled it. The
        // server is shut down while the simulator it talks to is still running.
        if (lib)
            lib->TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }
    // The simulator on COM1, the port a new resource proposes.
    DialogLib &Start(const std::vector<std::pair<unsigned, const char *>> &modules)
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig(modules, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM1", sim->Start());
        lib = std::make_unique<DialogLib>();
        EXPECT_EQ(lib->InitializeHSIOServer(nullptr), 0u);
        return *lib;
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    std::unique_ptr<DialogLib> lib;
};

TEST_F(FindDevicesExport, ASearchThroughTheQtDialogEndsWithOKAndHandsOverTheTree)
{
    DialogLib &s = Start({{1, "vx3108"}});
    s.Plan(VXTEST_DIALOG_QT, nullptr, "click 1009", 0);
    // With a null record the name passed in does not count: the proposed "VX Res" comes back in
    // its place.
    char name[256] = "ignored";
    SAFEARRAY *record = nullptr, *tree = nullptr;
    ASSERT_EQ(s.ConfigureCommResource(name, &record, &tree), 0u) << s.MessageLines();
    // The test owns both arrays from here on; the raw pointers below stay usable while these
    // owners are in scope.
    const RecordPtr ownRecord(record), ownTree(tree);
    EXPECT_STREQ(name, "VX Res");
    EXPECT_EQ(s.MessageLines(), "");
    EXPECT_EQ(CRecordReader(record).Text(kSerialPort).value_or(""), "COM1");
    const std::vector<FoundDevice> found = ReadFoundTree(&tree);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "VX-2100");
    EXPECT_EQ(found[1].name, "VX-3108");
    EXPECT_EQ(found[1].items.size(), 9u);
}

TEST_F(FindDevicesExport, ASearchThatFindsNothingLeavesTheDialogOpenAndNoTree)
{
    DialogLib &s = Start({});
    // One fault swallows one request, and an address is asked twice before the search moves on, so
    // silencing address 0 takes two.
    sim->ArmFault(vxsim::Fault::Silent().At(0).On("!B"));
    sim->ArmFault(vxsim::Fault::Silent().At(0).On("!B"));
    // The dialog is still open after the search: the script's end cancels it.
    s.Plan(VXTEST_DIALOG_QT, nullptr, "click 1009", 0);
    char name[256] = "Res 1";
    SAFEARRAY *record = nullptr, *tree = nullptr;
    EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), DWORD(HS_CANCELLED));
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(record, nullptr);
    EXPECT_STREQ(name, "Res 1");
    EXPECT_EQ(s.MessageLines(), "Status|No modules were found.\n");
}

} // namespace
