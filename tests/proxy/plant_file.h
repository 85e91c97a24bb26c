// Configuration files of the fake product for the proxy's hosts: one
// resource "port" (records of type "Fake") with one device "dev".
#ifndef VX_TEST_PROXY_PLANT_FILE_H
#define VX_TEST_PROXY_PLANT_FILE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <common/datastore.h>

#include "../server/api/server_lib.h"

struct PlantItem {
    std::string name;
    std::string address;
    VARTYPE vt = VT_UI2;
    long count = 1;
};

inline void WriteFakePlant(const std::string &path, const std::vector<PlantItem> &items)
{
    CDataStore store;
    ASSERT_EQ(store.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    {
        Record comm = FakeCommRecord();
        Record device = FakeDeviceRecord();
        StgRef<IStorage> heading, server, port, dev;
        ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, &heading), S_OK);
        ASSERT_EQ(store.WriteRecord(heading.get(), "Varnex", nullptr, &server), S_OK);
        ASSERT_EQ(store.WriteRecord(server.get(), "port", comm.Get(), &port), S_OK);
        ASSERT_EQ(store.WriteRecord(port.get(), "dev", device.Get(), &dev), S_OK);
        for (const PlantItem &item : items) {
            Record r = FakeItemRecord(item.address, item.vt, item.count);
            StgRef<IStorage> stg;
            ASSERT_EQ(store.WriteRecord(dev.get(), item.name.c_str(), r.Get(), &stg), S_OK);
        }
    }
    ASSERT_EQ(store.Close(), S_OK);
}

#endif
