// The found tree of a search read back whole, and typed reads of the
// records in it.
#ifndef VX_TEST_FOUND_TREE_READER_H
#define VX_TEST_FOUND_TREE_READER_H

#include <string>
#include <utility>
#include <vector>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_ptr.h>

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

// Attaches to the caller's array for reading, so the array must stay alive during the call. A null
// pointer, an empty variable or an array that cannot be attached gives an empty list, which a test
// cannot tell from a tree without devices.
inline std::vector<FoundDevice> ReadFoundTree(SAFEARRAY **tree)
{
    CDNH dnh;
    std::vector<FoundDevice> out;
    if (!tree || !*tree || dnh.Attach(tree) != 0)
        return out;
    for (int j = 0; j < dnh.GetDeviceCount(0); ++j) {
        FoundDevice d;
        dnh.GetDeviceName(0, j, d.name);
        // The record is received through put(), so the RecordPtr owns it and it can be used for as
        // long as the returned list lives.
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

inline std::string Text(SAFEARRAY *record, long index) { return CRecordReader(record).Text(index).value_or("<none>"); }
inline long Integer(SAFEARRAY *record, long index) { return CRecordReader(record).Integer(index).value_or(-1); }
inline double Real(SAFEARRAY *record, long index) { return CRecordReader(record).Real(index).value_or(-1); }
inline long TailInteger(SAFEARRAY *record, long k) { return CRecordReader(record).IntegerFromEnd(k).value_or(-1); }
inline std::string TailText(SAFEARRAY *record, long k)
{
    return CRecordReader(record).TextFromEnd(k).value_or("<none>");
}

#endif
