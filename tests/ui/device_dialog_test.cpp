// The device dialog's model without a window: opening, the type, address,
// switch and delay rules, the watchdog lists, dual-point slots and OK; with
// a scripted configurator where the hardware is not the point, and on the
// serial simulator through ConfigureDevice and the scripted dialog factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <common/record_tables.h>

#include "../server/fake/fake_product.h"
#include "configurators/configurator.h"
#include "core/product_hooks.h"
#include "core/status.h"
#include "device_dialog_fixture.h"
#include "dialogmodels/device_dialog.h"
#include "fake_ui_services.h"
#include "mis/cis.h"
#include "mis/mapkey.h"
#include "misdesc.h"
#include "ui/dialog_factory.h"
#include "ui/status_text.h"

using namespace vx::ui;
using namespace devtest;

namespace {

constexpr DWORD kVx2100 = 0x110;
constexpr DWORD kVx3108 = 0x181;
constexpr DWORD kVx5412 = 0x1A5;
constexpr DWORD kQb30 = 0x217;

// A network module of type id 6, which only address 0 suits.
constexpr const char *kTypeSixDesc = "[module]\nkind = network\ntype_id = 0x0006\nname = VX-2006\nslots = 0\n";

class DeviceDialog : public ::testing::Test {
protected:
    // Adds one more module to the common test set. The temporary stream is closed at the end of
    // its statement, so the file is complete before its path is registered and the modules are
    // loaded again.
    static void SetUpTestSuite()
    {
        LoadTestModules();
        const std::string path = std::string(std::getenv("VARNEX_REGISTRY_DIR")) + "/vx2006.mis";
        std::ofstream(path, std::ios::binary) << misgen::Encode(misgen::ParseDescription(kTypeSixDesc, "", "vx2006"));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", "vx2006", path);
        // LoadTestModules has already filled the module map, so it is emptied and loaded again to
        // take in the entry just registered.
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    // The records OK made for new devices.
    struct NewRecord {
        // Null is how a dialog is told that the device is new; OK stores the finished record here,
        // and after a cancel it is still null.
        SAFEARRAY *slot = nullptr;
        ~NewRecord() { DestroyRecord(slot); }
    };
    // A deque, because each dialog keeps the address of its slot while later calls of Open add
    // more. emplace_back on a deque leaves existing elements where they are; a vector could move
    // them.
    std::deque<NewRecord> newRecords;
    FakeUIServices ui;
    Record serialComm = SerialCommRecord("COM1");
    Record ethernetComm = EthernetCommRecord();

    // A record's values are freed with its array, which Get makes.
    DeviceDialog()
    {
        serialComm.Get();
        ethernetComm.Get();
    }

    // A dialog opened on comm for the stored record (none: a new device).
    std::unique_ptr<CDeviceDialog> Open(const char *commName, Record &comm, SAFEARRAY **record = nullptr)
    {
        // Without a caller's pointer the record belongs to the fixture, which frees it after the
        // test. With one, the caller keeps the ownership, and the pointer has to stay valid as
        // long as the model is used.
        if (!record) {
            newRecords.emplace_back();
            record = &newRecords.back().slot;
        }
        auto model = std::make_unique<CDeviceDialog>(commName, comm.Get(), "dev", record, nullptr, ui);
        model->OnInitDialog();
        return model;
    }

    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the type
    // unchanged and reports further failures.
    static void SelectType(CDeviceDialog &model, const std::string &name) { ASSERT_TRUE(model.SetField(2050, name)); }

    static std::string Selected(const CDeviceDialog &model, UINT list)
    {
        const ControlState &c = model.Control(list);
        return c.selection >= 0 && size_t(c.selection) < c.entries.size() ? c.entries[size_t(c.selection)] : "<none>";
    }
};

TEST_F(DeviceDialog, ANewDeviceOpensWithTheDefaultsAndTheFirstType)
{
    // No record is passed, so everything checked below is a default and not a stored value.
    auto model = Open("ser", serialComm);
    EXPECT_EQ(model->Name(), "New Device");
    EXPECT_EQ(model->Control(2055).text, "New Device");
    // VX-2006 is in the list only because SetUpTestSuite registered it. The names come in sorted
    // order, which makes VX-1104 the first type and so the one preselected.
    EXPECT_EQ(model->Control(2050).entries,
              (std::vector<std::string>{"VX-1104", "VX-2006", "VX-2007", "VX-2100", "VX-3108", "VX-5412", "VX-QB-30"}));
    EXPECT_EQ(Selected(*model, 2050), "VX-1104");
    EXPECT_EQ(model->ModuleTypeId(), 0x155u);
    // A device on a serial line may not end in 0 unless it is a network module, so the default for
    // this type is 1.
    EXPECT_EQ(model->Control(2051).text, "1");
    EXPECT_EQ(Selected(*model, 2057), "1");
    // The two delays start differently: the one in 1003 is 0 with the first entry of its list
    // chosen, the one in 2239 is 5000 with "Enable". Each list and its edit have to agree, and
    // DelaysFollowTheirListsAndTheMinimum covers how they follow each other.
    EXPECT_EQ(model->Control(2244).selection, 0);
    EXPECT_EQ(model->Control(1003).text, "0");
    EXPECT_EQ(Selected(*model, 2245), "Enable");
    EXPECT_EQ(model->Control(2239).text, "5000");
    EXPECT_EQ(model->Control(2235).selection, 1);
    EXPECT_EQ(model->Control(2056).text, "ser");
    // The firmware line needs a stored network module whose revision could be read, so a new
    // device does not show it.
    EXPECT_FALSE(model->Control(2332).visible);
    EXPECT_FALSE(model->Control(2247).visible);
    EXPECT_FALSE(model->Control(2299).visible);
    EXPECT_TRUE(ui.Messages().empty());
    // Tips are looked up in two steps, from control id to text id and from there to the text, so
    // both steps are checked.
    EXPECT_EQ(DeviceTipOf(2055), 1248u);
    EXPECT_EQ(model->LoadText(DeviceTipOf(2246)),
              "Saves the current configuration and output settings for power-up or reset.");
    EXPECT_EQ(model->LoadText(DeviceTipOf(2063)), "Channel type for this dual point slot");
    EXPECT_EQ(model->LoadText(DeviceTipOf(2332)), "Firmware revision of the network module.");
}

TEST_F(DeviceDialog, AddressesAreCoercedByTheModuleKindAndTheResource)
{
    const std::string networkWarning =
        "Network Module address must be between 0 and 249 and end in 0.\nAddress will be coerced.";
    // On serial a network module is rounded down to its tens (245 to 240) and an I/O module ending
    // in 0 moves up by one (30 to 31). On Ethernet the network module goes to 0 and I/O modules
    // stay within 1 to 9, so 0 becomes 1 and 30 becomes 9. Type ids 6 and 7 take only 0. The last
    // two rows hold values that already fit.
    const struct {
        const char *what;
        bool serial;
        const char *type;
        const char *typed;
        bool byOk; // Enter while the edit has the focus, else the focus leaves
        const char *expected;
        std::string message;
    } cases[] = {
        {"network module on serial", true, "VX-2100", "245", false, "240", ""},
        {"network module on serial, Enter", true, "VX-2100", "245", true, "240", networkWarning},
        {"I/O module on serial", true, "VX-3108", "30", false, "31", ""},
        {"I/O module on serial, Enter", true, "VX-3108", "30", true, "31",
         "Device address must be between 0 and 249 and not end in 0.\nAddress will be coerced."},
        {"type id 7", true, "VX-2007", "5", false, "0", ""},
        {"type id 6", true, "VX-2006", "5", false, "0", ""},
        {"I/O module on Ethernet, 0", false, "VX-3108", "0", false, "1", ""},
        {"I/O module on Ethernet, 30", false, "VX-3108", "30", false, "9", ""},
        {"network module on Ethernet", false, "VX-2100", "10", false, "0", ""},
        {"an unregistered serial name keeps 31", true, "VX-3108", "31", false, "31", ""},
        {"network module on serial keeps 240", true, "VX-2100", "240", true, "240", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto model = Open("unregistered", c.serial ? serialComm : ethernetComm);
        SelectType(*model, c.type);
        // ui is shared by all rows and keeps its messages, so only those added after this point
        // belong to the row.
        const size_t before = ui.Messages().size();
        if (c.byOk) {
            // FocusIn comes first, since OnOK treats the text as an unfinished address only while
            // the edit has the focus. SetText leaves the text as typed, so the correction is left
            // to OnOK.
            model->FocusIn(2051);
            model->SetText(2051, c.typed);
            // When the address has to be corrected OnOK warns and returns false, so the dialog
            // stays open with the new value; an address that fits, such as 240, lets it finish.
            EXPECT_EQ(model->OnOK(), c.message.empty());
        } else {
            // SetField types and then leaves the edit, which coerces the address without a
            // message.
            ASSERT_TRUE(model->SetField(2051, c.typed));
        }
        EXPECT_EQ(model->Control(2051).text, c.expected);
        const auto messages = ui.Messages();
        if (c.message.empty()) {
            for (size_t i = before; i < messages.size(); ++i) // OK may warn about the absent configurator
                EXPECT_EQ(messages[i].text.find("coerced"), std::string::npos) << messages[i].text;
        } else {
            // Exactly one more message; ASSERT, because back() on an empty list would be
            // undefined.
            ASSERT_EQ(messages.size(), before + 1);
            EXPECT_EQ(messages.back(), (RecordedMessage{c.message, "Warning", MessageIcon::Exclamation,
                                                        MessageButtons::Ok}));
        }
    }
}

TEST_F(DeviceDialog, AddressSwitchesSetTheAddressAndBaudSwitchesShowTheRate)
{
    auto model = Open("unregistered", serialComm);
    SelectType(*model, "VX-2100");
    EXPECT_TRUE(model->Control(2201).visible);
    // For the switch controls the selection field carries the number of the picture to draw, not a
    // list index. These three belong to the baud switches and are set from the serial resource
    // without a click.
    EXPECT_EQ(model->Control(2123).selection, 176);
    EXPECT_EQ(model->Control(2124).selection, 177);
    EXPECT_EQ(model->Control(2125).selection, 177);

    // The five switches 2126 to 2130 form a binary number of tens with the highest first: 16, 8,
    // 4, 2, 1. The first one gives 16 tens, or 160, and the last adds one ten, which makes 170.
    model->Click(2126);
    EXPECT_EQ(model->Control(2051).text, "160");
    model->Click(2130);
    EXPECT_EQ(model->Control(2051).text, "170");
    std::vector<int> pictures;
    for (UINT id = 2126; id <= 2130; ++id)
        pictures.push_back(model->Control(id).selection);
    // 170 is seventeen tens, 10001 in binary, so the outer two show the "on" picture 175 and the
    // three between them 174.
    EXPECT_EQ(pictures, (std::vector<int>{175, 174, 174, 174, 175}));

    // Typing redraws them while the edit has the focus.
    model->FocusIn(2051);
    // 80 is eight tens, 01000 in binary: the second switch turns on and the first, still on from
    // 170, turns off.
    model->SetText(2051, "80");
    EXPECT_EQ(model->Control(2127).selection, 175);
    EXPECT_EQ(model->Control(2126).selection, 174);

    // I/O modules and type id 7 have no switches.
    SelectType(*model, "VX-3108");
    EXPECT_FALSE(model->Control(2201).visible);
    EXPECT_FALSE(model->Control(2126).visible);
    SelectType(*model, "VX-2007");
    EXPECT_FALSE(model->Control(2201).visible);
    // The minimum depends on the type: 1000 for this one, while VX-2100 has 200.
    EXPECT_EQ(model->MinimumDelay(), 1000);
}

TEST_F(DeviceDialog, DelaysFollowTheirListsAndTheMinimum)
{
    auto model = Open("unregistered", serialComm);
    SelectType(*model, "VX-2100");
    // The later steps are built around 200, so the test stops here if the module's minimum is
    // another.
    ASSERT_EQ(model->MinimumDelay(), 200);
    EXPECT_EQ(model->Control(2244).entries, (std::vector<std::string>{"Disable for Bank", "Enable for Bank"}));

    // SetField includes leaving the edit, and that is when 150 is raised to 200. The SetText calls
    // further down only type, so a low value stays until OnOK looks at it.
    ASSERT_TRUE(model->SetField(1003, "150"));
    EXPECT_EQ(model->Control(1003).text, "200") << "raised when the edit loses the focus";
    EXPECT_EQ(model->Control(2244).selection, 1) << "a non-zero delay enables";

    // Edit and list drive each other. Typing 0 selects the disabled entry and any other number the
    // enabled one; choosing "enable" while the delay is 0 fills in 5000, and choosing "disable"
    // puts 0 back.
    model->SetText(1003, "0");
    EXPECT_EQ(model->Control(2244).selection, 0);
    model->Select(2244, 1);
    EXPECT_EQ(model->Control(1003).text, "5000");
    model->Select(2244, 0);
    EXPECT_EQ(model->Control(1003).text, "0");
    model->SetText(1003, "300");
    EXPECT_EQ(model->Control(2244).selection, 1);
    // The second pair, 2245 and 2239, follows the same rule independently of the first.
    model->Select(2245, 0);
    EXPECT_EQ(model->Control(2239).text, "0");
    model->SetText(2239, "700");
    EXPECT_EQ(Selected(*model, 2245), "Enable");

    // OK refuses a delay below the minimum and shows the minimum.
    model->SetText(1003, "150");
    // Unlike leaving the edit, OK refuses: it returns false after correcting the text, so the user
    // sees the raised value before trying again.
    EXPECT_FALSE(model->OnOK());
    EXPECT_EQ(model->Control(1003).text, "200");
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back(),
              (RecordedMessage{"Watchdog delay must be greater than 200 for this network module.", "Warning",
                               MessageIcon::Exclamation, MessageButtons::Ok}));

    // A delay 32 bits cannot hold is out of range, never wrapped.
    model->SetText(1003, "4294967496");
    // 4294967496 is 2^32 + 200. Cut to 32 bits it would be 200, exactly the minimum, and would
    // pass for a valid delay.
    EXPECT_FALSE(model->OnOK());
    EXPECT_EQ(ui.Messages().back().text, "Enter a delay from 0 to 2147483647 milliseconds.");
    // The value last accepted is kept when the text cannot be used.
    EXPECT_EQ(model->WatchdogDelay(), 200);
    // A refused OK has to leave as many wait cursors as it found, otherwise the dialog stays open
    // under a busy pointer.
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
}

TEST_F(DeviceDialog, WatchdogEntriesDependOnOutputsAndTheResource)
{
    // Only a serial resource offers "Enable on Use". A module without outputs has nothing to
    // guard, so its list is disabled and holds one explanatory entry.
    const struct {
        const char *type;
        bool serial;
        std::vector<std::string> entries;
        bool enabled;
    } cases[] = {
        {"VX-5412", true, {"Disable", "Enable", "Enable on Use"}, true},
        {"VX-5412", false, {"Disable", "Enable"}, true},
        {"VX-1104", true, {"No Outputs"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.serial ? " on serial" : " on Ethernet"));
        auto model = Open("unregistered", c.serial ? serialComm : ethernetComm);
        SelectType(*model, c.type);
        EXPECT_EQ(model->Control(2244).entries, c.entries);
        EXPECT_EQ(model->Control(2244).enabled, c.enabled);
        // None of these types is a network module, so both the delay edit and the second watchdog
        // list are hidden and the line naming the network module, 2202, takes part instead.
        EXPECT_FALSE(model->Control(1003).visible);
        EXPECT_FALSE(model->Control(2245).visible);
        EXPECT_TRUE(model->Control(2202).visible);
        EXPECT_FALSE(model->Control(2246).visible);
        EXPECT_TRUE(model->Control(1042).enabled);
    }
}

TEST_F(DeviceDialog, DualPointSlotsChooseAndRegisterTheirModuleInformation)
{
    ModulePtr reported;
    // Finds the entry as loaded, before OK adds a second one with the same type id; the list read
    // from it is the starting point for the expected result.
    for (const auto &[key, module] : g_ModuleMap.Entries())
        if (module->GetTypeId() == kQb30)
            reported = module;
    ASSERT_TRUE(reported);
    const std::string reportedList = reported->GetChannelTypeList();
    Record stored = StoredDevice("1", long(kQb30), "VX-QB-30", reportedList);
    // Held by a smart pointer and then released, because OK exchanges the array in slot. The reset
    // further down takes over the one it leaves there.
    RecordPtr record = Owned(stored);
    SAFEARRAY *slot = record.release();

    auto model = Open("unregistered", serialComm, &slot);
    const auto &types = model->Control(2050).entries;
    EXPECT_EQ(std::count(types.begin(), types.end(), "VX-QB-30"), 1);
    EXPECT_EQ(Selected(*model, 2050), "VX-QB-30");
    std::vector<std::string> slots;
    // Each list covers one slot of two points, so the six lists describe the first twelve channel
    // types.
    for (const UINT list : kDualPointSlotLists) {
        EXPECT_TRUE(model->Control(list).visible);
        slots.push_back(Selected(*model, list));
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"DISCR_IN", "DISCR_IN", "DISCR_OUT", "DISCR_OUT", "AI-V10", "AI-V10"}));
    // A slot offers each type once, although the base's own list names it several times.
    EXPECT_EQ(model->Control(2061).entries, (std::vector<std::string>{"DISCR_IN", "DISCR_OUT", "AI-V10"}));

    ASSERT_TRUE(model->SetField(2061, "AI-V10"));
    EXPECT_TRUE(model->OnOK());
    // Builds the expected list independently of the dialog: the reported types are parsed and only
    // the pair at words 4 and 5, the slot behind 2061, is changed from DISCR_OUT to AI-V10.
    std::array<WORD, 16> words{};
    ParseTypeList(reportedList, words);
    words[4] = words[5] = CCis::FindTypeByName("AI-V10");
    const std::string chosen = FormatTypeList(words);
    EXPECT_EQ(TextFromEnd(slot, kDeviceChannelTypeList), chosen);
    // Modules are keyed by type id and channel list together, so a combination chosen in the
    // dialog needs an entry of its own. OK adds it, and without it the written record would refer
    // to a module the map does not hold.
    const ModulePtr generated = g_ModuleMap.Lookup(CMisMapKey(kQb30, chosen));
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->GetName(), "VX-QB-30");
    EXPECT_NE(TextFromEnd(slot, kDeviceConfigurationTable), "") << "the new module's defaults";
    record.reset(slot);

    // The generated entry does not name the base twice.
    auto again = Open("unregistered", serialComm);
    const auto &listed = again->Control(2050).entries;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "VX-QB-30"), 1);
}

TEST_F(DeviceDialog, CancelLeavesTheRecordAndOkBuildsItFresh)
{
    Record stored = StoredDevice("5", long(kVx3108), "VX-3108");
    RecordPtr record = Owned(stored);
    // get and not release: a cancelled dialog leaves the array alone, so record stays its owner
    // for this first part.
    SAFEARRAY *slot = record.get();
    auto model = Open("unregistered", serialComm, &slot);
    model->SetField(2051, "7");
    model->OnCancel();
    // The typed 7 lived only in the model; neither the pointer nor the stored address has changed.
    EXPECT_EQ(slot, record.get());
    EXPECT_EQ(CRecordReader(slot).Text(kDeviceAddress), "5");

    // From here OK replaces the array, so the smart pointer lets go of it first and would
    // otherwise free it a second time.
    record.release();
    // The second pass edits the record the first one wrote. The count stays 18 because OK builds a
    // new record; adding to the old one would make it grow with each edit.
    for (int edit = 0; edit < 2; ++edit) {
        auto again = Open("unregistered", serialComm, &slot);
        ASSERT_TRUE(again->SetField(2051, "7"));
        ASSERT_TRUE(again->OnOK());
        EXPECT_EQ(CRecordReader(slot).Count(), 18) << "edit " << edit;
    }
    record.reset(slot);
    const CRecordReader r(slot);
    EXPECT_EQ(r.Text(kDeviceAddress), "7");
    EXPECT_EQ(r.Integer(kDeviceTimeOut), 0);
    EXPECT_NE(r.Integer(kDeviceCanAddIOPoints), 0) << "an I/O module can have items";
    // The dialogs were opened under the name "unregistered", yet the record says "serial": the
    // name passed for opening is not what OK writes here.
    EXPECT_EQ(r.Text(kDeviceCommResource), "serial");
}

// ---- a scripted configurator on the fake product

std::mutex g_callLock;
// Calls in the order they were made, each with its argument. It outlives the single test, so it is
// cleared in SetUp and before a check that counts calls from zero.
std::vector<std::string> g_calls;
// The statuses the next calls return. They are globals because the configurator is created through
// a product hook, so a test has no object to set them on. A test that changes one puts 0 back at
// its end.
DWORD g_factoryStatus = 0;
DWORD g_firmwareStatus = 0;

// Records each call instead of talking to hardware, so a test can check both the order and the
// milliseconds. Only the factory flag and the firmware read can be made to fail; the other calls
// report success.
class ScriptedConfigurator final : public CVXConfigurator {
public:
    using CVXConfigurator::CVXConfigurator;
    DWORD SetFactoryFlag(BOOL factory, SAFEARRAY **) override { return Call("factory " + std::to_string(factory), g_factoryStatus); }
    DWORD SetPowerupWatchdogDelay(DWORD ms, SAFEARRAY **) override { return Call("powerup " + std::to_string(ms)); }
    DWORD SetWatchdogDelay(DWORD ms, SAFEARRAY **) override { return Call("watchdog " + std::to_string(ms)); }
    DWORD SetModuleWatchdog(DWORD ms, SAFEARRAY **) override { return Call("module " + std::to_string(ms)); }
    DWORD Persist(SAFEARRAY **) override { return Call("persist"); }
    DWORD ReadFirmwareRevision(SAFEARRAY **, std::string &text) override
    {
        // The text is filled in even when the status says failure. A dialog that looked at the
        // text alone would show "0207" after a timeout, and the firmware test would notice.
        text = "0207";
        return Call("firmware", g_firmwareStatus);
    }

private:
    static DWORD Call(const std::string &what, DWORD status = 0)
    {
        // Keeps the log intact should calls arrive from more than one thread.
        std::lock_guard hold(g_callLock);
        g_calls.push_back(what);
        return status;
    }
};

// The hook reports errors by status, so an exception from the constructor is turned into its code
// here and *out is left as it was.
DWORD MakeScripted(const char *commName, std::shared_ptr<CVXConfigurator> *out)
{
    try {
        *out = std::make_shared<ScriptedConfigurator>(commName);
        return 0;
    } catch (const CHSStatusError &e) {
        return e.code;
    }
}

// Puts a server with the fake product under the dialog, so that the resource name "fake" leads to
// a ScriptedConfigurator.
class ScriptedDeviceDialog : public DeviceDialog {
protected:
    Record fakeComm = FakeCommRecord();

    void SetUp() override
    {
        // The order matters: the hooks are copied after the fake product is installed, so only the
        // configurator's creation changes, and they are in place before the server starts.
        VxTestInstallFakeProduct();
        CProductHooks hooks = ProductHooks();
        hooks.CreateConfigurator = MakeScripted;
        InstallProductHooks(hooks);
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        // The name has to equal the one the tests pass to Open, because the dialog finds the
        // resource by it.
        ASSERT_EQ(AddCommResource("fake", fakeComm.Get(), nullptr, 1, nullptr), 0u);
        g_calls.clear();
    }
    void TearDown() override { TerminateHSIOServer(); }
};

TEST_F(ScriptedDeviceDialog, OkWritesTheNetworkModuleAndSkipsTheRestWhenAWriteFails)
{
    // The first call comes from opening, the rest from OK. Once the factory flag fails, no further
    // write is tried, so both failing rows end after it. 12345 has no status text and gets the
    // general sentence instead.
    const struct {
        const char *what;
        DWORD factoryStatus;
        std::vector<std::string> calls;
        std::string warning;
    } cases[] = {
        {"writes succeed", 0, {"firmware", "factory 1", "powerup 5000", "watchdog 0", "persist"}, ""},
        {"the factory flag times out", HS_TIMEOUT, {"firmware", "factory 1"}, StatusText(HS_TIMEOUT)},
        {"a failure without a text", 12345, {"firmware", "factory 1"}, "Device not responding."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share the log and the factory status, so both are set before Open makes its
        // first call.
        g_calls.clear();
        g_factoryStatus = c.factoryStatus;
        Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
        SAFEARRAY *slot = Owned(stored).release();
        const size_t before = ui.Messages().size();
        auto model = Open("fake", fakeComm, &slot);
        // A failed write does not keep the dialog open: OK warns, still writes the record and
        // returns true.
        EXPECT_TRUE(model->OnOK());
        EXPECT_EQ(g_calls, c.calls);
        const RecordPtr written(slot);
        EXPECT_EQ(CRecordReader(slot).Count(), 18);
        const bool warned = !c.warning.empty();
        // The configuration table tells the two outcomes apart in the record: "0000" after
        // complete writes, empty when the remaining steps were left out.
        EXPECT_EQ(TextFromEnd(slot, kDeviceConfigurationTable), warned ? "" : "0000") << "skipped after a failure";
        const auto messages = ui.Messages();
        ASSERT_EQ(messages.size(), before + (warned ? 1 : 0));
        if (warned) {
            EXPECT_EQ(messages.back(),
                      (RecordedMessage{c.warning, "Warning", MessageIcon::Exclamation, MessageButtons::Ok}));
        }
    }
    g_factoryStatus = 0;
}

TEST_F(ScriptedDeviceDialog, AnIOModuleWithOutputsSetsBothWatchdogs)
{
    // The last two arguments are the watchdog mode and its delay, read back below as 1 and 3000.
    Record stored = StoredDevice("1", long(kVx5412), "VX-5412", "", 1, 3000);
    SAFEARRAY *slot = Owned(stored).release();
    auto model = Open("fake", fakeComm, &slot);
    EXPECT_EQ(model->Control(2244).entries, (std::vector<std::string>{"Disable", "Enable"})) << "not serial";
    EXPECT_TRUE(model->OnOK());
    // One stored delay goes out twice, to the watchdog and to the module, before the settings are
    // made persistent. No firmware is read, because this is not a network module.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"watchdog 3000", "module 3000", "persist"}));
    const RecordPtr written(slot);
    EXPECT_EQ(IntegerFromEnd(slot, kDeviceWatchdogMode), 1);
    EXPECT_EQ(IntegerFromEnd(slot, kDeviceWatchdogDelay), 3000);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ScriptedDeviceDialog, TheFirmwareLineShowsOnlyWhatWasRead)
{
    const struct {
        DWORD status;
        bool visible;
    } cases[] = {{0, true}, {HS_TIMEOUT, false}};
    for (const auto &c : cases) {
        // Set before Open, since the firmware is read while the dialog initialises.
        g_firmwareStatus = c.status;
        Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
        SAFEARRAY *slot = stored.Get();
        auto model = Open("fake", fakeComm, &slot);
        EXPECT_EQ(model->Control(2332).visible, c.visible) << c.status;
        if (c.visible) {
            EXPECT_EQ(model->Control(2332).text, "Firmware Rev. 0207");
        }
        // Another network type than the stored one reads nothing.
        g_calls.clear();
        // The revision belongs to the stored type. With another one selected the line has to
        // disappear, and the empty log shows that no attempt was made to read it anew.
        SelectType(*model, "VX-2006");
        EXPECT_FALSE(model->Control(2332).visible);
        EXPECT_TRUE(g_calls.empty());
    }
    g_firmwareStatus = 0;
}

// ---- the serial simulator

// Ends every dialog as planned, after setting the planned fields; no window.
class PlannedDialogs final : public DialogFactory {
public:
    // fields holds one "id=text" per line, applied from the top, so a later line acts on what the
    // earlier ones changed.
    PlannedDialogs(UIServices &ui, bool ok, std::string fields) : m_ui(ui), m_ok(ok), m_fields(std::move(fields)) {}
    UIServices &UI() override { return m_ui; }
    std::unique_ptr<WindowScope> OpenWindow() override { return std::make_unique<WindowScope>(); }
    // Claims every template, so whichever dialog is asked for goes through Run.
    bool Has(UINT) override { return true; }
    int Run(CVxDialogModel &model) override
    {
        size_t at = 0;
        while (at < m_fields.size()) {
            // The last line has no line break: find returns npos, which min cuts to the length of
            // the text, and at then becomes one more than that and ends the loop. For "2055=Dev
            // 9\n2050=VX-2100" the steps are 0 to 10 and 11 to 23.
            const size_t end = std::min(m_fields.find('\n', at), m_fields.size());
            const std::string line = m_fields.substr(at, end - at);
            // Only the first "=" separates, so a value may contain further ones.
            const size_t eq = line.find('=');
            EXPECT_TRUE(model.SetField(UINT(std::stoul(line.substr(0, eq))), line.substr(eq + 1))) << line;
            at = end + 1;
        }
        // If OnOK refuses, the plan has nothing more to offer, so the dialog is cancelled; waiting
        // for another attempt would never end.
        if (m_ok && model.OnOK())
            return kDialogOk;
        model.OnCancel();
        return kDialogCancel;
    }

private:
    UIServices &m_ui;
    bool m_ok;
    std::string m_fields;
};

class SimulatedDeviceDialog : public DeviceDialog {
protected:
    // PlannedDialogs keeps a reference to ui, so it has to be gone before the fixture's members
    // are destroyed.
    void TearDown() override { InstallDialogFactory(nullptr); }

    void Plan(bool ok, std::string fields = "")
    {
        InstallDialogFactory(std::make_unique<PlannedDialogs>(ui, ok, std::move(fields)));
    }

    // One "caption|text" line per message, so comparing with an empty string proves that nothing
    // was shown, and a failure prints what was.
    std::string Messages() const
    {
        std::string text;
        for (const RecordedMessage &m : ui.Messages())
            text += m.caption + "|" + m.text + "\n";
        return text;
    }
};

TEST_F(SimulatedDeviceDialog, OpeningReadsTheFirmwareAndOkWritesTheNetworkModule)
{
    SerialNetwork net;
    Record stored = StoredDevice("0", long(kVx2100), "VX-2100");
    {
        SAFEARRAY *slot = stored.Get();
        // Opened directly and not through ConfigureDevice, to separate what opening sends from
        // what OK sends. The inner block ends this dialog before the record is handed over below.
        auto model = Open("serial", net.comm, &slot);
        EXPECT_EQ(net.Received(), (std::vector<std::string>{">00!eE6"}));
        EXPECT_TRUE(model->Control(2332).visible);
        EXPECT_EQ(model->Control(2332).text, "Firmware Rev. 0100");
    }
    // Without this the read made by the first dialog would stand in front of the frames of the
    // second.
    net.sim->Log().Clear();

    SAFEARRAY *slot = Owned(stored).release();
    char name[256] = "net";
    Plan(true);
    EXPECT_EQ(ConfigureDevice("serial", net.comm.Get(), name, &slot, nullptr), 0u);
    const RecordPtr written(slot);
    // These are the calls the scripted configurator logs, as seen on the line: after the firmware
    // read and the factory flag, the power-up delay of 5000 ms travels as 01F4, which is 500 tens
    // of milliseconds, and the watchdog delay as 0000.
    EXPECT_EQ(net.Received(), (std::vector<std::string>{">00!eE6", ">00!X009", ">00!V01F4B2", ">00!Q000092"}));
    const CRecordReader r(slot);
    EXPECT_EQ(r.Count(), 18);
    EXPECT_EQ(r.Integer(kDeviceTimeOut), 0);
    EXPECT_EQ(IntegerFromEnd(slot, kDeviceStartupConfig), 0);
    EXPECT_EQ(IntegerFromEnd(slot, kDeviceWatchdogDelay), 0);
    EXPECT_EQ(TextFromEnd(slot, kDeviceConfigurationTable), "0000");
    EXPECT_EQ(Messages(), "");
    // The plan changes no field, so the name comes back as it was given.
    EXPECT_STREQ(name, "net");
}

TEST_F(SimulatedDeviceDialog, ANewDeviceSendsNothingAtOpening)
{
    SerialNetwork net;
    // A null record marks a new device. There is no stored module whose firmware could be read, so
    // even a network with a module at address 0 hears nothing.
    SAFEARRAY *none = nullptr;
    char name[256] = "dev";
    Plan(false);
    EXPECT_EQ(ConfigureDevice("serial", net.comm.Get(), name, &none, nullptr), DWORD(HS_CANCELLED));
    EXPECT_TRUE(net.Received().empty());
    // A cancel must not leave a half-made record for the caller to free.
    EXPECT_EQ(none, nullptr);
}

TEST_F(SimulatedDeviceDialog, AResourceTheServerDoesNotKnowWarnsAndStillWrites)
{
    SerialNetwork net;
    SAFEARRAY *none = nullptr;
    char name[256] = "dev";
    Plan(true, "2055=Dev 9\n2050=VX-2100");
    // The comm record describes the simulator's port, but the server looks the resource up by name
    // and knows none called "elsewhere". The result is a warning, a complete record and the status
    // 0.
    EXPECT_EQ(ConfigureDevice("elsewhere", net.comm.Get(), name, &none, nullptr), 0u);
    ASSERT_NE(none, nullptr);
    const RecordPtr written(none);
    EXPECT_EQ(CRecordReader(none).Count(), 18);
    EXPECT_EQ(CRecordReader(none).Text(kDeviceType), "VX-2100");
    // The new name travels back through the caller's buffer.
    EXPECT_STREQ(name, "Dev 9");
    EXPECT_EQ(Messages(), "Warning|" + StatusText(HS_GENERAL_ERROR) + "\n");
    EXPECT_TRUE(net.Received().empty());
}

TEST_F(SimulatedDeviceDialog, AnIOModuleShowsTheNetworkModuleAtItsTens)
{
    SerialNetwork net;
    Record netRecord = SerialDeviceRecord({20, long(kVx2100)});
    // Registers a network module at 20, so that the dialog has something to find for the addresses
    // 21 to 29.
    ASSERT_EQ(AddDevice(net.port, "net", netRecord.Get(), nullptr, 1, nullptr), 0u);
    Record stored = StoredDevice("23", long(kVx3108), "VX-3108");
    SAFEARRAY *slot = stored.Get();
    auto model = Open("serial", net.comm, &slot);
    EXPECT_EQ(model->Control(2051).text, "23");
    // 23 is taken down to its tens, and at 20 the server knows "net". 35 leads to 30 below, where
    // nothing is registered.
    EXPECT_EQ(model->Control(2202).text, "net at 20");
    model->SetText(2051, "35");
    EXPECT_EQ(model->Control(2202).text, "Undefined");
    // A registered serial resource offers "Enable on Use" and address 31.
    SelectType(*model, "VX-5412");
    EXPECT_EQ(model->Control(2244).entries.size(), 3u);
    ASSERT_TRUE(model->SetField(2051, "31"));
    EXPECT_EQ(model->Control(2051).text, "31");
}

} // namespace
