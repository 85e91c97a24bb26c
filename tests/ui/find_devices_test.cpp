// "Find Devices!" on the communication resource dialog's model with the
// UI-services fake, against the serial simulator: the time-out check, the
// addresses searched and the progress shown, the found tree handed to the
// caller, and what every failure leaves behind.
#include <algorithm>

#include <common/record_tables.h>

#include "dialogmodels/comm_dialog.h"
#include "records/record_builders.h"
#include "fake_ui_services.h"
#include "serial_search_fixture.h"

using namespace vx::ui;

namespace {

// Drives the search of the communication resource dialog without a window: the dialog model runs
// on a fake that records messages, progress and cursor changes, while the simulator logs the
// frames that reach it. A test starts the simulator, opens a dialog on the fixture's record and
// tree variables, calls OnFindDevices and then compares what was shown, what was sent and what the
// two variables hold. Start leaves a resource named "serial" open in the server, whereas
// StartAlone leaves the port free for the search to open itself.
class FindDevices : public SerialSearch {
protected:
    static void SetUpTestSuite() { UseModuleInformation({"vx2100", "vx3108", "vx4216", "vx5412"}); }

    FakeUIServices ui;
    SAFEARRAY *record = nullptr; // the caller's record variable
    SAFEARRAY *tree = nullptr;   // and found-tree variable
    std::unique_ptr<CCommMgrDialog> dialog;

    // A new serial resource on the simulator's port.
    void Open(const char *baud = "115200", const char *timeOut = "100")
    {
        // A null record makes this a new resource. The dialog gets the addresses of the two
        // variables, so its results appear in the fixture's members.
        dialog = std::make_unique<CCommMgrDialog>("VX Res", &record, &tree, ui);
        dialog->OnInitDialog();
        // A failed ASSERT leaves Open but not the test that called it, so later checks in the test
        // still run.
        ASSERT_TRUE(dialog->SetField(IDC_COMM_PORT, "COM5"));
        ASSERT_TRUE(dialog->SetField(IDC_COMM_BAUD, baud));
        ASSERT_TRUE(dialog->SetField(IDC_COMM_TIMEOUT, timeOut));
    }
    // The simulator without a resource on it: a new resource's search adds its own.
    void StartAlone(const std::vector<std::pair<unsigned, const char *>> &modules)
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig(modules, true));
        // The port has to be in the registry before the server starts and before a search opens
        // COM5.
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
    }
    void TearDown() override
    {
        // The dialog goes first because it was given the addresses of the two variables. Both
        // arrays belong to the fixture, including a tree the dialog handed over.
        dialog.reset();
        DestroyRecord(tree);
        DestroyRecord(record);
        SerialSearch::TearDown();
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const RecordedMessage &m : ui.Messages())
            out.push_back(m.caption + "|" + m.text);
        return out;
    }
    // After a search that found nothing or failed: the dialog stays open with
    // no tree anywhere, and nothing temporary is left in the server.
    void ExpectNothingHandedOut()
    {
        EXPECT_FALSE(dialog->Confirmed());
        EXPECT_EQ(tree, nullptr);
        EXPECT_EQ(dialog->FoundArray(), nullptr);
        ExpectNoTemporaryObjects();
        EXPECT_EQ(ui.WaitCursorDepth(), 0);
        EXPECT_TRUE(ui.OwnerEnabled());
        for (const RecordedProgressDialog &p : ui.ProgressDialogs())
            EXPECT_FALSE(p.open);
    }
};

TEST_F(FindDevices, ATimeOutTooShortForTheBaudRateIsRefusedBeforeAnythingIsSent)
{
    StartAlone({});
    // At 9600 baud the minimum is 60 milliseconds, so 50 is refused. The defaults of Open pass, as
    // 100 is well above the 10 needed at 115200.
    Open("9600", "50");
    dialog->OnFindDevices();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Warning|Timeout should be set to at least 60 milliseconds at\n"
                                                   "this baud rate for Find Devices to work correctly."});
    EXPECT_EQ(ui.Messages().at(0).icon, MessageIcon::Exclamation);
    EXPECT_EQ(dialog->TakeFocusRequest(), IDC_COMM_TIMEOUT);
    // An empty log and no progress dialog show that the check comes before the search opens
    // either.
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(ui.ProgressDialogs().empty());
    EXPECT_EQ(dialog->MinimumSearchTimeOut("300"), 2000);
    EXPECT_EQ(dialog->MinimumSearchTimeOut("115200"), 10);
}

TEST_F(FindDevices, WithNothingAnsweringEveryAddressUpTo240IsAskedAndNoTreeIsLeft)
{
    StartAlone({});
    // The network module at 0 says nothing either.
    sim->ArmFault(vxsim::Fault::Silent().At(0).On("!B"));
    sim->ArmFault(vxsim::Fault::Silent().At(0).On("!B"));
    Open();
    dialog->OnFindDevices();

    std::vector<std::string> expected, statuses;
    // The search goes in tens, so there are 25 addresses. Each one is asked twice when silent,
    // which makes 50 frames but 25 status lines.
    for (int a = 0; a <= 240; a += 10) {
        const std::string frame = vxsim::BuildFrame(unsigned(a), "!B");
        expected.insert(expected.end(), {frame, frame});
        statuses.push_back("Searching address " + std::to_string(a) + " ...");
    }
    EXPECT_EQ(Received(), expected);
    // The address is two hexadecimal digits, so 10 is sent as 0A and 240 as F0. The last two
    // digits are the low byte of the sum of the characters after the ">": 30 + 30 + 21 + 42 = C3
    // in hexadecimal for "00!B".
    EXPECT_EQ(expected.front(), ">00!BC3\r");
    EXPECT_EQ(expected[2], ">0A!BD4\r");
    EXPECT_EQ(expected.back(), ">F0!BD9\r");
    ASSERT_EQ(ui.ProgressDialogs().size(), 1u);
    const RecordedProgressDialog progress = ui.ProgressDialogs()[0];
    EXPECT_EQ(progress.caption, "Finding devices...");
    EXPECT_EQ(progress.statusLines, statuses);
    EXPECT_EQ(progress.percentLines.front(), "3% Complete");
    EXPECT_EQ(progress.percentLines.back(), "93% Complete");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Status|No modules were found."});
    EXPECT_EQ(ui.Messages().at(0).icon, MessageIcon::Information);
    EXPECT_EQ(record, nullptr) << "the caller's record stays as it was";
    ExpectNothingHandedOut();
}

TEST_F(FindDevices, TheModulesFoundGoToTheCallerAndTheDialogEndsWithOK)
{
    StartAlone({{1, "vx3108"}});
    Open();
    // While the search runs, the dialog's window is disabled and its button
    // starts no second search.
    std::vector<bool> ownerEnabled;
    size_t searchesSeen = 0;
    std::vector<std::string> namesDuring;
    // The callback runs in the middle of the search, which makes it the place to press the button
    // again and to look at the server while the temporary resource exists.
    ui.OnProgressStatus([&](const std::string &) {
        ownerEnabled.push_back(ui.OwnerEnabled());
        dialog->OnFindDevices();
        // Counted after the nested call: a second search would have opened a second progress
        // dialog and made this 2.
        searchesSeen = ui.ProgressDialogs().size();
        if (namesDuring.empty())
            namesDuring = ServerNames();
    });
    dialog->OnFindDevices();

    const std::vector<std::string> frames = Received();
    // Must stop the test when it fails, since the next check takes the iterator five places past
    // the start.
    ASSERT_GE(frames.size(), 5u);
    // The order is fixed for the start of the search: the module list at 0, three reads of the
    // network module's settings, then the configuration of the module at 1. Later frames are left
    // open.
    EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 5),
              (std::vector<std::string>{">00!BC3\r", ">00!UD6\r", ">00!mEE\r", ">00!YDA\r",
                                        ">01!E00FF000310003100031000310003100031000310003153\r"}));
    EXPECT_EQ(ui.ProgressDialogs().at(0).statusLines.at(0), "Found network Module at address 0");
    EXPECT_EQ(searchesSeen, 1u);
    EXPECT_TRUE(std::none_of(ownerEnabled.begin(), ownerEnabled.end(), [](bool b) { return b; }));
    // A new resource is unknown to the server, so the search has to add one under this temporary
    // name. It must be gone again at the end.
    EXPECT_NE(std::find(namesDuring.begin(), namesDuring.end(), "***temp comm***#"), namesDuring.end());

    EXPECT_TRUE(dialog->Confirmed());
    EXPECT_TRUE(dialog->HostAccepted());
    EXPECT_TRUE(Messages().empty());
    ASSERT_NE(tree, nullptr);
    // The same array, not a copy, so it may be freed just once; TearDown does that through the
    // fixture's variable.
    EXPECT_EQ(tree, dialog->FoundArray());
    ASSERT_NE(record, nullptr) << "OK built the caller's record";
    EXPECT_EQ(Text(record, kSerialPort), "COM5");

    CDNH dnh;
    ASSERT_EQ(dnh.Attach(&tree), 0u);
    ASSERT_EQ(dnh.GetCommCount(), 1);
    std::string name;
    ASSERT_EQ(dnh.GetCommName(0, name), 0u);
    // The tree carries the name shown in the dialog, not the temporary one the search ran under.
    EXPECT_EQ(name, "VX Res");
    RecordPtr comm;
    ASSERT_EQ(dnh.GetCommRecord(0, comm.put()), 0u);
    EXPECT_EQ(Text(comm.get(), kSerialBaudRate), "115200");
    const std::vector<FoundDevice> found = ReadFoundTree(&tree);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "VX-2100");
    EXPECT_EQ(Integer(found[0].record.get(), kDeviceCanAddIOPoints), 0);
    EXPECT_TRUE(found[0].items.empty());
    EXPECT_EQ(found[1].name, "VX-3108");
    EXPECT_EQ(ItemNames(found[1]), (std::vector<std::string>{"Channel 0", "Channel 1", "Channel 2", "Channel 3",
                                                             "Channel 4", "Channel 5", "Channel 6", "Channel 7",
                                                             "All"}));
    // Addresses are channel masks in hexadecimal: channel 7 is 1 << 7 = 0080, and "All" has the
    // eight bits 00FF.
    EXPECT_EQ(Text(found[1].items[7].record.get(), kItemAddress), "0080");
    EXPECT_EQ(Text(found[1].items[8].record.get(), kItemAddress), "00FF");
    ExpectNoTemporaryObjects();
    EXPECT_TRUE(ui.OwnerEnabled());
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
    EXPECT_GE(ui.WaitCursorRestores(), 25);
}

TEST_F(FindDevices, AnEmptyPositionOfTheListIsSkipped)
{
    StartAlone({{1, "vx3108"}});
    // The list counts two positions, 0110 at 0 and FFFF at 1. FFFF marks an empty one, so the
    // module simulated at 1 is not reported although it would answer.
    sim->ArmFault(vxsim::Fault::Reply("020110FFFF").At(0).On("!B"));
    Open();
    dialog->OnFindDevices();
    const std::vector<FoundDevice> found = ReadFoundTree(&tree);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "VX-2100");
    EXPECT_TRUE(dialog->Confirmed());
}

TEST_F(FindDevices, AListThatCannotBeProcessedOrAModuleThatFallsSilentLeavesNoTree)
{
    StartAlone({{1, "vx3108"}});
    Open();
    const struct {
        const char *what;
        vxsim::Fault fault;
        // A malformed list is still an answer and ends the search at once, so one fault is enough.
        // Silence is retried, so both attempts have to be silenced.
        int times;
        const char *message;
    } cases[] = {
        // A type whose information cannot be read: nothing answers at 2 for it.
        {"unknown type", vxsim::Fault::Reply("030110FFFF9999").At(0).On("!B"), 1, "Error|Error identifying module."},
        {"count beyond the reply", vxsim::Fault::Reply("050110").At(0).On("!B"), 1,
         "Error|Error identifying module."},
        {"silent module", vxsim::Fault::Silent().At(1).On("!E"), 2, "Error|The timeout period has expired."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fake keeps the messages of earlier cases, so each case checks that exactly one was
        // added and reads the last.
        const size_t before = ui.Messages().size();
        for (int i = 0; i < c.times; ++i)
            sim->ArmFault(c.fault);
        // One dialog serves all the cases, which also shows that a failed search leaves it ready
        // for another.
        dialog->OnFindDevices();
        ASSERT_EQ(ui.Messages().size(), before + 1);
        EXPECT_EQ(Messages().back(), c.message);
        EXPECT_EQ(ui.Messages().back().icon, MessageIcon::Stop);
        ExpectNothingHandedOut();
        EXPECT_EQ(record, nullptr);
        // A fault left unused by this case would otherwise disturb the next.
        sim->ClearFaults();
    }
}

TEST_F(FindDevices, ARegisteredResourceIsSearchedByTheNameItOpenedWith)
{
    Start({{1, "vx3108"}});
    ASSERT_EQ(BuildSerialCommRecord(&record, 1, 100, "RS232/485", 0, "COM5", "9600"), 0u);
    // Kept to show later that the search neither replaced nor cleared the caller's record.
    SAFEARRAY *const callersRecord = record;
    // The stored resource's port is held by the server's "serial": a
    // temporary resource could not open it.
    dialog = std::make_unique<CCommMgrDialog>("serial", &record, &tree, ui);
    dialog->OnInitDialog();
    // The name is changed in the dialog but not in the server. The search must therefore use
    // "serial", while the tree it builds must carry "Plant 2".
    ASSERT_TRUE(dialog->SetField(IDC_COMM_NAME, "Plant 2"));
    std::vector<std::string> namesDuring;
    ui.OnProgressStatus([&](const std::string &) {
        if (namesDuring.empty())
            namesDuring = ServerNames();
    });
    // These two faults are used up by the first search, so the second one, on the same dialog,
    // gets its answers and finds the modules.
    sim->ArmFault(vxsim::Fault::Silent().At(0).On("!B"));
    sim->ArmFault(vxsim::Fault::Silent().At(0).On("!B"));
    dialog->OnFindDevices();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Status|No modules were found."});
    EXPECT_EQ(std::find(namesDuring.begin(), namesDuring.end(), "***temp comm***#"), namesDuring.end());
    EXPECT_EQ(record, callersRecord) << "the caller keeps its record";

    dialog->OnFindDevices();
    EXPECT_TRUE(dialog->Confirmed());
    CDNH dnh;
    std::string name;
    ASSERT_EQ(dnh.Attach(&tree), 0u);
    ASSERT_EQ(dnh.GetCommName(0, name), 0u);
    EXPECT_EQ(name, "Plant 2");
    EXPECT_EQ(ReadFoundTree(&tree).size(), 2u);
    // The new name must also reach the record of each device, not just the comm node, or the two
    // would disagree.
    EXPECT_EQ(Text(ReadFoundTree(&tree)[1].record.get(), kDeviceCommResource), "Plant 2");
}

TEST_F(FindDevices, AStoredResourceTheServerDoesNotKnowIsSearchedAsANewOne)
{
    StartAlone({{1, "vx3108"}});
    // A record alone does not make the resource known to the server: no resource called
    // "Elsewhere" is open there, so the search falls back to a temporary one.
    ASSERT_EQ(BuildSerialCommRecord(&record, 1, 100, "RS232/485", 0, "COM5", "9600"), 0u);
    SAFEARRAY *const callersRecord = record;
    dialog = std::make_unique<CCommMgrDialog>("Elsewhere", &record, &tree, ui);
    dialog->OnInitDialog();
    std::vector<std::string> namesDuring;
    ui.OnProgressStatus([&](const std::string &) {
        if (namesDuring.empty())
            namesDuring = ServerNames();
    });
    // Five positions are announced and one is present, so the search fails at the first address,
    // after the first status line has let the callback take the names.
    sim->ArmFault(vxsim::Fault::Reply("050110").At(0).On("!B"));
    dialog->OnFindDevices();
    EXPECT_NE(std::find(namesDuring.begin(), namesDuring.end(), "***temp comm***#"), namesDuring.end());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error identifying module."});
    EXPECT_EQ(record, callersRecord) << "never taken from the caller";
    ExpectNothingHandedOut();
}

} // namespace
