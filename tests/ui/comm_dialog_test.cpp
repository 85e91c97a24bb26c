// The communication resource dialog's model without any window: proposals
// of new names, stored records, the baud switches, the type handling, the
// range and host checks, the record OK builds, "Browse..." with a fake
// configurator library and "Update Firmware".
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <common/record_access.h>
#include <platform/registry_key.h>

#include "../server/api/server_lib.h"
#include "../support/scratch_dir.h"
#include "dialogmodels/comm_dialog.h"
#include "fake_ui_services.h"

using namespace vx::ui;

namespace {

// The caller's record variable, destroyed with the test.
struct CallerRecord {
    // Null stands for a new resource. The dialog gets the address of this pointer, and a confirmed
    // OK leaves the finished record in it.
    SAFEARRAY *record = nullptr;
    SAFEARRAY *tree = nullptr;
    CallerRecord() = default;
    // The array is copied because the builder is a temporary that still owns its own.
    explicit CallerRecord(Record &&stored) { SafeArrayCopy(stored.Get(), &record); }
    ~CallerRecord()
    {
        SafeArrayDestroy(record);
        SafeArrayDestroy(tree);
    }
};

// Nine elements: the time-out is at index 1, the type at 2, the read interval (40 here) at 6, the
// port at 7 and the baud rate at 8. The intervals differ from the defaults of 100, so a test can
// tell a loaded value from a proposed one.
Record StoredSerial(const std::string &port, const std::string &baud, long timeOut = 250)
{
    Record r;
    r.I2(1).I4(timeOut).Text("RS232/485").I4(0).I4(8).I4(0).I4(40).Text(port).Text(baud);
    return r;
}

// Only five elements: after the time-out and type come the host at index 3 and the connect
// time-out at 4. The type text decides which of the two layouts applies.
Record StoredEthernet(const std::string &host, long connect)
{
    Record r;
    r.I2(1).I4(3000).Text("Ethernet").Text(host).I4(connect);
    return r;
}

// The elements of a comm record as texts, for comparing whole records.
std::vector<std::string> Elements(SAFEARRAY *record)
{
    const CRecordReader reader(record);
    std::vector<std::string> out;
    for (long i = 0; i < reader.Count(); ++i) {
        // Text is tried first and then integer. An element that is neither still gets a "?", so
        // that later elements keep their index in the comparison.
        if (const auto text = reader.Text(i))
            out.push_back(*text);
        else if (const auto n = reader.Integer(i))
            out.push_back(std::to_string(*n));
        else
            out.push_back("?");
    }
    return out;
}

using Texts = std::vector<std::string>;

} // namespace

// The counter outlives the dialogs, so the steps build on each other and their order matters. The
// first proposal has to be the plain "VX Res", which means no earlier OK in the process may have
// raised the counter.
TEST(CommDialog, NewNamesFollowTheDefaultNameCounter)
{
    FakeUIServices ui;
    const struct {
        const char *confirmed;
        const char *nextProposal;
    } steps[] = {
        {"VX Res", "VX Res1"}, // the proposal itself
        {"VX Res7", "VX Res2"}, // "VX Res" before the first digit
        {"Plant", "VX Res2"},
        {"VX Resource", "VX Res2"},
        {"7VX Res", "VX Res2"}, // nothing before the first digit
    };
    {
        CallerRecord caller;
        // This dialog is opened but not confirmed. The first step below still ends at "VX Res1",
        // so proposing a name does not use it up.
        CCommMgrDialog first("ignored", &caller.record, &caller.tree, ui);
        EXPECT_EQ(first.Name(), "VX Res") << "a new resource gets the proposal, not the caller's text";
    }
    for (const auto &step : steps) {
        SCOPED_TRACE(step.confirmed);
        CallerRecord caller;
        CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
        dialog.OnInitDialog();
        ASSERT_TRUE(dialog.SetName(std::string_view(step.confirmed)));
        ASSERT_TRUE(dialog.OnOK());
        CallerRecord next;
        // A second, temporary dialog on an empty record reads the next proposal. It is not
        // confirmed, so it leaves the counter as it was.
        EXPECT_EQ(CCommMgrDialog("", &next.record, &next.tree, ui).Name(), step.nextProposal);
    }

    // A stored resource keeps the caller's name; OK under it counts too.
    CallerRecord stored(StoredSerial("COM2", "9600"));
    CCommMgrDialog dialog("VX Res4", &stored.record, &stored.tree, ui);
    EXPECT_EQ(dialog.Name(), "VX Res4");
    ASSERT_TRUE(dialog.OnOK());
    // The loop left the counter at 2, and "VX Res4" has the default text before its digit, so this
    // OK makes it 3.
    EXPECT_EQ(CCommMgrDialog::DefaultNameCounter(), 3);
}

TEST(CommDialog, NewSerialResourceConfirmedWithTheDefaults)
{
    FakeUIServices ui;
    CallerRecord caller;
    CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Type(), "RS232/485");
    EXPECT_EQ(dialog.Ports().size(), 63u);
    EXPECT_EQ(dialog.Ports().front(), "COM1");
    EXPECT_EQ(dialog.Ports().back(), "COM63");
    EXPECT_EQ(dialog.BaudRates(), (Texts{"300", "1200", "2400", "9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(dialog.Port(), "COM1");
    // The last of the eight rates, counted from 0.
    EXPECT_EQ(dialog.BaudIndex(), 7);
    EXPECT_EQ(dialog.Host(), "");
    EXPECT_EQ(dialog.ConnectTimeOutText(), "5000");
    ASSERT_TRUE(dialog.OnOK());
    // The first "100" is the time-out and the second the read interval. The connect time-out shown
    // above has no place in a serial record.
    EXPECT_EQ(Elements(caller.record), (Texts{"1", "100", "RS232/485", "0", "8", "0", "100", "COM1", "115200"}));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(CommDialog, StoredRecordsFillTheFieldsAndTheListsTakeWhatTheyLack)
{
    FakeUIServices ui;
    // The counts are those after opening: 63 ports and 8 baud rates, plus one where the stored
    // value was not listed. An added value goes to the end, so 4800 gets index 8 although it is
    // lower than 9600.
    const struct {
        const char *port, *baud;
        size_t ports, bauds;
        int baudIndex;
    } cases[] = {
        {"COM64", "9600", 64, 8, 3},
        {"com5", "9600", 64, 8, 3},  // matched exactly, so added as it is
        {"COM5", "4800", 63, 9, 8},   // an unlisted baud rate stays selected
        {"COM", "115200", 64, 8, 7},  // a prefix of every port
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.baud);
        CallerRecord caller(StoredSerial(c.port, c.baud));
        CCommMgrDialog dialog("Line 1", &caller.record, &caller.tree, ui);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.Name(), "Line 1");
        EXPECT_EQ(dialog.Ports().size(), c.ports);
        // With 64 ports the last one is the stored port just added. With 63 nothing was added and
        // the list still ends at COM63.
        EXPECT_EQ(dialog.Ports().back(), c.ports == 64 ? c.port : "COM63");
        EXPECT_EQ(dialog.Port(), c.port);
        EXPECT_EQ(dialog.BaudRates().size(), c.bauds);
        EXPECT_EQ(dialog.BaudIndex(), c.baudIndex);
        EXPECT_EQ(dialog.TimeOutText(), "250");
        EXPECT_EQ(dialog.ReadIntervalText(), "40");
        ASSERT_TRUE(dialog.OnOK());
        // The reader is made after OK, since OK may put another array in the variable and a reader
        // made earlier would look at the old one.
        const CRecordReader record(caller.record);
        EXPECT_EQ(record.Text(7), c.port);
        EXPECT_EQ(record.Text(8), c.baud);
    }

    // The two time-outs are treated differently on opening: 500 is below the lowest connect
    // time-out and is raised to 1000, while 3000 stays and is not set to the 2000 that a change of
    // type brings.
    CallerRecord ethernet(StoredEthernet("plc-7", 500));
    CCommMgrDialog dialog("Hall", &ethernet.record, &ethernet.tree, ui);
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.IsEthernet());
    EXPECT_EQ(dialog.Host(), "plc-7");
    EXPECT_EQ(dialog.TimeOutText(), "3000") << "opening is no type switch";
    EXPECT_EQ(dialog.ConnectTimeOutText(), "1000") << "raised to the lowest connect time-out";
    EXPECT_FALSE(dialog.AdvancedEnabled());
}

TEST(CommDialog, BaudSwitchesFollowTheBaudIndex)
{
    FakeUIServices ui;
    // Collects the bitmaps of controls 2210 to 2217 in order, so position 5 is control 2215, which
    // is DIP 6, and position 7 is DIP 8.
    const auto bitmaps = [](const CCommMgrDialog &d) {
        std::vector<UINT> out;
        for (UINT id = 2210; id <= 2217; ++id)
            out.push_back(d.SwitchBitmap(id));
        return out;
    };
    CallerRecord stored(StoredSerial("COM1", "9600"));
    CCommMgrDialog dialog("Line 1", &stored.record, &stored.tree, ui);
    dialog.OnInitDialog();
    // The five address switches show 173. The last three spell the baud index in binary, with 174
    // for off and 175 for on: 9600 is index 3, so off, on, on (0 + 2 + 1).
    EXPECT_EQ(bitmaps(dialog), (std::vector<UINT>{173, 173, 173, 173, 173, 174, 175, 175}));
    EXPECT_TRUE(dialog.FindDevicesEnabled());

    // Turning on DIP 6 adds 4 to index 3, which gives 7, the index of 115200.
    dialog.OnSwitchClick(2215);
    EXPECT_EQ(dialog.BaudRate(), "115200");
    EXPECT_EQ(bitmaps(dialog), (std::vector<UINT>{173, 173, 173, 173, 173, 175, 175, 175}));
    EXPECT_FALSE(dialog.FindDevicesEnabled()) << "a stored resource is searched with the server's settings";
    // DIP 8 is worth 1, so turning it off takes the index from 7 to 6.
    dialog.OnSwitchClick(2217);
    EXPECT_EQ(dialog.BaudRate(), "57600");
    dialog.OnSwitchClick(2212); // an address switch: nothing
    EXPECT_EQ(dialog.BaudRate(), "57600");

    // A selection made while the list has no focus leaves the switches alone.
    dialog.OnBaudChange(0);
    EXPECT_EQ(dialog.BaudRate(), "300");
    // The rate is now 300, index 0, yet DIP 6 still shows on: the switches keep the 57600 they
    // were last set to.
    EXPECT_EQ(bitmaps(dialog)[5], 175u);
    dialog.OnBaudSetFocus();
    // With the focus the switches do follow: 2400 is index 2, so only DIP 7 is on.
    dialog.OnBaudChange(2);
    dialog.OnBaudKillFocus();
    EXPECT_EQ(bitmaps(dialog), (std::vector<UINT>{173, 173, 173, 173, 173, 174, 175, 174}));

    CallerRecord fresh;
    CCommMgrDialog created("", &fresh.record, &fresh.tree, ui);
    created.OnInitDialog();
    // A new resource starts at index 7 with all three baud switches on, so this click turns DIP 6
    // off and leaves 3.
    created.OnSwitchClick(2215);
    EXPECT_EQ(created.BaudRate(), "9600"); // 115200 with DIP 6 cleared
    // A changed baud rate disables the search for a stored resource but not for a new one, which
    // has no stored settings to differ from.
    EXPECT_TRUE(created.FindDevicesEnabled());
}

TEST(CommDialog, TypeSwitchSetsTimeOutsAndTheWindowForm)
{
    FakeUIServices ui;
    CallerRecord caller;
    CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
    dialog.SetLayout(400, 240, 262); // middle 251: narrowed by 149
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.NarrowingAmount(), 149);
    EXPECT_FALSE(dialog.IsWide());
    // Text 1349 goes with the narrow form and 1348 with the wide one.
    EXPECT_EQ(dialog.AdvancedTextId(), 1349u);
    dialog.OnAdvanced();
    EXPECT_TRUE(dialog.IsWide());
    EXPECT_EQ(dialog.AdvancedTextId(), 1348u);

    // A value other than the default is entered first, so that the 5000 below shows the change of
    // type resetting it and not merely leaving it alone.
    ASSERT_TRUE(dialog.SetField(1010, "9000"));
    dialog.OnTypeChange("Ethernet");
    EXPECT_EQ(dialog.TimeOutText(), "2000");
    EXPECT_EQ(dialog.ConnectTimeOutText(), "5000");
    EXPECT_FALSE(dialog.IsWide());
    EXPECT_EQ(dialog.AdvancedTextId(), 1349u);
    EXPECT_FALSE(dialog.AdvancedEnabled());

    // The time-out goes back to the serial default of 100. The window was wide before the first
    // change of type, but that is not restored.
    dialog.OnTypeChange("RS232/485");
    EXPECT_EQ(dialog.TimeOutText(), "100");
    EXPECT_TRUE(dialog.AdvancedEnabled());
    EXPECT_FALSE(dialog.IsWide());
    // A new resource has no stored type to contradict, so changing back and forth brings no
    // warning.
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(CommDialog, AStoredResourceChangesTypeOnlyUnderANewName)
{
    FakeUIServices ui;
    CallerRecord stored(StoredSerial("COM3", "9600"));
    CCommMgrDialog dialog("Line 1", &stored.record, &stored.tree, ui);
    dialog.OnInitDialog();
    // The name is still the stored one, so the change is refused: the type goes back, the time-out
    // stays at 250 and one message appears.
    dialog.OnTypeChange("Ethernet");
    EXPECT_EQ(dialog.Type(), "RS232/485");
    EXPECT_EQ(dialog.TimeOutText(), "250") << "nothing else happens";
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0],
              (RecordedMessage{"The Comm Resource Type does not match the type stored\nunder this Name.  Either rename "
                               "the resource before changing\ntype, or create a new Comm Resource.",
                               "Warning", MessageIcon::Information, MessageButtons::Ok}));

    // Giving another name is enough to lift the refusal. No OK is needed in between, and the
    // message count below stays at 1.
    ASSERT_TRUE(dialog.SetName(std::string_view("Line 2")));
    dialog.OnTypeChange("Ethernet");
    EXPECT_EQ(dialog.Type(), "Ethernet");
    EXPECT_EQ(dialog.TimeOutText(), "2000");
    EXPECT_EQ(ui.Messages().size(), 1u);
}

TEST(CommDialog, EthernetOkRaisesTheTimeOutAndChecksTheHost)
{
    const struct {
        const char *host;
        const char *timeOut;
        bool ok;
        const char *storedHost;
        // The time-out of 500 lies within the range OK accepts, from 100 to 360000, so it is not
        // refused but raised to the Ethernet minimum of 1000. 2500 is above that and is stored as
        // entered.
        long storedTimeOut;
    } cases[] = {
        {"  10.0.0.5 ", "500", true, "10.0.0.5", 1000},
        {"\tplc-7\n", "2500", true, "plc-7", 2500},
        {"   ", "2000", false, nullptr, 0},
        {"", "2000", false, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        // Made anew for each case, so the message checks see only what this case brought up.
        FakeUIServices ui;
        CallerRecord caller;
        CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
        dialog.OnInitDialog();
        dialog.OnTypeChange("Ethernet");
        ASSERT_TRUE(dialog.SetField(2290, c.host));
        ASSERT_TRUE(dialog.SetField(1007, c.timeOut));
        ASSERT_EQ(dialog.OnOK(), c.ok);
        // Checked before the cases part, so the wait cursor has to be given back on the refused
        // path as well as on the successful one.
        EXPECT_EQ(ui.WaitCursorDepth(), 0);
        if (c.ok) {
            EXPECT_EQ(Elements(caller.record),
                      (Texts{"1", std::to_string(c.storedTimeOut), "Ethernet", c.storedHost, "5000"}));
            EXPECT_EQ(dialog.Host(), c.storedHost) << "written back";
            EXPECT_TRUE(ui.Messages().empty());
            continue;
        }
        // A refused OK leaves the caller's variable untouched, so a new resource still has no
        // record.
        EXPECT_EQ(caller.record, nullptr);
        EXPECT_EQ(ui.Messages(), (std::vector<RecordedMessage>{{"You must enter a hostname or IP address.", "Error",
                                                                 MessageIcon::Stop, MessageButtons::Ok}}));
        EXPECT_EQ(dialog.TakeFocusRequest(), 2290u);
        // Find Devices accepted the host: OK does not check it again.
        dialog.SetHostAccepted(true);
        EXPECT_TRUE(dialog.OnOK());
    }
}

TEST(CommDialog, RangeChecksKeepTheDialogOpenWithTheFocusOnTheField)
{
    const struct {
        UINT field;
        const char *text;
        const char *message;
    } cases[] = {
        {1007, "99", "Enter a whole number from 100 to 360000."},
        {1007, "360001", "Enter a whole number from 100 to 360000."},
        {1007, "4294967396", "Enter a whole number from 100 to 360000."}, // 100 once wrapped
        {1007, "", "Enter a whole number from 100 to 360000."},
        {1010, "999", "Enter a whole number from 1000 to 3600000."},
        {1010, "3600001", "Enter a whole number from 1000 to 3600000."},
        {2006, "2147483648", "Enter a whole number from 0 to 2147483647."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + "=" + c.text);
        FakeUIServices ui;
        CallerRecord caller;
        CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
        dialog.OnInitDialog();
        // Setting a field accepts digits out of range and even an empty text. The range is applied
        // only by OK, which is why this must succeed and the next call must fail.
        ASSERT_TRUE(dialog.SetField(c.field, c.text));
        EXPECT_FALSE(dialog.OnOK());
        EXPECT_EQ(caller.record, nullptr);
        EXPECT_EQ(dialog.TakeFocusRequest(), c.field);
        EXPECT_EQ(ui.Messages(),
                  (std::vector<RecordedMessage>{{c.message, "Warning", MessageIcon::Exclamation, MessageButtons::Ok}}));
    }

    FakeUIServices ui;
    CallerRecord caller;
    CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
    for (const UINT field : {1007u, 1010u, 2006u}) {
        // Letters and signs are turned away at once when the field is set, unlike numbers out of
        // range. The field keeps its previous content, so the OK further down still passes.
        EXPECT_FALSE(dialog.SetField(field, "12a")) << field;
        EXPECT_FALSE(dialog.SetField(field, "-5")) << field;
    }
    // The type and baud fields take only what their lists hold: 110 is not among the rates, while
    // 2400 below is.
    EXPECT_FALSE(dialog.SetField(2009, "Token Ring"));
    EXPECT_FALSE(dialog.SetField(2007, "110"));
    // Both upper limits are entered exactly, and OK must store them unchanged.
    EXPECT_TRUE(dialog.SetField(2006, "2147483647"));
    EXPECT_TRUE(dialog.SetField(1007, "360000"));
    EXPECT_TRUE(dialog.SetField(2007, "2400"));
    EXPECT_TRUE(dialog.SetField(2008, "COM9"));
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(Elements(caller.record), (Texts{"1", "360000", "RS232/485", "0", "8", "0", "2147483647", "COM9", "2400"}));
}

TEST(CommDialog, UpdateFirmwareNamesTheFirmwareSiteOnlyWhenOneIsSet)
{
    // A registry of the test's own, so the value reaches no other test.
    ScratchDir registry("comm-registry");
    // Set before the first press, so both presses and the key created below use the scratch
    // registry.
    setenv("VARNEX_REGISTRY_DIR", registry.Folder().c_str(), 1);
    const std::string serial = "To update firmware for a RS232/485 module close Varnex Explorer\nand run the "
                               "VxUpdate.exe utility.  The update utility should be located\nin your "
                               "<Varnex>\\Firmware\\Serial folder.";
    FakeUIServices ui;
    CallerRecord caller;
    CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
    // Pressed before the value exists, so the first message has only the serial part.
    dialog.OnUpdateFirmware();

    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0", KEY_ALL_ACCESS), ERROR_SUCCESS);
    const std::string site = "ftp://firmware.example.net/ethernet/";
    ASSERT_EQ(RegSetValueExA(key.Get(), "Firmware Site", 0, REG_SZ, reinterpret_cast<const BYTE *>(site.c_str()),
                             DWORD(site.size() + 1)),
              ERROR_SUCCESS);
    // The same dialog is pressed again without being reopened, so the site has to be looked up at
    // each press and not once on opening.
    dialog.OnUpdateFirmware();

    // Compared as a whole list, which fixes the order as well: the second message repeats the
    // serial text and adds the site after a blank line.
    EXPECT_EQ(ui.Messages(),
              (std::vector<RecordedMessage>{
                  {serial, "Status", MessageIcon::Information, MessageButtons::Ok},
                  {serial + "\n\nTo update firmware for an Ethernet module, download the firmware from\n" + site,
                   "Status", MessageIcon::Information, MessageButtons::Ok}}));
    EXPECT_EQ(caller.record, nullptr);
}

namespace {

// The fake configurator: its script and journal through the environment.
class FakeConfigurator {
public:
    explicit FakeConfigurator(const char *script) : m_journal("comm-browse")
    {
        setenv("VXTEST_VXECONFIG_SCRIPT", script, 1);
        setenv("VXTEST_VXECONFIG_JOURNAL", JournalPath().c_str(), 1);
    }
    std::string JournalPath() const { return m_journal.Folder() + "/journal"; }
    std::string Journal() const
    {
        std::ifstream in(JournalPath());
        std::stringstream text;
        // If no entry ran there is no journal file. The stream then fails to open, nothing is
        // inserted and the result is an empty string, which the cases without a usable library
        // expect.
        text << in.rdbuf();
        return text.str();
    }

private:
    ScratchDir m_journal;
};

} // namespace

// Each case starts from the host "old" and presses Browse once. The journal shows which library
// entries ran and in what order, and the host shows whether the result was taken.
TEST(CommDialog, BrowseFillsTheHostFromTheConfigurator)
{
    const std::string fake = VX_FAKE_VXECONFIG;
    const std::string partial = VX_FAKE_VXECONFIG_PARTIAL;
    // A library that cannot be loaded and one that lacks an entry bring the same message.
    const RecordedMessage missing{"The required file libvxeconfig.so could not be found.", "", MessageIcon::None,
                                  MessageButtons::Ok};
    const RecordedMessage unconfigured{
        "The network module that you selected has not been configured.\nYou may configure it now.",
        "Unconfigured module", MessageIcon::Information, MessageButtons::Ok};
    const struct {
        const char *what;
        std::string library;
        const char *script;
        const char *host;
        std::vector<RecordedMessage> messages;
        const char *journal;
    } cases[] = {
        {"no library", fake + ".missing", "ip=10.1.2.3", "old", {missing}, ""},
        {"an entry missing", partial, "ip=10.1.2.3", "old", {missing}, ""},
        {"a configured module", fake, "ip=10.1.2.3", "10.1.2.3", {}, "InitDLL\nDoSelectDialog\nShutdownDLL\n"},
        {"nothing selected", fake, "select=0 ip=10.1.2.3", "old", {}, "InitDLL\nDoSelectDialog\nShutdownDLL\n"},
        {"configured now", fake, "configured=0 ip=10.9.8.7", "10.9.8.7", {unconfigured},
         "InitDLL\nDoSelectDialog\nDoConfigDialog\nShutdownDLL\n"},
        {"configuration cancelled", fake, "configured=0 config=0 ip=10.9.8.7", "old", {unconfigured},
         "InitDLL\nDoSelectDialog\nDoConfigDialog\nShutdownDLL\n"},
        {"still unconfigured", fake, "configured=0 configure_sets=0 ip=10.9.8.7", "old", {unconfigured},
         "InitDLL\nDoSelectDialog\nDoConfigDialog\nShutdownDLL\n"},
        {"no socket", fake, "init=0 ip=10.1.2.3", "old", {}, "InitDLL\nShutdownDLL\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeConfigurator configurator(c.script);
        // The library path is static and shared by all dialogs, so it is set for each case and
        // cleared after the loop, where later tests would otherwise inherit the last one.
        CCommMgrDialog::SetConfiguratorLibrary(c.library);
        FakeUIServices ui;
        CallerRecord caller;
        CCommMgrDialog dialog("", &caller.record, &caller.tree, ui);
        dialog.OnInitDialog();
        dialog.OnTypeChange("Ethernet");
        ASSERT_TRUE(dialog.SetField(2290, "old"));
        dialog.OnBrowse();
        EXPECT_EQ(dialog.Host(), c.host);
        EXPECT_EQ(ui.Messages(), c.messages);
        EXPECT_EQ(configurator.Journal(), c.journal);
        // RTLD_NOLOAD returns a handle only for a library that is already loaded and does not load
        // it, so null means that the press closed every handle it had opened.
        EXPECT_EQ(dlopen(c.library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded after the press";
    }
    CCommMgrDialog::SetConfiguratorLibrary("");
}

TEST(CommDialog, TheConfiguratorLibraryExportsWhatBrowseBinds)
{
    // This opens the library from the build's library folder and not the fake. Lazy binding leaves
    // function references unresolved until they are called, and no entry is called here.
    void *library = dlopen(VX_LIB_DIR "/libvxeconfig.so", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // These are the names the journals above list. They are looked up as plain strings at run
    // time, so a renamed or no longer exported entry would show up here and not when linking.
    for (const char *entry : {"InitDLL", "DoSelectDialog", "DoConfigDialog", "ShutdownDLL"})
        EXPECT_NE(dlsym(library, entry), nullptr) << entry;
    dlclose(library);
}
