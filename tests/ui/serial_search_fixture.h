// The server's own objects on the serial simulator, for searches: a network
// module at 0 and I/O modules of the test data, the resource "serial" on the
// simulator's terminal, and the found tree read back whole.
#ifndef VX_TEST_SERIAL_SEARCH_FIXTURE_H
#define VX_TEST_SERIAL_SEARCH_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <hsqapi.h>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_ptr.h>

#include "../server/serialitems/serial_fixture.h"
#include "mis/startup.h"

// A tree read back: devices under comm resource 0 with their records, and
// their items.
struct FoundItem {
    std::string name;
    RecordPtr record;
};
struct FoundDevice {
    std::string name;
    RecordPtr record;
    std::vector<FoundItem> items;
};

inline std::vector<FoundDevice> ReadFoundTree(SAFEARRAY **tree)
{
    CDNH dnh;
    std::vector<FoundDevice> out;
    if (!tree || !*tree || dnh.Attach(tree) != 0)
        return out;
    for (int j = 0; j < dnh.GetDeviceCount(0); ++j) {
        FoundDevice d;
        dnh.GetDeviceName(0, j, d.name);
        dnh.GetDeviceRecord(0, j, d.record.put());
        for (int k = 0; k < dnh.GetIOPointCount(0, j); ++k) {
            FoundItem item;
            dnh.GetIOPointName(0, j, k, item.name);
            dnh.GetIOPointRecord(0, j, k, item.record.put());
            d.items.push_back(std::move(item));
        }
        out.push_back(std::move(d));
    }
    return out;
}

inline std::vector<std::string> ItemNames(const FoundDevice &d)
{
    std::vector<std::string> names;
    for (const FoundItem &item : d.items)
        names.push_back(item.name);
    return names;
}

class SerialSearch : public ::testing::Test {
protected:
    // misFiles: the module information the server knows at start.
    static void UseModuleInformation(std::initializer_list<const char *> misFiles)
    {
        ASSERT_TRUE(UseScratchRegistry("vxsearchXXXXXX", misFiles));
        UnloadModuleInformation();
        LoadModuleInformation();
    }

    std::unique_ptr<vxsim::CSerialSimulator> sim;
    HSHandle port = 0;

    // The simulator with these I/O modules, the server with "serial" on it.
    void Start(const std::vector<std::pair<unsigned, const char *>> &modules, long timeoutMs = 100)
    {
        sim = std::make_unique<vxsim::CSerialSimulator>(SimNetworkConfig(modules, true));
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim->Start());
        ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
        Record comm = SerialCommRecord("COM5", timeoutMs);
        ASSERT_EQ(AddCommResource("serial", comm.Get(), &port, 1, nullptr), 0u);
    }

    void TearDown() override
    {
        TerminateHSIOServer();
        if (sim)
            sim->Stop();
    }

    std::vector<std::string> Received() const
    {
        std::vector<std::string> out;
        for (const auto &e : sim->Log().Entries())
            if (e.direction == vxsim::FrameDirection::Received)
                out.push_back(e.text);
        return out;
    }

    // Names of every comm resource and of the devices on "serial".
    static std::vector<std::string> ServerNames()
    {
        std::vector<std::string> out;
        auto take = [&out](char **names) {
            for (char **p = names; p && *p; ++p) {
                out.emplace_back(*p);
                CoTaskMemFree(*p);
            }
            CoTaskMemFree(names);
        };
        char **comms = nullptr;
        if (GetCommList(&comms) == 0)
            take(comms);
        char **devices = nullptr, **addresses = nullptr;
        if (GetDeviceList("serial", &devices, &addresses) == 0) {
            take(devices);
            take(addresses);
        }
        return out;
    }
    static void ExpectNoTemporaryObjects()
    {
        for (const std::string &name : ServerNames())
            EXPECT_EQ(name.find("***"), std::string::npos) << name;
    }
};

inline std::string Text(SAFEARRAY *record, long index) { return CRecordReader(record).Text(index).value_or("<none>"); }
inline long Integer(SAFEARRAY *record, long index) { return CRecordReader(record).Integer(index).value_or(-1); }
inline double Real(SAFEARRAY *record, long index) { return CRecordReader(record).Real(index).value_or(-1); }
inline long TailInteger(SAFEARRAY *record, long k) { return CRecordReader(record).IntegerFromEnd(k).value_or(-1); }
inline std::string TailText(SAFEARRAY *record, long k)
{
    return CRecordReader(record).TextFromEnd(k).value_or("<none>");
}

#endif
