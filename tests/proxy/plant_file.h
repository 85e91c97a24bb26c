// Configuration files for the proxy's hosts: one resource with one device
// and its items; the fake product's plant names them "port" and "dev".
#ifndef VX_TEST_PROXY_PLANT_FILE_H
#define VX_TEST_PROXY_PLANT_FILE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <common/datastore.h>

#include "../server/api/server_lib.h"

using PlantItems = std::vector<std::pair<std::string, Record>>;

// Builds the file as nested records: HSQ holds Varnex, which holds the resource, which holds the
// device, which holds the items. On a failure ASSERT leaves only this function, so the caller's
// code still runs on.
inline void WritePlant(const std::string &path, const std::string &commName, Record comm,
                       const std::string &deviceName, Record device, PlantItems items)
{
    CDataStore store;
    ASSERT_EQ(store.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), S_OK);
    {
        // The references to open storages live only in this block, so they are released before the
        // store is closed.
        StgRef<IStorage> heading, server, port, dev;
        ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, &heading), S_OK);
        ASSERT_EQ(store.WriteRecord(heading.get(), "Varnex", nullptr, &server), S_OK);
        ASSERT_EQ(store.WriteRecord(server.get(), commName.c_str(), comm.Get(), &port), S_OK);
        ASSERT_EQ(store.WriteRecord(port.get(), deviceName.c_str(), device.Get(), &dev), S_OK);
        for (auto &[name, record] : items) {
            StgRef<IStorage> stg;
            ASSERT_EQ(store.WriteRecord(dev.get(), name.c_str(), record.Get(), &stg), S_OK);
        }
    }
    ASSERT_EQ(store.Close(), S_OK);
}

struct FakeItem {
    std::string name;
    std::string address;
    VARTYPE vt = VT_UI2;
    long count = 1;
};

// Turns each item into its record in the order given and passes the list on to WritePlant. An
// empty list is allowed: it gives a resource and a device without items.
inline void WriteFakePlant(const std::string &path, const std::vector<FakeItem> &items)
{
    PlantItems records;
    for (const FakeItem &item : items)
        records.emplace_back(item.name, FakeItemRecord(item.address, item.vt, item.count));
    WritePlant(path, "port", FakeCommRecord(), "dev", FakeDeviceRecord(), std::move(records));
}

#endif
