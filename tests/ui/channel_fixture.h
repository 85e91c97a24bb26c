// The channel configuration dialog's tests: modules entered in the module
// map, device records built as the device dialog builds them, and the
// dialog opened over them.
#ifndef VX_TEST_CHANNEL_FIXTURE_H
#define VX_TEST_CHANNEL_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <common/record_access.h>
#include <common/record_ptr.h>

#include "../support/scratch_dir.h"
#include "configurators/ethernet_configurator.h"
#include "dialogmodels/channel_dialog.h"
#include "fake_ui_services.h"
#include "mis/mapkey.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "misdesc.h"
#include "records/record_builders.h"

namespace vxtest {

using namespace vx::ui;

// A registry and data home of the test process's own.
inline void UseScratchHome(std::string_view prefix)
{
    // Both variables get the same folder. The last argument of 1 replaces values inherited from
    // the environment, so this has to run before the code under test looks either of them up.
    const std::string &dir = ProcessScratchDir(prefix).Folder();
    setenv("VARNEX_REGISTRY_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
}

inline ModulePtr Enter(std::shared_ptr<CModule> module)
{
    // The key combines the type id with the channel type list, so two modules of one type id but
    // different channel types are entered under different keys.
    g_ModuleMap.SetAt(CMisMapKey(module->GetTypeId(), module->GetChannelTypeList()), module);
    return module;
}

inline ModulePtr FixtureModule(const std::string &name)
{
    const std::string path = std::string(VX_TEST_DATA_DIR) + "/mis/" + name + ".mis";
    auto module = std::make_shared<CModule>();
    // A function that returns a value cannot use ASSERT, so a failed open is only recorded, with
    // the path, and the module is entered all the same.
    EXPECT_EQ(module->Open(path, MIS_SOURCE_FILE), 0u) << path;
    (void)module->Close(path, MIS_SOURCE_FILE);
    return Enter(module);
}

inline ModulePtr DescribedModule(const std::string &description)
{
    // The description is encoded to module text in memory and opened as text, so a test can make
    // up a module without a data file.
    const std::string text = misgen::Encode(misgen::ParseDescription(description, "", "test"));
    auto module = std::make_shared<CModule>();
    EXPECT_EQ(module->Open(text, MIS_SOURCE_TEXT), 0u);
    return Enter(module);
}

struct Texts {
    std::string table, watchdog, powerup, deadband;
};

inline RecordPtr DeviceRecord(const CModule &module, const std::string &comm, const Texts &texts = {},
                              const std::string &address = "2")
{
    // Type id, name and channel types all come from the module, so the record agrees with what was
    // entered in the map. The caller varies only the address, the resource name and the four
    // texts.
    RecordPtr record;
    EXPECT_EQ(BuildDeviceRecord(record.put(), 1, LONG(module.GetTypeId()), TRUE, 100.0, 100, 1, 0, 5000, 1, 0, address,
                                module.GetName(), comm, texts.table, texts.watchdog, texts.powerup, texts.deadband,
                                module.GetChannelTypeList()),
              0u);
    return record;
}

inline std::string Tail(SAFEARRAY *record, long k) { return CRecordReader(record).TextFromEnd(k).value_or("<none>"); }

inline RecordPtr ItemRecord(long count, const std::string &address, SHORT itemType)
{
    RecordPtr record;
    EXPECT_EQ(BuildIOPointRecord(record.put(), 1, 3, FALSE, 5, 5, 100.0, count, 99.0, -99.0, 0, itemType, address,
                                 "ao", "old"),
              0u);
    return record;
}

// The dialog over a record and item tree it holds, opened.
struct Opened {
    // Declared before the dialog, which is constructed with it, so it is still alive when the
    // dialog goes.
    FakeUIServices ui;
    SAFEARRAY *record = nullptr;
    SAFEARRAY *tree = nullptr;
    std::unique_ptr<CConfigureDialog> dialog;

    explicit Opened(const CModule &module, const Texts &texts = {}, bool offline = false,
                    const std::string &comm = "nowhere", const std::string &address = "2")
        : record(DeviceRecord(module, comm, texts, address).release())
    {
        // The dialog gets the addresses of the two pointers and not just their values, so this
        // object must stay where it is while the dialog lives.
        dialog = std::make_unique<CConfigureDialog>(ui, comm, "ao", &record, &tree, offline);
        dialog->OnInitDialog();
    }
    ~Opened()
    {
        // The dialog goes first because it was given the addresses of the arrays destroyed next.
        // The record was released from its RecordPtr in the constructor, so this destructor is its
        // only owner.
        dialog.reset();
        (void)DestroyRecord(record);
        (void)DestroyRecord(tree);
    }
    // A copy would destroy the same arrays a second time, and its dialog would point into the
    // other object.
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;

    CConfigureDialog &D() { return *dialog; }
    void ChooseType(int index)
    {
        // No window sends notifications here, so the selection is set first and its handler called
        // by hand.
        D().Select(IDC_CH_TYPE_LIST, index);
        D().OnTypeListChange();
    }
    void Several()
    {
        D().SetCheck(IDC_CH_ONE_AT_A_TIME, kUnchecked);
        D().OnOneAtATime();
    }
    std::vector<RecordedMessage> Messages() const { return ui.Messages(); }
};

inline std::vector<int> Checked(const CConfigureDialog &d)
{
    // Box numbers count from 0 and come out ascending: with the first and fourth boxes checked the
    // result is {0, 3}.
    std::vector<int> out;
    for (int c = 0; c < kChannelBoxes; ++c)
        if (d.Control(ChannelBox(c)).check == kChecked)
            out.push_back(c);
    return out;
}

// An Ethernet module's configurator whose module answers as scripted (0
// unless told) and which records the operations asked of it. Made for a
// resource the server knows; the resource itself is never used.
class ScriptedConfigurator final : public CVXEthernetConfigurator {
public:
    // Kept outside the configurator, so a test can still read the calls after the configurator is
    // destroyed.
    struct Script {
        std::map<std::string, DWORD> statuses;
        std::vector<std::string> calls;
    };
    ScriptedConfigurator(std::string comm, Script &script) : CVXEthernetConfigurator(std::move(comm)), m_script(script)
    {
    }
    static CConfigureDialog::ConfiguratorMaker Maker(Script &script)
    {
        // The script is captured by reference and must outlive the maker and what it makes.
        // Configurators from one maker append to one list, which shows the order of calls across
        // them.
        return [&script](const std::string &comm) { return std::make_unique<ScriptedConfigurator>(comm, script); };
    }

    DWORD ReadModuleId(SAFEARRAY **, std::string &) override { return Call("ReadModuleId"); }
    DWORD ReadDeadband(SAFEARRAY **) override { return Call("ReadDeadband"); }
    DWORD WriteConfiguration(std::string_view, SAFEARRAY **) override { return Call("WriteConfiguration"); }
    DWORD WriteWatchdog(const CVXWatchdog *, SAFEARRAY **, DWORD) override { return Call("WriteWatchdog"); }
    DWORD WritePowerupValues(const CVXPUValues *, SAFEARRAY **) override { return Call("WritePowerupValues"); }
    DWORD WriteDeadband(const CVXDeadband *, SAFEARRAY **) override { return Call("WriteDeadband"); }
    DWORD Persist(SAFEARRAY **) override { return Call("Persist"); }

private:
    DWORD Call(const std::string &name)
    {
        // Recorded before the status is looked up, so a failing call is listed too. With statuses
        // {"Persist", 5}, Persist returns 5 and the other operations 0.
        m_script.calls.push_back(name);
        const auto it = m_script.statuses.find(name);
        return it == m_script.statuses.end() ? 0 : it->second;
    }
    Script &m_script;
};

} // namespace vxtest

#endif
