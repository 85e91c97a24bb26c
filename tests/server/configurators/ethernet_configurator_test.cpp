// The configurator of Ethernet network modules in the server's own objects,
// against the simulated network module on loopback: the data items each
// operation writes, what it reads into the device record, and that no
// temporary object outlives an operation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <hsqapi.h>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "../ethernet/ethernet_fixture.h"
#include "configurators/create_configurator.h"
#include "configurators/ethernet_configurator.h"
#include "configurators/serial_exchange.h"
#include "mis/settings_attrib.h"
#include "mis/settings_deadband.h"
#include "mis/settings_puvalues.h"
#include "mis/settings_watchdog.h"
#include "mis/startup.h"

namespace {

// One recorded write, reduced to item name and integer so that a test can compare a whole list of
// them, order included.
struct Written {
    std::string item;
    int64_t value;
    bool operator==(const Written &) const = default;
};

// Lets gtest print a mismatch as item=value.
std::ostream &operator<<(std::ostream &os, const Written &w) { return os << w.item << "=" << w.value; }

// Every test gets its own simulator, server start and configurator; the module files and the
// environment are set up once for the suite. The tests call the configurator through Eth() and
// then look at two places: the writes the simulator recorded and the device record passed in.
class EthernetConfigurator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char *dir = ProcessScratchDir("vxethconf").Folder().c_str();
        // Both variables and the module files must be in place before LoadModuleInformation below,
        // or the modules would be looked up somewhere else.
        setenv("VARNEX_REGISTRY_DIR", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
        for (const char *f : {"vx2400", "vx3108", "vx5412", "vx4216"})
            SetMisFile(f);
        // The library may have started before the registry pointed here.
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    // Stays null when SetUp stops before creating it, which is why TearDown tests it.
    std::unique_ptr<vxethsim::EthernetModuleSim> sim;
    HSHandle comm = 0;
    std::unique_ptr<CVXConfigurator> configurator;

    // Each step needs the one before it: the port is known once the simulator has started, and
    // must be registered before the resource is added. A failed ASSERT here skips the test body,
    // but gtest still runs TearDown.
    void SetUp() override
    {
        auto network = vxethsim::DescFromMisFile(MisPath("vx2400"));
        ASSERT_TRUE(network);
        sim = std::make_unique<vxethsim::EthernetModuleSim>(*network);
        // These positions are the device addresses "1" to "3" used by the tests, and they appear
        // in the item names, as in VX\1\WatchdogEnable. Address "0" is the network module itself.
        for (auto [pos, file] : {std::pair{1u, "vx3108"}, {2u, "vx5412"}, {3u, "vx4216"}}) {
            auto desc = vxethsim::DescFromMisFile(MisPath(file));
            ASSERT_TRUE(desc);
            ASSERT_TRUE(sim->PlaceModule(pos, *desc));
        }
        ASSERT_TRUE(sim->Start(kEthHost));
        ASSERT_TRUE(vxethsim::RegisterSirelPort(kEthHost, sim->Port()));
        // No configuration file: the server starts without one and the resource is added by hand
        // below.
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record rec = EthernetCommRecord(kEthHost);
        ASSERT_EQ(AddCommResource("eth", rec.Get(), &comm, 1, nullptr), 0u);
        configurator = CreateConfigurator("eth");
        // This check is what allows Eth() to use a static_cast.
        ASSERT_NE(dynamic_cast<CVXEthernetConfigurator *>(configurator.get()), nullptr);
    }

    // Takes things down in the reverse order of SetUp: the configurator while the server still
    // runs, then the server, and the simulator last so that the server never loses its peer while
    // stopping.
    void TearDown() override
    {
        configurator.reset();
        TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }

    CVXEthernetConfigurator &Eth() { return static_cast<CVXEthernetConfigurator &>(*configurator); }

    std::vector<Written> Writes() const
    {
        std::vector<Written> out;
        for (const auto &w : sim->Writes()) {
            // A value that is not an integer fails the test at the EXPECT and normally shows up as
            // -1 in the list.
            int64_t v = -1;
            EXPECT_TRUE(w.value.GetInteger(v)) << w.item;
            out.push_back({w.item, v});
        }
        return out;
    }

    // A temporary device is recognised by "***" in its name. The server's two lists end with a
    // null pointer, and the caller frees every string as well as both arrays.
    void ExpectNoTemporaryObjects() const
    {
        char **names = nullptr;
        char **addresses = nullptr;
        ASSERT_EQ(GetDeviceList("eth", &names, &addresses), 0u);
        for (char **p = names; p && *p; ++p) {
            EXPECT_EQ(std::string(*p).find("***"), std::string::npos) << *p;
            CoTaskMemFree(*p);
        }
        for (char **p = addresses; p && *p; ++p)
            CoTaskMemFree(*p);
        CoTaskMemFree(names);
        CoTaskMemFree(addresses);
    }
};

std::string TailText(SAFEARRAY *record, long k) { return CRecordReader(record).TextFromEnd(k).value_or("<none>"); }
long TailInteger(SAFEARRAY *record, long k) { return CRecordReader(record).IntegerFromEnd(k).value_or(-1); }

TEST_F(EthernetConfigurator, ReadsTheModuleIdAtTheDevicesPosition)
{
    // The type id here differs from the one expected below, which shows that the result comes from
    // the module's list and not from the record.
    Record rec = EthernetDeviceRecord("3", "VX-4216", 0x192);
    SAFEARRAY *r = rec.Get();
    // Two digits of count are followed by four digits for each position, starting at 0. The first
    // list splits into 04, 0100, 0181, 0A51, 01B2, so position 3 is 01B2. The second ends after
    // position 1, so position 3 is not there.
    const struct {
        const char *list;
        DWORD status;
        const char *id;
    } cases[] = {
        {"04010001810A5101B2", 0, "01B2"},
        {"0201000181", 32828, "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_TRUE(sim->SetValue("VX\\Control\\AllMIDs", OsdValue::Ansi(c.list)));
        // Preset so that a failed read can be seen to leave the caller's string alone.
        std::string id = "none";
        EXPECT_EQ(Eth().ReadModuleId(&r, id), c.status);
        EXPECT_EQ(id, c.id);
        ExpectNoTemporaryObjects();
    }

    // An address that is not a number is refused before anything reaches the module, hence the
    // empty write list at the end.
    Record bad = EthernetDeviceRecord("x3", "VX-4216", 0x192);
    SAFEARRAY *b = bad.Get();
    std::string id;
    EXPECT_EQ(Eth().ReadModuleId(&b, id), 32800u);
    EXPECT_EQ(Eth().Reset(&b), 32800u);
    EXPECT_EQ(Eth().Persist(&b), 32800u);
    EXPECT_TRUE(sim->Writes().empty());
}

TEST_F(EthernetConfigurator, CommandsWriteTheirItems)
{
    Record net = EthernetDeviceRecord("0", "", 0);
    Record io = EthernetDeviceRecord("1", "VX-3108", 0x181);
    Record second = EthernetDeviceRecord("2", "VX-5412", 0x1A5);
    SAFEARRAY *n = net.Get();
    SAFEARRAY *i = io.Get();
    SAFEARRAY *m = second.Get();
    // The expected writes are exact and ordered: resetting the network module writes ResetMod0
    // before Reset. For an I/O module a delay of 2500 becomes a plain enable flag of 1, and 0
    // becomes 0. The last two commands succeed without writing.
    const struct {
        const char *what;
        std::function<DWORD()> run;
        std::vector<Written> writes;
    } cases[] = {
        {"network watchdog", [&] { return Eth().SetWatchdogDelay(2500, &n); },
         {{"VX\\Control\\WatchdogTimeout", 2500}}},
        {"module watchdog on", [&] { return Eth().SetWatchdogDelay(2500, &i); }, {{"VX\\1\\WatchdogEnable", 1}}},
        {"module watchdog off", [&] { return Eth().SetWatchdogDelay(0, &i); }, {{"VX\\1\\WatchdogEnable", 0}}},
        {"reset network", [&] { return Eth().Reset(&n); },
         {{"VX\\Control\\ResetMod0", 1}, {"VX\\Control\\Reset", 1}}},
        {"reset module", [&] { return Eth().Reset(&m); }, {{"VX\\Control\\ResetMod2", 1}}},
        {"snapshot", [&] { return Eth().Snapshot(&n); }, {{"VX\\Control\\Snapshot", 1}}},
        {"persist", [&] { return Eth().Persist(&m); }, {{"VX\\Control\\Persist2", 1}}},
        {"factory", [&] { return Eth().SetFactoryFlag(TRUE, &n); }, {{"VX\\Control\\StartInFactoryConfig", 1}}},
        {"not factory", [&] { return Eth().SetFactoryFlag(FALSE, &n); },
         {{"VX\\Control\\StartInFactoryConfig", 0}}},
        {"no module watchdog", [&] { return Eth().SetModuleWatchdog(2500, &i); }, {}},
        {"no power-up watchdog", [&] { return Eth().SetPowerupWatchdogDelay(2500, &i); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the writes of earlier cases would be compared too.
        sim->ClearWrites();
        EXPECT_EQ(c.run(), 0u);
        EXPECT_EQ(Writes(), c.writes);
        ExpectNoTemporaryObjects();
    }
}

TEST_F(EthernetConfigurator, ReadsRevisionFactoryFlagListAndInformation)
{
    Record net = EthernetDeviceRecord("0", "", 0);
    SAFEARRAY *n = net.Get();

    sim->SetFirmwareVersion("1.23");
    std::string revision;
    EXPECT_EQ(Eth().ReadFirmwareRevision(&n, revision), 0u);
    EXPECT_EQ(revision, "1.23");
    // The string still holds "1.23" from the read above, so "Err" proves that a failed read
    // overwrites it.
    ASSERT_TRUE(sim->HideItem("VX\\Control\\Version"));
    const DWORD st = Eth().ReadFirmwareRevision(&n, revision);
    EXPECT_NE(st, 0u);
    EXPECT_EQ(revision, "Err");
    ExpectNoTemporaryObjects();

    // The record stores the opposite of the module's flag: 0 in the item becomes 1 in the startup
    // field, and 1 becomes 0.
    for (const auto &[value, startup] : {std::pair{0, 1L}, {1, 0L}}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(sim->SetValue("VX\\Control\\StartInFactoryConfig", OsdValue(value)));
        EXPECT_EQ(Eth().ReadFactoryFlag(&n), 0u);
        EXPECT_EQ(TailInteger(n, kDeviceStartupConfig), startup);
    }

    std::string list;
    ASSERT_EQ(Eth().ReadModuleList(7, list), 0u);
    // Four modules: the network module and the three placed in SetUp.
    EXPECT_EQ(list.substr(0, 2), "04");
    std::string info;
    ASSERT_EQ(Eth().ReadModuleInfo(1, info), 0u);
    EXPECT_FALSE(info.empty());
    ExpectNoTemporaryObjects();
}

TEST_F(EthernetConfigurator, SettingsComeBackAsWritten)
{
    // A groups value of 0 skips the check of the written length.
    const struct {
        const char *address;
        const char *model;
        long typeId;
        size_t groups;
    } cases[] = {
        {"1", "VX-3108", 0x181, 8},
        {"2", "VX-5412", 0x1A5, 0},
        {"3", "VX-4216", 0x192, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Record rec = EthernetDeviceRecord(c.address, c.model, c.typeId);
        SAFEARRAY *r = rec.Get();
        const ModulePtr module = ModuleOf(&r);
        ASSERT_TRUE(module);
        const int points = module->GetPointCount();

        // Configuration table: every point's range and attributes changed.
        ASSERT_EQ(Eth().ReadConfiguration(points, {}, &r), 0u);
        CVXAttrib table;
        ASSERT_TRUE(table.ParseText(TailText(r, kDeviceConfigurationTable)));
        for (int p = 0; p < points; ++p) {
            // Attributes change by 2 and ranges by 1, and just those attributes whose bit is set
            // in the point's mask are touched.
            table.SetRange(p, table.GetRange(p) + 1);
            for (int b = 0; b < 16; ++b)
                if (table.GetAttributeMask(p) & (1u << b))
                    table.SetAttribute(p, b, table.GetAttribute(p, b) + 2);
        }
        const std::string wanted = table.BuildText();
        sim->ClearWrites();
        ASSERT_EQ(Eth().WriteConfiguration(wanted, &r), 0u);
        // The whole table has to go out as a single write.
        ASSERT_EQ(sim->Writes().size(), 1u);
        std::string written;
        ASSERT_TRUE(sim->Writes()[0].value.GetAnsi(written));
        if (c.groups) { // one channel type: every group is as long
            const CChannel *channel = module->FindChannel(module->GetPointType(0));
            ASSERT_TRUE(channel);
            // A group takes two characters plus two per attribute. With 3 attributes, 8 groups
            // would make 8 * (2 + 6) = 64 characters.
            EXPECT_EQ(written.size(), c.groups * (2 + 2 * channel->Attributes().size()));
        }
        ASSERT_EQ(Eth().ReadConfiguration(points, {}, &r), 0u);
        EXPECT_EQ(TailText(r, kDeviceConfigurationTable), wanted);

        // Watchdog: enabled, a delay, a value per point.
        std::string text = "000101F4" + Hex4(unsigned(points)).substr(2) + Hex4((1u << points) - 1);
        // Values follow the mask from the highest point down. For 8 points the mask is 0xFF and
        // the values run from 8 to 1, so a reversed order would be noticed.
        for (int p = points - 1; p >= 0; --p)
            text += Hex4(unsigned(p) + 1);
        CVXWatchdog watchdog;
        ASSERT_TRUE(watchdog.ParseText(text));
        ASSERT_EQ(Eth().WriteWatchdog(&watchdog, &r, 0), 0u);
        ASSERT_EQ(Eth().ReadWatchdog(points, {}, &r), 0u);
        // The first ten characters, mode, delay and point count, are left out: the delay read back
        // is the record's 5000, not the 0x01F4 in the text.
        EXPECT_EQ(TailText(r, kDeviceWatchdogSettings).substr(10), text.substr(10));
        EXPECT_EQ(TailInteger(r, kDeviceWatchdogMode), 1);
        EXPECT_EQ(TailInteger(r, kDeviceWatchdogDelay), 5000); // the record's own

        // Power-up values and deadband, different for every point.
        CVXPUValues values;
        ASSERT_TRUE(values.Init(module.get()));
        CVXDeadband deadband;
        ASSERT_TRUE(deadband.Init(module.get(), ""));
        for (int p = 0; p < points; ++p) {
            // Kinds 0 and 1 are discrete and get alternating 0 and 1; other points get 0x100 plus
            // their number. Deadbands start at 0x200, so a mix-up of the two settings would show.
            const bool discrete = module->GetPointKind(p) <= 1;
            values.SetValue(p, WORD(discrete ? p % 2 : 0x100 + p));
            deadband.SetRaw(p, WORD(0x200 + p));
        }
        ASSERT_EQ(Eth().WritePowerupValues(&values, &r), 0u);
        ASSERT_EQ(Eth().ReadPowerupValues(&r), 0u);
        // The record keeps both parts in one text, analog first, separated by "?".
        EXPECT_EQ(TailText(r, kDevicePowerupSettings), values.BuildAnalog() + "?" + values.BuildDiscrete());
        ASSERT_EQ(Eth().WriteDeadband(&deadband, &r), 0u);
        ASSERT_EQ(Eth().ReadDeadband(&r), 0u);
        EXPECT_EQ(TailText(r, kDeviceDeadbandConfiguration), deadband.BuildText());
        ExpectNoTemporaryObjects();
    }
}

TEST_F(EthernetConfigurator, RefusesWhatCannotBeSentOrStored)
{
    Record io = EthernetDeviceRecord("1", "VX-3108", 0x181);
    SAFEARRAY *r = io.Get();
    // Never parsed or filled in, so there is nothing to send: the call is refused and the module
    // sees no write.
    CVXWatchdog unchanged;
    EXPECT_EQ(Eth().WriteWatchdog(&unchanged, &r, 0), 32800u);
    EXPECT_TRUE(sim->Writes().empty());

    // The network module keeps no power-up values: nothing read or stored.
    std::string list;
    ASSERT_EQ(Eth().ReadModuleList(0, list), 0u);
    // Takes the network module's own type id from the list, the four hex digits after the count.
    // In a list starting 040100 that is 0x0100.
    Record net = EthernetDeviceRecord("0", "VX-2400", std::stol(list.substr(2, 4), nullptr, 16));
    SAFEARRAY *n = net.Get();
    const std::string before = TailText(n, kDevicePowerupSettings);
    // Status 0 although nothing is stored, so the unchanged text is the real check.
    EXPECT_EQ(Eth().ReadPowerupValues(&n), 0u);
    EXPECT_EQ(TailText(n, kDevicePowerupSettings), before);

    // A firmware without deadband: its item holds no text and is not applied.
    ASSERT_TRUE(sim->SetFirmwareWithoutDeadband(1));
    const std::string deadbandBefore = TailText(r, kDeviceDeadbandConfiguration);
    EXPECT_EQ(Eth().ReadDeadband(&r), 32839u);
    EXPECT_EQ(TailText(r, kDeviceDeadbandConfiguration), deadbandBefore);
    CVXDeadband deadband;
    // The deadband itself is valid, so the refusal below is due to the module.
    ASSERT_TRUE(deadband.Init(ModuleOf(&r).get(), ""));
    EXPECT_EQ(Eth().WriteDeadband(&deadband, &r), 33161u);
    // Gives the module its deadband back; the same read then succeeds, which ties the earlier
    // failures to the firmware setting.
    ASSERT_TRUE(sim->SetFirmwareWithoutDeadband(1, false));
    EXPECT_EQ(Eth().ReadDeadband(&r), 0u);

    // A type id that no module file describes: both reads are refused, although a module does sit
    // at position 1.
    Record unknown = EthernetDeviceRecord("1", "VX-0000", 0x7777);
    SAFEARRAY *u = unknown.Get();
    EXPECT_EQ(Eth().ReadPowerupValues(&u), 32800u);
    EXPECT_EQ(Eth().ReadDeadband(&u), 32800u);
    ExpectNoTemporaryObjects();
}

} // namespace
