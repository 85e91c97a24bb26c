// Configuration files for the alias import, written with common's store in
// the layout the configuration program writes: HSQ\Varnex\resource\device\item.
#ifndef VX_TESTS_ALIAS_FIXTURE_H
#define VX_TESTS_ALIAS_FIXTURE_H

#include <string>
#include <vector>

#include <common/datastore.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

namespace vxtest {

// Builds a configuration file from plain structs that nest resources, devices and items.
// WriteConfiguration walks that tree from the top down, turns the fields of each node into
// VARIANTs, has Record place them in a zero-filled array, and writes the array under the storage
// of the node's parent. A parent is therefore written before its children, and its reference stays
// open while they are added.
struct FixtureItem {
    std::string name;
    std::string mask;   // item Address, hexadecimal
    double maxRange = 0;
    double minRange = 0;
    long itemType = 2;  // the last element; command and attribute items are above 5
};

struct FixtureDevice {
    std::string name;
    std::string address;
    std::string type;
    long watchdogMode = 0;
    std::vector<FixtureItem> items;
};

struct FixtureResource {
    std::string name;
    std::string port;
    std::vector<FixtureDevice> devices;
};

// The bytes go into the BSTR unwidened, so "COM1" has a byte length of 4. The result owns the
// string, and whoever receives it must clear it; Record does so.
inline VARIANT Text(const std::string &s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringByteLen(s.data(), UINT(s.size()));
    return v;
}

inline VARIANT Long(long n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = LONG(n);
    return v;
}

inline VARIANT Real(double d)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

// A record of count VT_I4 zeros with the given elements set.
inline RecordPtr Record(LONG count, std::vector<std::pair<LONG, VARIANT>> set)
{
    RecordPtr r(SafeArrayCreateVector(VT_VARIANT, 0, ULONG(count)));
    for (LONG i = 0; i < count; ++i) {
        VARIANT v = Long(0);
        SafeArrayPutElement(r.get(), &i, &v);
    }
    // SafeArrayPutElement stores a copy, so the passed VARIANT is cleared here to release its own
    // string. Record(3, {{1, Text("COM1")}}) gives 0, "COM1", 0.
    for (auto &[i, v] : set) {
        LONG index = i;
        SafeArrayPutElement(r.get(), &index, &v);
        VariantClear(&v);
    }
    return r;
}

inline bool WriteConfiguration(const std::string &path, const std::vector<FixtureResource> &resources)
{
    CDataStore store;
    if (store.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew) != 0)
        return false;
    StgRef<IStorage> hsq, varnex;
    bool ok = store.WriteRecord(nullptr, "HSQ", nullptr, &hsq) == 0 &&
              store.WriteRecord(hsq.get(), "Varnex", nullptr, &varnex) == 0;
    for (const auto &res : resources) {
        StgRef<IStorage> rs;
        RecordPtr rr = Record(kSerialElementCount, {{kSerialPort, Text(res.port)}});
        // After one failure ok skips the remaining writes, while the loops still build the
        // records, and Record frees their texts.
        ok = ok && store.WriteRecord(varnex.get(), res.name.c_str(), rr.get(), &rs) == 0;
        for (const auto &dev : res.devices) {
            StgRef<IStorage> ds;
            const LONG n = kDeviceRecordMinCount;
            // The watchdog mode is placed by its distance from the end: a distance of 1 would be
            // element n - 1, the last.
            RecordPtr dr = Record(n, {{kDeviceAddress, Text(dev.address)}, {kDeviceType, Text(dev.type)},
                                      {n - kDeviceWatchdogMode, Long(dev.watchdogMode)}});
            ok = ok && store.WriteRecord(rs.get(), dev.name.c_str(), dr.get(), &ds) == 0;
            for (const auto &item : dev.items) {
                const LONG m = kItemRecordMinCount;
                RecordPtr ir = Record(m, {{kItemAddress, Text(item.mask)}, {kItemMaxRange, Real(item.maxRange)},
                                          {kItemMinRange, Real(item.minRange)}, {m - kItemType, Long(item.itemType)}});
                // Items are the leaves, so no child storage is asked for.
                ok = ok && store.WriteRecord(ds.get(), item.name.c_str(), ir.get(), nullptr) == 0;
            }
        }
    }
    // Close comes first in the test so that it also runs after a failed write.
    return store.Close() == 0 && ok;
}

} // namespace vxtest

#endif
