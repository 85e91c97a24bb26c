// The device dialog's hardware side without any window: the module id check,
// the device-versus-file comparison and the Reset and Snapshot sequences,
// each against a configurator that plays a table of outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>

#include <hsqapi.h>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "configurators/ethernet_configurator.h"
#include "device_dialog_fixture.h"
#include "device_question.h"
#include "configurators/serial_exchange.h"
#include "dialogmodels/device_actions.h"
#include "dialogmodels/device_compare.h"
#include "dialogmodels/diff_model.h"
#include "dialogs/diff_dialog.h"
#include "dialogs/qt_dialog_runner.h"
#include "fake_ui_services.h"
#include "mis/mapkey.h"
#include "mis/modulemap.h"
#include "mis/startup.h"
#include "records/record_builders.h"
#include "strings/server_strings.h"
#include "core/status.h"
#include "strings/status_codes.h"

using namespace vx::ui;

namespace {

// The types are chosen for the reads they cause: kVx1104 needs the table alone, kVx3108 the table
// and the deadband, and kVx5412 all four texts when the configurator is of the Ethernet kind.
constexpr DWORD kVx1104 = 0x155; // four discrete inputs
constexpr DWORD kVx3108 = 0x181; // eight analog inputs
constexpr DWORD kVx5412 = 0x1A5; // discrete inputs, analog outputs, count inputs
constexpr DWORD kQb30 = 0x217;   // dual-point base

// What the module "holds", what each operation answers, and what was asked.
struct ModuleScript {
    // The key is the whole call text, arguments included where the configurator records them:
    // "Reset", but "SetFactoryFlag 1" and "ReadModuleInfo 7". A key that does not match the call
    // exactly has no effect, and the call succeeds.
    std::map<std::string, DWORD> status; // by operation; missing: 0
    // The id of kVx5412, in the four hex digits in which a module reports it.
    std::string moduleId = "01A5";
    std::string moduleInfo;
    DeviceSettingTexts settings;
    std::string firmware = "0100";
    // Reads that store their text and fail all the same.
    std::vector<std::string> storeDespiteFailure;
    // In the order they were made, failed ones included.
    std::vector<std::string> calls;

    // The call is noted before its status is looked up, so a test can see where a sequence
    // stopped: the failing operation is the last entry.
    DWORD Answer(const std::string &operation)
    {
        calls.push_back(operation);
        const auto it = status.find(operation);
        return it == status.end() ? 0 : it->second;
    }
};

// Plays the script as a configurator of the Ethernet kind (Base
// CVXEthernetConfigurator) or of another kind (Base CVXConfigurator).
template <class Base> class ScriptedConfigurator final : public Base {
public:
    // Holds a reference to the script, not a copy. A test may therefore change the script after
    // making the configurator, and the next call follows the new contents.
    ScriptedConfigurator(const std::string &comm, ModuleScript &script) : Base(comm), m_s(script) {}

    DWORD ReadModuleId(SAFEARRAY **, std::string &text) override
    {
        // The text is filled only on success; after a failed read the caller's string is left as
        // it was.
        const DWORD st = m_s.Answer("ReadModuleId");
        if (!st)
            text = m_s.moduleId;
        return st;
    }
    DWORD ReadModuleInfo(int address, std::string &text) override
    {
        // The address becomes part of the call text, so the log shows which address was asked.
        const DWORD st = m_s.Answer("ReadModuleInfo " + std::to_string(address));
        if (!st)
            text = m_s.moduleInfo;
        return st;
    }
    DWORD ReadConfiguration(int count, std::span<const WORD> counts, SAFEARRAY **record) override
    {
        // The count and then each entry of counts go into the text. Four channels of one point
        // each give "ReadConfiguration 4 1 1 1 1".
        std::string call = "ReadConfiguration " + std::to_string(count);
        for (WORD c : counts)
            call += " " + std::to_string(c);
        return Put(call, record, kDeviceConfigurationTable, m_s.settings.configurationTable);
    }
    DWORD ReadWatchdog(int, std::span<const WORD>, SAFEARRAY **record) override
    {
        // The count arguments are not recorded for this read; the configuration read already shows
        // them.
        return Put("ReadWatchdog", record, kDeviceWatchdogSettings, m_s.settings.watchdog);
    }
    DWORD ReadPowerupValues(SAFEARRAY **record) override
    {
        return Put("ReadPowerupValues", record, kDevicePowerupSettings, m_s.settings.powerup);
    }
    DWORD ReadDeadband(SAFEARRAY **record) override
    {
        return Put("ReadDeadband", record, kDeviceDeadbandConfiguration, m_s.settings.deadband);
    }
    DWORD ReadFirmwareRevision(SAFEARRAY **, std::string &text) override
    {
        const DWORD st = m_s.Answer("ReadFirmwareRevision");
        if (!st)
            text = m_s.firmware;
        return st;
    }
    DWORD SetFactoryFlag(BOOL factory, SAFEARRAY **) override
    {
        // The flag is part of the key, so setting and clearing it can be answered differently and
        // told apart in the log.
        return m_s.Answer(std::string("SetFactoryFlag ") + (factory ? "1" : "0"));
    }
    DWORD Reset(SAFEARRAY **) override { return m_s.Answer("Reset"); }
    DWORD Snapshot(SAFEARRAY **) override { return m_s.Answer("Snapshot"); }

private:
    // Shared by the reads that write into the device record: it logs the call, then stores the
    // scripted text in the column given by k.
    DWORD Put(const std::string &call, SAFEARRAY **record, long k, const std::string &text)
    {
        const DWORD st = m_s.Answer(call);
        // Normally a failed read stores nothing. A call listed in storeDespiteFailure stores its
        // text and still returns the failure, which lets a test see whether the comparison cleans
        // up after it.
        if (!st || std::find(m_s.storeDespiteFailure.begin(), m_s.storeDespiteFailure.end(), call) !=
                       m_s.storeDespiteFailure.end())
            PutTailText(record, k, text);
        return st;
    }
    ModuleScript &m_s;
};

// Answers the device-or-file question with the choice given (Cancel ends
// the dialog with Cancel); every template run is kept.
class AnsweringFactory final : public DialogFactory {
public:
    UIServices &UI() override { return ui; }
    std::unique_ptr<WindowScope> OpenWindow() override { return std::make_unique<WindowScope>(); }
    bool Has(UINT) override { return true; }
    int Run(CVxDialogModel &model) override
    {
        // An empty list afterwards means that no question was asked, which several tests check.
        runs.push_back(model.TemplateId());
        return devtest::AnswerDeviceOrFile(model, choice);
    }

    FakeUIServices ui;
    // Cancel by default, so a question that a test did not expect turns the result into
    // HS_CANCELLED instead of passing as agreement.
    int32_t choice = CDiffModel::kChoiceCancel;
    std::vector<UINT> runs;
};

// All four texts are filled, unlike a file for a serial device, so that a lost or exchanged text
// shows in ExpectTexts.
const DeviceSettingTexts kFile{"0001020304", "0100012C020003FFFF0000", "0000?0000", "00030001"};

// The resource name is always "eth", the one SetUp adds. The slot list matters only for a
// dual-point base and is empty for the others.
RecordPtr DeviceRecord(DWORD typeId, const std::string &address, const DeviceSettingTexts &texts,
                       const std::string &channelTypes = "")
{
    RecordPtr record;
    EXPECT_EQ(BuildDeviceRecord(record.put(), 1, LONG(typeId), TRUE, 100.0, 100, 1, 0, 5000, 0, 5000, address, "VX",
                                "eth", texts.configurationTable, texts.watchdog, texts.powerup, texts.deadband,
                                channelTypes),
              0u);
    return record;
}

ModulePtr ModuleOfType(DWORD typeId, const std::string &channelTypes = "")
{
    return g_ModuleMap.Lookup(CMisMapKey(typeId, channelTypes));
}

// Read in binary so that the line ends reach the parser unchanged. A file that cannot be opened
// gives an empty string.
std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The server is real but only has to know the resource "eth"; everything a module would answer
// comes from the script, through the configurators that Maker supplies.
class DeviceHardware : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        devtest::LoadTestModules();
    }

    void SetUp() override
    {
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm;
        comm.I2(1).I4(1000).Text("Ethernet").Text("127.0.0.1").I4(1000);
        // CompareWithDevice refuses a name the server does not know with HS_COMM_PORT_BIND, so the
        // resource has to exist although no module is behind it.
        ASSERT_EQ(AddCommResource("eth", comm.Get(), nullptr, 1, nullptr), 0u);
    }
    void TearDown() override { TerminateHSIOServer(); }

    ModuleScript script;
    AnsweringFactory factory;

    // Makes configurators of the Ethernet kind, or of another kind.
    ConfiguratorMaker Maker(bool ethernet = true)
    {
        // The return type is written out because the two branches return different pointer types.
        // The lambda keeps this, so a maker is good only as long as the fixture, and all the
        // configurators it makes share one script.
        return [this, ethernet]() -> std::unique_ptr<CVXConfigurator> {
            if (ethernet)
                return std::make_unique<ScriptedConfigurator<CVXEthernetConfigurator>>("eth", script);
            return std::make_unique<ScriptedConfigurator<CVXConfigurator>>("eth", script);
        };
    }

    DWORD Compare(RecordPtr &record, DWORD typeId, bool ethernet = true)
    {
        const ModulePtr module = ModuleOfType(typeId);
        EXPECT_NE(module, nullptr);
        SAFEARRAY *r = record.get();
        // Returns the status and leaves the outcome in the record, so a test checks three things
        // afterwards: the status, the calls in the script and the four texts.
        const DWORD st = CompareWithDevice(&r, *module, "eth", Maker(ethernet), factory);
        EXPECT_EQ(r, record.get()) << "the record is changed in place";
        return st;
    }
};

std::vector<std::string> Calls(std::initializer_list<const char *> calls) { return {calls.begin(), calls.end()}; }

// Four separate checks, so a failure names the text that is wrong.
void ExpectTexts(SAFEARRAY *record, const DeviceSettingTexts &texts)
{
    const DeviceSettingTexts held = DeviceSettingTexts::Of(record);
    EXPECT_EQ(held.configurationTable, texts.configurationTable);
    EXPECT_EQ(held.watchdog, texts.watchdog);
    EXPECT_EQ(held.powerup, texts.powerup);
    EXPECT_EQ(held.deadband, texts.deadband);
}

} // namespace

TEST(DeviceHardwareTexts, AreTheSystemsOwn)
{
    const struct {
        UINT id;
        const char *text;
    } texts[] = {
        {1217, "Device not responding."},
        {1218, "The module at this address does\nnot match the selected type."},
        {1317, "No device found at specified address."},
        {1318, "Snapshot successful."},
        {1319, "Reset successful"},
        {1329, "Device address must be between 0 and 249 and not end in 0."},
        {1335, "Network Module address must be between 0 and 249 and end in 0."},
        {1342, "The requested operation will overwrite any of the power-up\nsettings you have saved for individual "
               "channels.\nDo you want to continue with snapshot?"},
    };
    // Compared character by character, including the line breaks inside the texts.
    for (const auto &t : texts)
        EXPECT_EQ(LoadResourceString(t.id), t.text) << t.id;
}

TEST(ModuleIdText, FourHexDigitsOrNoType)
{
    const struct {
        const char *text;
        WORD id;
    } cases[] = {{"01A5", 0x1A5}, {"01a5", 0x1A5}, {"FFFF", 0xFFFF}, {"", 0xFFFF},
                 {"1A5", 0xFFFF}, {"01A5 ", 0xFFFF}, {"01G5", 0xFFFF}, {"-1A5", 0xFFFF}};
    // Exactly four characters, each a hex digit in either case. "-1A5" has the right length and
    // "01A5 " a valid start, and a plain number conversion would take both. 0xFFFF stands for no
    // type, so a module that reports "FFFF" looks the same as an unreadable one.
    for (const auto &c : cases)
        EXPECT_EQ(ParseModuleIdText(c.text), c.id) << '"' << c.text << '"';
}

TEST_F(DeviceHardware, CheckModuleIdComparesTheIdAndADualPointBasesSlots)
{
    std::string reported;
    for (const auto &[key, module] : g_ModuleMap.Entries())
        if (key.GetTypeId() == kQb30)
            reported = module->GetChannelTypeList();
    // Without the dual-point module loaded, the slot cases below would compare against an empty
    // list.
    ASSERT_FALSE(reported.empty());
    // 48 zeros with the first four replaced by 0103, then 16 more: 64 digits, or 16 entries of
    // four. Only the first entry names a type, which is not what the module has.
    const std::string otherSlots = std::string(48, '0').replace(0, 4, "0103") + std::string(16, '0');

    // The id decides first, and the module information is read only for a dual-point base whose id
    // already matches. An empty or malformed id counts as a mismatch even though the read itself
    // succeeded, while a failed read gives its own status.
    const struct {
        const char *what;
        DWORD typeId;
        std::string slotList;
        std::string id;
        DWORD readStatus;
        DWORD expected;
        std::vector<std::string> calls;
    } cases[] = {
        {"same type", kVx5412, "", "01A5", 0, 0, Calls({"ReadModuleId"})},
        {"another type", kVx5412, "", "0181", 0, VX_MODULE_TYPE_MISMATCH, Calls({"ReadModuleId"})},
        {"nothing read", kVx5412, "", "", 0, VX_MODULE_TYPE_MISMATCH, Calls({"ReadModuleId"})},
        {"no hex id", kVx5412, "", "01Z5", 0, VX_MODULE_TYPE_MISMATCH, Calls({"ReadModuleId"})},
        {"no answer", kVx5412, "", "01A5", HS_TIMEOUT, HS_TIMEOUT, Calls({"ReadModuleId"})},
        {"dual-point, its slots", kQb30, reported, "0217", 0, 0, Calls({"ReadModuleId", "ReadModuleInfo 7"})},
        {"dual-point, other slots", kQb30, otherSlots, "0217", 0, VX_MODULE_TYPE_MISMATCH,
         Calls({"ReadModuleId", "ReadModuleInfo 7"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        script = {};
        script.moduleId = c.id;
        // Set for every case; the log shows that the plain modules never read it.
        script.moduleInfo = FileText(std::string(VX_TEST_DATA_DIR) + "/mis/vxqb30.mis");
        if (c.readStatus)
            script.status["ReadModuleId"] = c.readStatus;
        RecordPtr record = DeviceRecord(c.typeId, "7", kFile, c.slotList);
        SAFEARRAY *r = record.get();
        auto configurator = Maker()();
        EXPECT_EQ(CheckModuleId(*configurator, &r, c.typeId, c.slotList, 7), c.expected);
        EXPECT_EQ(script.calls, c.calls);
    }

    // A failed information read is returned as it is; an unreadable text is
    // no slot list the dialog could hold.
    script = {};
    script.moduleId = "0217";
    script.status["ReadModuleInfo 7"] = HS_TIMEOUT;
    RecordPtr record = DeviceRecord(kQb30, "7", kFile, reported);
    SAFEARRAY *r = record.get();
    // One configurator serves both checks below. It refers to the script, so clearing the status
    // and changing the text is enough for the second.
    auto configurator = Maker()();
    EXPECT_EQ(CheckModuleId(*configurator, &r, kQb30, reported, 7), DWORD(HS_TIMEOUT));
    script.status.clear();
    script.moduleInfo = "not module information";
    EXPECT_EQ(CheckModuleId(*configurator, &r, kQb30, reported, 7), VX_MODULE_TYPE_MISMATCH);
}

TEST_F(DeviceHardware, EqualSettingsAskNothingAndKeepTheModules)
{
    // The watchdog texts differ in their delay and value count only; the
    // module's deadband is its own, and equal.
    script.settings = kFile;
    // The first 8 characters are new and the rest is the file's. The settings still count as the
    // same, but the module's text can be told from the file's in the record.
    script.settings.watchdog = "0101F401" + kFile.watchdog.substr(8);
    RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
    EXPECT_EQ(Compare(record, kVx5412), 0u);
    EXPECT_TRUE(factory.runs.empty()) << "no question";
    ASSERT_EQ(script.calls.size(), 4u);
    // Only the first 20 characters are compared: the name and the count 8. The point counts of the
    // channels are left open here.
    EXPECT_EQ(script.calls[0].substr(0, 20), "ReadConfiguration 8 ");
    EXPECT_EQ(std::vector<std::string>(script.calls.begin() + 1, script.calls.end()),
              Calls({"ReadWatchdog", "ReadPowerupValues", "ReadDeadband"}));
    // Although nobody was asked, the record now holds the module's texts; the changed watchdog
    // head proves it.
    ExpectTexts(record.get(), script.settings);

    // Texts shorter than the head compare as empty.
    const struct {
        const char *file, *device;
        bool same;
    } watchdogs[] = {{"", "0101F4", true}, {"0100012C02", "0101F401", true}, {"0100012C0200", "0100012C0201", false}};
    // The head is 10 characters long. "0100012C02" is the head alone and "0101F401" is shorter
    // still, so both leave nothing to compare and are the same. In the last pair the rests are
    // "00" and "01", which differ.
    for (const auto &w : watchdogs) {
        DeviceSettingTexts file = kFile, device = kFile;
        file.watchdog = w.file;
        device.watchdog = w.device;
        EXPECT_EQ(SameDeviceSettings(file, device, true), w.same) << w.file << " / " << w.device;
    }
    DeviceSettingTexts device = kFile;
    device.deadband = "00030000";
    // The last argument says whether the deadband counts; the same pair of texts differs with true
    // and is equal with false.
    EXPECT_FALSE(SameDeviceSettings(kFile, device, true));
    EXPECT_TRUE(SameDeviceSettings(kFile, device, false));
}

TEST_F(DeviceHardware, DifferentSettingsAskWhichSideWins)
{
    const DeviceSettingTexts module{"0101020304", "0100012C020003FFFF0001", "0001?0000", "00030002"};
    // The reads have put the module's texts into the record before the question is asked. Device
    // leaves them there, File writes the file's back, and Cancel leaves the module's in place too:
    // its caller learns from HS_CANCELLED that the record is not to be used.
    const struct {
        const char *what;
        int32_t choice;
        DWORD expected;
        DeviceSettingTexts held;
    } cases[] = {
        {"Device", CDiffModel::kChoiceDevice, 0, module},
        {"File", CDiffModel::kChoiceFile, 0, kFile},
        {"Cancel", CDiffModel::kChoiceCancel, HS_CANCELLED, module},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh script for each case empties the call log and any status set before.
        script = {};
        script.settings = module;
        factory.choice = c.choice;
        factory.runs.clear();
        RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
        EXPECT_EQ(Compare(record, kVx5412), c.expected);
        EXPECT_EQ(factory.runs, std::vector<UINT>{IDD_DIFF});
        ExpectTexts(record.get(), c.held);
    }
}

TEST_F(DeviceHardware, WhatIsReadDependsOnTheModuleAndTheConfigurator)
{
    const DeviceSettingTexts module{"0001020304", "0100012C020003FFFF0001", "0001?0000", "00030002"};
    factory.choice = CDiffModel::kChoiceFile;

    // Without outputs: neither watchdog nor power-up values are read, and
    // the file's stay; discrete inputs take no deadband.
    script.settings = module;
    RecordPtr noOutputs = DeviceRecord(kVx1104, "2", kFile);
    // The script's watchdog and power-up texts differ from the file's, yet no question follows,
    // because they are not read. The table is the same on both sides.
    EXPECT_EQ(Compare(noOutputs, kVx1104), 0u);
    EXPECT_EQ(script.calls, Calls({"ReadConfiguration 4 1 1 1 1"}));
    EXPECT_TRUE(factory.runs.empty());
    ExpectTexts(noOutputs.get(), kFile);

    // Analog inputs on the Ethernet kind: the deadband is read and compared.
    script = {};
    script.settings = module;
    RecordPtr analog = DeviceRecord(kVx3108, "1", kFile);
    // The table is equal and neither watchdog nor power-up is read, so the deadband alone brings
    // up the question.
    EXPECT_EQ(Compare(analog, kVx3108), 0u);
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[1], "ReadDeadband");
    EXPECT_EQ(factory.runs, std::vector<UINT>{IDD_DIFF});
    ExpectTexts(analog.get(), kFile);

    // Another kind of configurator (serial): no deadband read or compared.
    script = {};
    script.settings = module;
    // The three texts a serial configurator does read are made equal, which leaves the deadband as
    // the only difference. It must go unnoticed.
    script.settings.configurationTable = kFile.configurationTable;
    script.settings.watchdog = kFile.watchdog;
    script.settings.powerup = kFile.powerup;
    factory.runs.clear();
    RecordPtr serial = DeviceRecord(kVx5412, "2", kFile);
    EXPECT_EQ(Compare(serial, kVx5412, false), 0u);
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "ReadDeadband"), 0);
    EXPECT_TRUE(factory.runs.empty());

    // A firmware without deadband (32839) is compared without it, and "File"
    // restores the other three texts only.
    script = {};
    script.settings = module;
    // This status from the deadband read is taken as the lack of the feature and not as a failure;
    // the result is still 0. A timeout on the same read ends the comparison, as the next test
    // shows.
    script.status["ReadDeadband"] = HS_UNKNOWN_ERROR;
    // The failed read leaves the module's deadband in the record, so the test can tell which texts
    // File writes back.
    script.storeDespiteFailure = {"ReadDeadband"};
    RecordPtr lacking = DeviceRecord(kVx5412, "2", kFile);
    EXPECT_EQ(Compare(lacking, kVx5412), 0u);
    EXPECT_EQ(factory.runs, std::vector<UINT>{IDD_DIFF});
    DeviceSettingTexts expected = kFile;
    // The deadband stays as the read left it, since File does not restore a text that was not
    // compared.
    expected.deadband = module.deadband;
    ExpectTexts(lacking.get(), expected);

    script.settings = kFile;
    // Now the deadband is the only difference, and with this firmware it brings up no question.
    script.settings.deadband = module.deadband;
    factory.runs.clear();
    RecordPtr equal = DeviceRecord(kVx5412, "2", kFile);
    EXPECT_EQ(Compare(equal, kVx5412), 0u);
    EXPECT_TRUE(factory.runs.empty()) << "the deadband is not compared";
}

TEST_F(DeviceHardware, AFailedComparisonLeavesTheFilesTexts)
{
    const DeviceSettingTexts module{"0101020304", "0100012C020003FFFF0001", "0001?0000", "00030002"};
    const struct {
        const char *failing;
        DWORD status;
    } cases[] = {
        {"ReadWatchdog", HS_TIMEOUT},
        {"ReadPowerupValues", VX_UNKNOWN_SERVER_ERROR},
        {"ReadDeadband", HS_TIMEOUT},
    };
    // Each failure comes after at least the table has been stored in the record, so the file's
    // texts are there at the end only because they were put back. The failing call is the last one
    // made, and no question is asked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        script = {};
        script.settings = module;
        script.status[c.failing] = c.status;
        RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
        EXPECT_EQ(Compare(record, kVx5412), c.status);
        EXPECT_EQ(script.calls.back(), c.failing);
        EXPECT_TRUE(factory.runs.empty());
        ExpectTexts(record.get(), kFile);
    }

    // A resource the server does not know: its status before anything else.
    script = {};
    RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
    SAFEARRAY *r = record.get();
    EXPECT_EQ(CompareWithDevice(&r, *ModuleOfType(kVx5412), "nowhere", Maker(), factory), DWORD(HS_COMM_PORT_BIND));
    // No configurator: the status it was refused with.
    const ConfiguratorMaker none = []() -> std::unique_ptr<CVXConfigurator> { ThrowStatus(HS_GENERAL_ERROR); };
    // The maker throws its status instead of returning a pointer; the comparison turns that into a
    // return value, so no exception reaches the dialog.
    EXPECT_EQ(CompareWithDevice(&r, *ModuleOfType(kVx5412), "eth", none, factory), DWORD(HS_GENERAL_ERROR));
    EXPECT_TRUE(script.calls.empty());
    ExpectTexts(r, kFile);
}

TEST_F(DeviceHardware, ResetTellsWhatHappened)
{
    const RecordedMessage ok{"Reset successful", "Status", MessageIcon::Information, MessageButtons::Ok};
    const RecordedMessage none{"No device found at specified address.", "Status", MessageIcon::Information,
                               MessageButtons::Ok};
    const RecordedMessage failed{"Device not responding.", "Error", MessageIcon::Exclamation, MessageButtons::Ok};
    // A network module gets its factory flag set first, and the reset follows only if that
    // succeeded. A timeout at either step says that no device was found. Any other failure differs
    // by step: a refused flag shows no message at all, a refused reset shows an error.
    const struct {
        const char *what;
        bool network;
        std::map<std::string, DWORD> status;
        std::vector<std::string> calls;
        std::vector<RecordedMessage> messages;
    } cases[] = {
        {"network module", true, {}, Calls({"SetFactoryFlag 1", "Reset"}), {ok}},
        {"factory flag unanswered", true, {{"SetFactoryFlag 1", HS_TIMEOUT}}, Calls({"SetFactoryFlag 1"}), {none}},
        {"factory flag refused", true, {{"SetFactoryFlag 1", HS_GENERAL_ERROR}}, Calls({"SetFactoryFlag 1"}), {}},
        {"I/O module", false, {}, Calls({"Reset"}), {ok}},
        {"reset unanswered", false, {{"Reset", HS_TIMEOUT}}, Calls({"Reset"}), {none}},
        {"reset refused", false, {{"Reset", HS_GENERAL_ERROR}}, Calls({"Reset"}), {failed}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        script = {};
        script.status = c.status;
        // A new one for each case, so the messages compared are those of this reset alone.
        FakeUIServices ui;
        RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
        SAFEARRAY *r = record.get();
        auto configurator = Maker()();
        ResetModule(ui, *configurator, &r, c.network, TRUE);
        EXPECT_EQ(script.calls, c.calls);
        // Whole messages are compared, with caption, icon and buttons: a timeout is shown as
        // information under "Status", a refusal as an error with an exclamation mark.
        EXPECT_EQ(ui.Messages(), c.messages);
    }
}

TEST_F(DeviceHardware, SnapshotAsksFirstAndTellsWhatHappened)
{
    FakeUIServices ui;
    // The answer has to be queued before the question is asked.
    ui.AnswerNext(Button::No);
    EXPECT_FALSE(AskSnapshot(ui));
    ui.AnswerNext(Button::Yes);
    EXPECT_TRUE(AskSnapshot(ui));
    const auto asked = ui.Messages();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (RecordedMessage{"The requested operation will overwrite any of the power-up\nsettings you "
                                         "have saved for individual channels.\nDo you want to continue with snapshot?",
                                         "Warning", MessageIcon::Exclamation, MessageButtons::YesNo}));

    // A null text means that no message may appear: a refusal other than a timeout is passed over
    // in silence here, unlike a refused reset.
    const struct {
        DWORD status;
        const char *text;
    } cases[] = {{0, "Snapshot successful."}, {HS_TIMEOUT, "No device found at specified address."},
                 {HS_GENERAL_ERROR, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        script = {};
        script.status["Snapshot"] = c.status;
        // Separate from the ui above, which already holds the two questions.
        FakeUIServices shown;
        RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
        SAFEARRAY *r = record.get();
        auto configurator = Maker()();
        SnapshotModule(shown, *configurator, &r);
        EXPECT_EQ(script.calls, Calls({"Snapshot"}));
        if (c.text)
            EXPECT_EQ(shown.Messages(),
                      (std::vector<RecordedMessage>{{c.text, "Status", MessageIcon::Information, MessageButtons::Ok}}));
        else
            EXPECT_TRUE(shown.Messages().empty());
    }
}

TEST_F(DeviceHardware, NoConfiguratorIsSaidAndNothingElseHappens)
{
    FakeUIServices ui;
    // A null pointer comes back once the message has been shown, so a caller has only to stop. The
    // wording is left open below; it just must not be empty.
    EXPECT_EQ(MakeConfiguratorOrSay(ui, ResourceConfigurator("nowhere")), nullptr);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].caption, "Error");
    EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Exclamation);
    EXPECT_FALSE(ui.Messages()[0].text.empty());
    EXPECT_NE(MakeConfiguratorOrSay(ui, ResourceConfigurator("eth")), nullptr);
    // Still the one message from the failed attempt: a configurator that can be made is returned
    // without a word.
    EXPECT_EQ(ui.Messages().size(), 1u);

    // A status without a text of its own: "Device not responding."
    FakeUIServices quiet;
    ShowModuleFailure(quiet, HS_CANCELLED);
    EXPECT_EQ(quiet.Messages().at(0).text, "Device not responding.");

    script.status["ReadFirmwareRevision"] = HS_TIMEOUT;
    RecordPtr record = DeviceRecord(0x0050, "0", kFile);
    SAFEARRAY *r = record.get();
    auto configurator = Maker()();
    // A failed read gives four question marks in place of the revision, and the caller gets a text
    // to show in either case.
    EXPECT_EQ(ReadFirmwareText(*configurator, &r), "????");
    script.status.clear();
    EXPECT_EQ(ReadFirmwareText(*configurator, &r), "0100");
}

namespace {

// Asks through the real question dialog, offscreen, playing a script on it;
// keeps the texts its labels show.
class OffscreenFactory final : public DialogFactory {
public:
    explicit OffscreenFactory(std::string script) : m_script{std::move(script)} {}
    UIServices &UI() override { return ui; }
    std::unique_ptr<WindowScope> OpenWindow() override { return std::make_unique<WindowScope>(); }
    // Only the question dialog is offered, as Run casts each model to CDiffModel without looking
    // at its template.
    bool Has(UINT id) override { return id == IDD_DIFF; }
    int Run(CVxDialogModel &model) override
    {
        CDiffDialog dialog(static_cast<CDiffModel &>(model));
        // The label texts are copied as strings before the dialog is played, because the dialog
        // and its labels are gone when Run returns.
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels.push_back(label->text().toStdString());
        return RunDialog(dialog, &m_script);
    }

    FakeUIServices ui;
    std::vector<std::string> labels;

private:
    DialogScript m_script;
};

} // namespace

TEST_F(DeviceHardware, TheRealQuestionOffscreenEndedWithFile)
{
    // Qt picks its platform when the application object is made, so this has to be set first; the
    // test then needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "test";
    // QApplication keeps referring to argc and argv for its whole life. They are declared before
    // it and so outlive it.
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // The module differs from the file in every text, so the question is certain to be asked.
    script.settings = {"0101020304", "0100012C020003FFFF0001", "0001?0000", "00030002"};
    // The scripted click ends the dialog with File, as the result shows: status 0 and the file's
    // texts back in the record.
    OffscreenFactory offscreen("click 2195");
    RecordPtr record = DeviceRecord(kVx5412, "2", kFile);
    SAFEARRAY *r = record.get();
    EXPECT_EQ(CompareWithDevice(&r, *ModuleOfType(kVx5412), "eth", Maker(), offscreen), 0u);
    EXPECT_NE(std::find(offscreen.labels.begin(), offscreen.labels.end(),
                        "The attribute, range, or powerup values do not match the current file settings."),
              offscreen.labels.end());
    ExpectTexts(r, kFile);
}
