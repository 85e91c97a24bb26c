// The device dialog's hardware buttons through ConfigureDevice, on the
// serial and Ethernet simulators: a scripted factory plays the user's clicks
// on the device dialog, answers the device-or-file question and keeps what
// the channel dialog was opened on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <hsqapi.h>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "../server/ethernet/ethernet_fixture.h"
#include "device_dialog_fixture.h"
#include "device_question.h"
#include "dialogmodels/channel_dialog.h"
#include "dialogmodels/device_compare.h"
#include "dialogmodels/device_dialog.h"
#include "dialogmodels/diff_model.h"
#include "fake_ui_services.h"
#include "mis/cis.h"
#include "mis/mapkey.h"
#include "mis/modulemap.h"
#include "mis/startup.h"
#include "records/record_builders.h"

using namespace vx::ui;

namespace {

// These are the type ids the device records are built with. The wrong-module case uses one of them
// again: the simulator is told to report 0x181, the id of kVx3108, while the dialog holds kVx5412.
constexpr DWORD kVx2100 = 0x110;
constexpr DWORD kVx3108 = 0x181;
constexpr DWORD kVx5412 = 0x1A5;
constexpr DWORD kQb30 = 0x217;

// What the channel dialog was opened on.
struct ChannelRun {
    // True in the tests where the module stays silent or a later read fails; false once the
    // comparison has gone through.
    bool offline = false;
    std::string deviceName;
    // Taken before editChannels runs, so these are the texts the dialog was opened with and not
    // what a test made of them.
    DeviceSettingTexts texts;
};

// Plays actions on the device dialog and ends it with Cancel; answers the
// question with a choice; ends the channel dialog with OK after letting a
// test edit its record.
class ScriptFactory final : public DialogFactory {
public:
    UIServices &UI() override { return *ui; }
    std::unique_ptr<WindowScope> OpenWindow() override { return std::make_unique<WindowScope>(); }
    // Every template is said to exist, so no dialog is skipped on that account; Run ends the ones
    // it does not script with Cancel.
    bool Has(UINT) override { return true; }
    // The device dialog is the outer run. A click made in actions opens the question and the
    // channel dialog from inside it, so Run is entered again before the first call has returned.
    int Run(CVxDialogModel &model) override
    {
        // Kept before the dialog is played, so the order is that of opening: the device dialog's
        // 141 comes first, and what its clicks open follows.
        runs.push_back(model.TemplateId());
        switch (model.TemplateId()) {
        case 141: {
            auto &device = static_cast<CDeviceDialog &>(model);
            if (actions)
                actions(device);
            // Read after the actions and before the Cancel. The record shows nothing of the user's
            // changes after a Cancel, so this is where a test can see what the channel dialog
            // handed back.
            heldTexts = {device.ConfigurationTable(), device.WatchdogSettings(), device.PowerupSettings(),
                         device.DeadbandSettings()};
            model.OnCancel();
            return kDialogCancel;
        }
        case IDD_DIFF:
            return devtest::AnswerDeviceOrFile(model, choice);
        case IDD_CHANNEL_CONFIG: {
            const auto &channel = static_cast<CConfigureDialog &>(model);
            // The texts are copied out of the record here, because the record may be edited on the
            // next step and is not the test's to keep.
            channels.push_back({channel.IsOffline(), channel.DeviceName(), DeviceSettingTexts::Of(*channel.Record())});
            if (editChannels)
                editChannels(channel.Record());
            return kDialogOk;
        }
        default:
            return kDialogCancel;
        }
    }

    // Replaced between runs to start the record afresh.
    std::unique_ptr<FakeUIServices> ui = std::make_unique<FakeUIServices>();
    // Called with the device dialog while ConfigureDevice is still running, so a lambda may
    // capture the test's locals by reference.
    std::function<void(CDeviceDialog &)> actions;
    // File unless a test sets it; a test that does not care about the question still gets through
    // to the channel dialog.
    int32_t choice = CDiffModel::kChoiceFile;
    std::function<void(SAFEARRAY **)> editChannels;
    std::vector<UINT> runs;
    std::vector<ChannelRun> channels;
    DeviceSettingTexts heldTexts;

    // One line for each message, caption and text joined by a bar, as in "Status|Reset
    // successful". Line breaks inside a text stay. Icon and buttons are left out, so a test that
    // cares about them looks at ui->Messages() itself.
    std::vector<std::string> MessageLines() const
    {
        std::vector<std::string> out;
        for (const RecordedMessage &m : ui->Messages())
            out.push_back(m.caption + "|" + m.text);
        return out;
    }
};

// Filled by position in the tests, so the order of the members matters: type, address, model and
// texts are given, while the slot list and the resource name may be left to their defaults.
struct DeviceSpecs {
    DWORD typeId;
    std::string address;
    std::string model;
    DeviceSettingTexts texts;
    std::string channelTypes = {};
    std::string commName = "serial";
};

// A failed build is reported but does not stop the test, since a function with a return value can
// only use EXPECT; the record is returned either way.
RecordPtr DeviceRecordOf(const DeviceSpecs &d)
{
    RecordPtr record;
    EXPECT_EQ(BuildDeviceRecord(record.put(), 1, LONG(d.typeId), TRUE, 100.0, 100, 1, 0, 5000, 0, 5000, d.address,
                                d.model, d.commName, d.texts.configurationTable, d.texts.watchdog, d.texts.powerup,
                                d.texts.deadband, d.channelTypes),
              0u);
    return record;
}

// Common to the serial and Ethernet fixtures: it installs the scripted factory and runs
// ConfigureDevice once. The derived fixtures supply the simulator and the communication record,
// and take the factory out again in TearDown.
class DeviceHardwareBase : public ::testing::Test {
protected:
    // Not owned. The pointer is taken before ownership moves into InstallDialogFactory, and it
    // must not be used once TearDown has installed nullptr.
    ScriptFactory *factory = nullptr;

    void InstallFactory()
    {
        auto owned = std::make_unique<ScriptFactory>();
        factory = owned.get();
        InstallDialogFactory(std::move(owned));
    }

    // ConfigureDevice on the device, the user's actions played on its dialog.
    DWORD Configure(const char *commName, SAFEARRAY *commRecord, const DeviceSpecs &device,
                    std::function<void(CDeviceDialog &)> actions, const char *name = "dev")
    {
        // Set before the call, because ConfigureDevice does not return until the scripted dialog
        // has ended.
        factory->actions = std::move(actions);
        RecordPtr record = DeviceRecordOf(device);
        // ConfigureDevice gets the address of this copy and could put another array into it.
        // Comparing it with record.get() afterwards shows that it did not; the check is on the
        // pointer, not on the contents.
        SAFEARRAY *r = record.get();
        // The name goes in through a writable buffer, so the literal is copied; snprintf cuts a
        // name longer than 255 characters and still ends it with a zero.
        char deviceName[256] = {};
        std::snprintf(deviceName, sizeof deviceName, "%s", name);
        const DWORD st = ConfigureDevice(commName, commRecord, deviceName, &r, nullptr);
        EXPECT_EQ(r, record.get()) << "Cancel leaves the record";
        return st;
    }
};

class SerialDeviceHardware : public DeviceHardwareBase {
protected:
    static void SetUpTestSuite() { devtest::LoadTestModules(); }

    std::unique_ptr<devtest::SerialNetwork> net;

    void SetUp() override
    {
        InstallFactory();
        // The numbers are the addresses the tests put into their device records: 1 for the
        // VX-3108, 2 for the VX-5412 and 3 for the VX-QB-30. The network module is the one spoken
        // to at address 0.
        net = std::make_unique<devtest::SerialNetwork>(
            std::vector<std::pair<unsigned, const char *>>{{1, "vx3108"}, {2, "vx5412"}, {3, "vxqb30"}});
    }

    void TearDown() override
    {
        net.reset();
        InstallDialogFactory(nullptr);
    }

    vxsim::CSerialSimulator &Sim() { return *net->sim; }

    // This overload hides the base class's Configure, so the base one has to be called with its
    // class name, here and in the test that uses a resource of its own.
    DWORD Configure(const DeviceSpecs &device, std::function<void(CDeviceDialog &)> actions,
                    const char *name = "dev")
    {
        return DeviceHardwareBase::Configure("serial", net->comm.Get(), device, std::move(actions), name);
    }

    std::vector<std::string> Received() const { return net->Received(); }

    // The command letters received, "!A" and so on.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        // A frame is ">", two address digits and the command, so position 3 is where the command
        // starts: ">00!X009" gives "!X". A command of one letter takes the next character along:
        // ">00AA1" gives "AA".
        for (const std::string &f : Received())
            out.push_back(f.substr(3, 2));
        return out;
    }
};

// Address 0 is what makes this the network module's record; an I/O module's address may not end in
// 0. The setting texts stay empty because none of the tests on it compares settings.
const DeviceSpecs kNetwork{kVx2100, "0", "VX-2100", {}};
// In order the configuration table, watchdog, power-up and deadband texts. The deadband is empty,
// as it is not read on a serial resource.
const DeviceSettingTexts kFileTexts{"0001020304", "0100012C020003FFFF0000", "0000?0000", ""};

} // namespace

TEST_F(SerialDeviceHardware, ResetOfTheNetworkModule)
{
    // The log is cleared inside the action, just before the click, so that the frames counted
    // below are the click's and not those of opening the dialog.
    EXPECT_EQ(Configure(kNetwork,
                        [&](CDeviceDialog &d) {
                            Sim().Log().Clear();
                            d.Click(IDC_DEV_RESET);
                        }),
              DWORD(HS_CANCELLED));
    const std::vector<std::string> frames = Received();
    // An ASSERT, because the lines below index the vector. The count fits the two "!" commands
    // followed by one A frame for each address from 00 to 09: 2 + 10 = 12.
    ASSERT_EQ(frames.size(), 12u);
    // The last two characters are the sum of those after ">" modulo 256, in hex. For "00!X0" that
    // is 30 + 30 + 21 + 58 + 30 = 109 hex, kept as 09. A changed command therefore needs a new sum
    // here too.
    EXPECT_EQ(frames[0], ">00!X009");
    EXPECT_EQ(frames[1], ">00!ZDB");
    EXPECT_EQ(frames[2], ">00AA1");
    EXPECT_EQ(frames.back(), ">09AAA");
    EXPECT_EQ(factory->MessageLines(), std::vector<std::string>{"Status|Reset successful"});
    EXPECT_EQ(factory->ui->Messages()[0].icon, MessageIcon::Information);
}

TEST_F(SerialDeviceHardware, ResetOfASilentModuleFindsNoDevice)
{
    EXPECT_EQ(Configure(kNetwork,
                        [&](CDeviceDialog &d) {
                            Sim().Log().Clear();
                            // Two faults are armed because the command is sent twice before the
                            // silence counts: the log holds the same frame two times, and nothing
                            // follows it.
                            Sim().ArmFault(vxsim::Fault::Silent().At(0).On("!X"));
                            Sim().ArmFault(vxsim::Fault::Silent().At(0).On("!X"));
                            d.Click(IDC_DEV_RESET);
                        }),
              DWORD(HS_CANCELLED));
    EXPECT_EQ(Received(), (std::vector<std::string>{">00!X009", ">00!X009"}));
    EXPECT_EQ(factory->MessageLines(), std::vector<std::string>{"Status|No device found at specified address."});
}

// The answer is queued before each click, since the question is asked and answered while Click
// runs.
TEST_F(SerialDeviceHardware, SnapshotOnlyAfterYes)
{
    Configure(kNetwork, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        factory->ui->AnswerNext(Button::No);
        d.Click(IDC_DEV_SNAPSHOT);
        EXPECT_TRUE(Received().empty()) << "No sends nothing";
        factory->ui->AnswerNext(Button::Yes);
        d.Click(IDC_DEV_SNAPSHOT);
    });
    EXPECT_EQ(Received(), std::vector<std::string>{">00!WD8"});
    const auto messages = factory->MessageLines();
    // Two warnings, one for each click, and the success message after the Yes. The No leaves no
    // message besides its question.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].substr(0, 8), "Warning|");
    EXPECT_EQ(messages[2], "Status|Snapshot successful.");
}

// The text in the name field is itself the trigger: the full keyword sends one firmware query and
// shows the control, and one letter less hides it again.
TEST_F(SerialDeviceHardware, TheNameKeywordShowsTheFirmwareOfANetworkModule)
{
    Configure(kNetwork, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        EXPECT_TRUE(d.SetField(IDC_DEV_NAME, "Lanterns"));
        EXPECT_EQ(Received(), std::vector<std::string>{">00!eE6"});
        EXPECT_TRUE(d.Control(IDC_DEV_FIRMWARE).visible);
        EXPECT_EQ(d.Control(IDC_DEV_FIRMWARE).text, "Firmware '0100'");
        d.SetField(IDC_DEV_NAME, "Lantern");
        EXPECT_FALSE(d.Control(IDC_DEV_FIRMWARE).visible);
    });
    // Still the one frame from before: hiding the control asks the module nothing.
    EXPECT_EQ(Received().size(), 1u);

    const DeviceSpecs io{kVx3108, "1", "VX-3108", {}};
    // An I/O module's dialog does not react to the name: the control stays hidden and no frame
    // goes out.
    Configure(io, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        d.SetField(IDC_DEV_NAME, "LANTERNS");
        EXPECT_FALSE(d.Control(IDC_DEV_FIRMWARE).visible);
    });
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(factory->MessageLines().empty());
}

TEST_F(SerialDeviceHardware, ChannelConfigurationChecksAddressAndModuleFirst)
{
    const DeviceSpecs io{kVx5412, "2", "VX-5412", kFileTexts};
    // The order of the checks shows in the commands. Address 30 lies within 0 to 249 but ends in
    // 0, so it is refused before any frame is sent. With address 2 the id is read by "!A", comes
    // back as 0x181 instead of 0x1A5, and nothing more is asked.
    const struct {
        const char *what;
        std::string address;
        std::function<void()> arm;
        std::vector<std::string> messages;
        std::vector<std::string> commands;
    } cases[] = {
        {"address 30", "30", [] {}, {"Error|Device address must be between 0 and 249 and not end in 0."}, {}},
        {"another module type", "2", [&] { Sim().ArmFault(vxsim::Fault::WrongModuleId(0x181).At(2)); },
         {"Error|The module at this address does\nnot match the selected type."}, {"!A"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Messages and channel runs start afresh for each case, otherwise the second case would
        // also count the first one's error.
        factory->ui = std::make_unique<FakeUIServices>();
        factory->channels.clear();
        Configure(io, [&](CDeviceDialog &d) {
            d.FocusIn(IDC_DEV_ADDRESS);
            d.SetText(IDC_DEV_ADDRESS, c.address);
            Sim().Log().Clear();
            c.arm();
            d.Click(IDC_DEV_CHANNELS);
            // Only the refused address sends the focus back to its field; that case is recognised
            // by its empty command list.
            if (c.commands.empty()) {
                EXPECT_EQ(d.TakeFocusRequest(), IDC_DEV_ADDRESS);
            }
        });
        EXPECT_EQ(factory->MessageLines(), c.messages);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_TRUE(factory->channels.empty());
    }
    EXPECT_EQ(factory->ui->Messages().at(0).icon, MessageIcon::Exclamation);
}

TEST_F(SerialDeviceHardware, ASilentModuleIsConfiguredOfflineWithoutComparison)
{
    const DeviceSpecs io{kVx5412, "2", "VX-5412", kFileTexts};
    // Both tries of the id read go unanswered. That is no error to the user: the channel dialog
    // opens all the same, marked offline and on the file's texts.
    Configure(io, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        Sim().ArmFault(vxsim::Fault::Silent().At(2).On("!A"));
        Sim().ArmFault(vxsim::Fault::Silent().At(2).On("!A"));
        d.Click(IDC_DEV_CHANNELS);
    });
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!A", "!A"}));
    ASSERT_EQ(factory->channels.size(), 1u);
    EXPECT_TRUE(factory->channels[0].offline);
    EXPECT_EQ(factory->channels[0].deviceName, "dev");
    EXPECT_EQ(factory->channels[0].texts.configurationTable, kFileTexts.configurationTable);
    EXPECT_TRUE(factory->MessageLines().empty());
}

TEST_F(SerialDeviceHardware, TheComparisonReadsWhatTheModuleHas)
{
    // Outputs: the table, watchdog and power-up values, no deadband on a
    // serial resource. The module's settings differ from the file's.
    const DeviceSpecs io{kVx5412, "2", "VX-5412", kFileTexts};
    const struct {
        const char *what;
        int32_t choice;
    } cases[] = {{"Device", CDiffModel::kChoiceDevice}, {"File", CDiffModel::kChoiceFile}};
    // Outlives the loop on purpose: the Device pass fills it, and the part after the loop builds a
    // file that equals the module from it. The Device case therefore has to stay in the table.
    DeviceSettingTexts module;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        factory->choice = c.choice;
        factory->channels.clear();
        factory->runs.clear();
        Configure(io, [&](CDeviceDialog &d) {
            Sim().Log().Clear();
            d.Click(IDC_DEV_CHANNELS);
        });
        // The id check, the table, then the watchdog and the power-up values. The same reads are
        // made for both choices, since the question comes only after them.
        EXPECT_EQ(Commands(), (std::vector<std::string>{"!A", "!E", "!U", "!m"}));
        EXPECT_EQ(factory->runs, (std::vector<UINT>{141, IDD_DIFF, IDD_CHANNEL_CONFIG}));
        ASSERT_EQ(factory->channels.size(), 1u);
        EXPECT_FALSE(factory->channels[0].offline);
        const DeviceSettingTexts &opened = factory->channels[0].texts;
        if (c.choice == CDiffModel::kChoiceDevice) {
            module = opened;
            EXPECT_NE(opened.configurationTable, kFileTexts.configurationTable);
            EXPECT_NE(opened.watchdog, kFileTexts.watchdog);
        } else {
            EXPECT_EQ(opened.configurationTable, kFileTexts.configurationTable);
            EXPECT_EQ(opened.watchdog, kFileTexts.watchdog);
            EXPECT_EQ(opened.powerup, kFileTexts.powerup);
        }
        // What the channel dialog ended with is the dialog's from then on.
        EXPECT_EQ(factory->heldTexts.configurationTable, opened.configurationTable);
    }

    // The file holding what the module has: no question. Watchdog texts that
    // differ only in their first 10 characters are the same settings.
    DeviceSpecs same = io;
    // The first 8 characters of the watchdog text are replaced and the rest is the module's, so
    // the two texts differ only within the ignored head. No question may come of it.
    same.texts = module;
    same.texts.watchdog = "0101F401" + module.watchdog.substr(8);
    factory->runs.clear();
    Configure(same, [&](CDeviceDialog &d) { d.Click(IDC_DEV_CHANNELS); });
    EXPECT_EQ(factory->runs, (std::vector<UINT>{141, IDD_CHANNEL_CONFIG}));

    // Cancel in the question: no channel dialog.
    factory->choice = CDiffModel::kChoiceCancel;
    factory->runs.clear();
    Configure(io, [&](CDeviceDialog &d) { d.Click(IDC_DEV_CHANNELS); });
    EXPECT_EQ(factory->runs, (std::vector<UINT>{141, IDD_DIFF}));
    EXPECT_TRUE(factory->MessageLines().empty());
}

TEST_F(SerialDeviceHardware, WithoutOutputsOnlyTheTableIsRead)
{
    // This module has no outputs, so watchdog and power-up are not read. Although Device is
    // chosen, those two texts stay the file's.
    DeviceSpecs io{kVx3108, "1", "VX-3108", kFileTexts};
    factory->choice = CDiffModel::kChoiceDevice;
    Configure(io, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        d.Click(IDC_DEV_CHANNELS);
    });
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!A", "!E"}));
    ASSERT_EQ(factory->channels.size(), 1u);
    EXPECT_EQ(factory->channels[0].texts.watchdog, kFileTexts.watchdog);
    EXPECT_EQ(factory->channels[0].texts.powerup, kFileTexts.powerup);
}

TEST_F(SerialDeviceHardware, AReadFailingAfterTheTableGivesTheFilesTextsOffline)
{
    const DeviceSpecs io{kVx5412, "2", "VX-5412", kFileTexts};
    // The table has already been read when "!U" fails on both tries. The file's table must
    // nevertheless be the one the channel dialog opens on, so a half-done read leaves no mixture
    // of module and file.
    Configure(io, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        Sim().ArmFault(vxsim::Fault::Silent().At(2).On("!U"));
        Sim().ArmFault(vxsim::Fault::Silent().At(2).On("!U"));
        d.Click(IDC_DEV_CHANNELS);
    });
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!A", "!E", "!U", "!U"}));
    ASSERT_EQ(factory->channels.size(), 1u);
    EXPECT_TRUE(factory->channels[0].offline);
    const DeviceSettingTexts &opened = factory->channels[0].texts;
    EXPECT_EQ(opened.configurationTable, kFileTexts.configurationTable);
    EXPECT_EQ(opened.watchdog, kFileTexts.watchdog);
    EXPECT_EQ(opened.powerup, kFileTexts.powerup);
    EXPECT_EQ(opened.deadband, kFileTexts.deadband);
}

TEST_F(SerialDeviceHardware, DualPointSlotsTheModuleDoesNotHaveAreRefused)
{
    std::string reported;
    // The slot list comes from the loaded module itself and is read before this test makes the
    // dialog generate another module of the same type.
    for (const auto &[key, module] : g_ModuleMap.Entries())
        if (key.GetTypeId() == kQb30)
            reported = module->GetChannelTypeList();
    // Four digits for each point and two points for each slot: slots 1 and 2 are 0103, slots 3 and
    // 4 are 0104, slots 5 and 6 are 0107. The test relies on slot 1 not being 0107 yet.
    ASSERT_EQ(reported.substr(0, 48), "010301030103010301040104010401040107010701070107");
    const DeviceSpecs base{kQb30, "3", "VX-QB-30", {}, reported};

    std::string chosen;
    Configure(base, [&](CDeviceDialog &d) {
        // Slot 1 becomes an analog input, as slot 5 is.
        const ControlState &slot = d.Control(kDualPointSlotLists[0]);
        const auto it = std::find(slot.entries.begin(), slot.entries.end(), CCis::GetTypeName(0x107));
        // Inside the lambda an ASSERT leaves only the lambda: the click is then skipped, and the
        // checks after Configure still run, with chosen empty.
        ASSERT_NE(it, slot.entries.end());
        d.Select(kDualPointSlotLists[0], int(it - slot.entries.begin()));
        Sim().Log().Clear();
        d.Click(IDC_DEV_CHANNELS);
        chosen = d.ChannelTypeList();
    });
    // One slot covers two points, so choosing 0107 for slot 1 changes the first eight digits.
    EXPECT_EQ(chosen.substr(0, 8), "01070107");
    // The type id matches here; it takes the "!C" read after it to show that the slots differ.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!A", "!C"}));
    EXPECT_EQ(factory->MessageLines(),
              std::vector<std::string>{"Error|The module at this address does\nnot match the selected type."});
    EXPECT_TRUE(factory->channels.empty());
    EXPECT_NE(g_ModuleMap.Lookup(CMisMapKey(kQb30, chosen)), nullptr) << "the generated module stays registered";

    // The slots the module has: on to the comparison.
    factory->ui = std::make_unique<FakeUIServices>();
    Configure(base, [&](CDeviceDialog &d) {
        Sim().Log().Clear();
        d.Click(IDC_DEV_CHANNELS);
    });
    EXPECT_EQ(Commands().at(1), "!C");
    EXPECT_EQ(factory->channels.size(), 1u);
    EXPECT_TRUE(factory->MessageLines().empty());
}

TEST_F(SerialDeviceHardware, AResourceTheServerDoesNotKnowIsSaidAndTheDialogStays)
{
    const DeviceSpecs io{kVx5412, "2", "VX-5412", kFileTexts, "", "elsewhere"};
    Record other = SerialCommRecord("COM9");
    // The base version is called because this test brings its own resource name and record instead
    // of the simulated network's.
    DeviceHardwareBase::Configure("elsewhere", other.Get(), io, [&](CDeviceDialog &d) {
        d.Click(IDC_DEV_RESET);
        d.Click(IDC_DEV_CHANNELS);
        factory->ui->AnswerNext(Button::Yes);
        d.Click(IDC_DEV_SNAPSHOT);
    });
    const auto messages = factory->MessageLines();
    ASSERT_EQ(messages.size(), 4u);
    // Index 2 is left out because it is the snapshot question, which is asked before the missing
    // resource is noticed. Each of the three clicks ends in an error, and the later clicks show
    // that the dialog stayed open.
    for (size_t i : {size_t(0), size_t(1), size_t(3)})
        EXPECT_EQ(messages[i].substr(0, 6), "Error|") << messages[i];
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(factory->channels.empty());
}

// ---- Ethernet

namespace {

// Runs the server against a simulated network module with a VX-3108 in it. Its analog inputs have
// a deadband, which the serial tests cannot cover.
class EthernetDeviceHardware : public DeviceHardwareBase {
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = ProcessScratchDir("vxdevhweth").Folder();
        // Set before the module files are named and loaded, so that those steps already work with
        // the scratch folder.
        setenv("VARNEX_REGISTRY_DIR", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        for (const char *f : {"vx2400", "vx3108"})
            SetMisFile(f);
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    std::unique_ptr<vxethsim::EthernetModuleSim> sim;
    Record comm = EthernetCommRecord(kEthHost);

    void SetUp() override
    {
        InstallFactory();
        auto network = vxethsim::DescFromMisFile(MisPath("vx2400"));
        ASSERT_TRUE(network);
        sim = std::make_unique<vxethsim::EthernetModuleSim>(*network);
        auto analog = vxethsim::DescFromMisFile(MisPath("vx3108"));
        ASSERT_TRUE(analog);
        // Position 1 is the address "1" that OpenChannels puts into its device record.
        ASSERT_TRUE(sim->PlaceModule(1, *analog));
        // The simulator has to run before its port is registered for the host, and both come
        // before the resource is added to the server.
        ASSERT_TRUE(sim->Start(kEthHost));
        ASSERT_TRUE(vxethsim::RegisterSirelPort(kEthHost, sim->Port()));
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        ASSERT_EQ(AddCommResource("eth", comm.Get(), nullptr, 1, nullptr), 0u);
    }

    void TearDown() override
    {
        // The server is ended before the simulator it talks to is stopped.
        TerminateHSIOServer();
        InstallDialogFactory(nullptr);
        sim->Stop();
    }

    // Channel Configuration of the VX-3108 at position 1 with the file's texts.
    ChannelRun OpenChannels(const DeviceSettingTexts &file, int32_t choice)
    {
        factory->choice = choice;
        // Cleared for each call, because a test calls this several times and then looks at the
        // runs of the last call alone.
        factory->channels.clear();
        factory->runs.clear();
        const DeviceSpecs io{kVx3108, "1", "VX-3108", file, "", "eth"};
        Configure("eth", comm.Get(), io, [&](CDeviceDialog &d) { d.Click(IDC_DEV_CHANNELS); });
        EXPECT_EQ(factory->channels.size(), 1u);
        // The check above does not end the test, so an empty result stands in when no channel
        // dialog was opened; indexing the empty vector would be undefined.
        return factory->channels.empty() ? ChannelRun{} : factory->channels[0];
    }
};

} // namespace

TEST_F(EthernetDeviceHardware, DeadbandIsComparedWhereTheFirmwareHasIt)
{
    // What the module holds, taken with "Device".
    const DeviceSettingTexts file{"00", "", "", "0001"};
    const DeviceSettingTexts module = OpenChannels(file, CDiffModel::kChoiceDevice).texts;
    EXPECT_FALSE(module.deadband.empty());
    EXPECT_NE(module.deadband, file.deadband);

    // The same settings except the deadband: a question.
    DeviceSettingTexts otherDeadband = module;
    // Changes the last digit to one it is not: 1 becomes 2, anything else becomes 1. The deadband
    // is then the only text that differs from the module's.
    otherDeadband.deadband.back() = otherDeadband.deadband.back() == '1' ? '2' : '1';
    EXPECT_EQ(OpenChannels(otherDeadband, CDiffModel::kChoiceFile).texts.deadband, otherDeadband.deadband);
    EXPECT_EQ(factory->runs, (std::vector<UINT>{141, IDD_DIFF, IDD_CHANNEL_CONFIG}));

    // A firmware without deadband: compared without it, so no question ...
    ASSERT_TRUE(sim->SetFirmwareWithoutDeadband(1));
    EXPECT_EQ(OpenChannels(otherDeadband, CDiffModel::kChoiceFile).texts.deadband, otherDeadband.deadband);
    // The same texts that led to the question a moment ago now go straight to the channel dialog,
    // since the deadband is no longer compared.
    EXPECT_EQ(factory->runs, (std::vector<UINT>{141, IDD_CHANNEL_CONFIG}));
    // ... and "File" restores the other three.
    DeviceSettingTexts otherTable = otherDeadband;
    // Now the table differs as well, so the question returns for that reason, and File has
    // something to put back.
    otherTable.configurationTable = "00";
    const DeviceSettingTexts restored = OpenChannels(otherTable, CDiffModel::kChoiceFile).texts;
    EXPECT_EQ(factory->runs, (std::vector<UINT>{141, IDD_DIFF, IDD_CHANNEL_CONFIG}));
    EXPECT_EQ(restored.configurationTable, "00");
    EXPECT_EQ(restored.deadband, otherDeadband.deadband);
}
