// The configuration tree.
#include <gtest/gtest.h>

#include <string>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_ptr.h>

namespace {

constexpr DWORD kFailed = 32839;

// A record of one VT_I4 element holding tag.
RecordPtr Rec(LONG tag)
{
    // The vector has the bounds 0..0, and SafeArrayPutElement stores a copy of v at index 0, so
    // the local VARIANT can go out of scope.
    RecordPtr record(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = tag;
    LONG i = 0;
    EXPECT_EQ(SafeArrayPutElement(record.get(), &i, &v), S_OK);
    return record;
}

// Falls back to -1 when element 0 can't be read as an integer, so the tests use positive tags.
long Tag(SAFEARRAY *record) { return CRecordReader(record).Integer(0).value_or(-1); }

// Owns the tree a CDNH works on.
class Tree : public ::testing::Test {
protected:
    // Attach gets the address of a null pointer and has to leave an array there; the first test
    // checks that tree is no longer null.
    void SetUp() override { ASSERT_EQ(dnh.Attach(&tree), 0u); }
    ~Tree() override { DestroyRecord(tree); }

    long CommTag(int i)
    {
        RecordPtr out;
        EXPECT_EQ(dnh.GetCommRecord(i, out.put()), 0u);
        return out ? Tag(out.get()) : -1;
    }
    std::string CommName(int i)
    {
        std::string name;
        EXPECT_EQ(dnh.GetCommName(i, name), 0u);
        return name;
    }

    // Declared before dnh because dnh works through &tree: members are destroyed in reverse order,
    // so the pointer variable outlives the helper.
    SAFEARRAY *tree = nullptr;
    CDNH dnh;
};

} // namespace

// The counts keep two cases apart: 0 means the level exists but is empty, -1 means that the parent
// is missing or nothing is attached.
TEST_F(Tree, EmptyTreeAndUnattachedHelper)
{
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(dnh.GetArray(), &tree);
    EXPECT_EQ(dnh.GetCommCount(), 0);
    EXPECT_EQ(dnh.GetDeviceCount(0), -1);
    EXPECT_EQ(dnh.GetIOPointCount(0, 0), -1);

    CDNH none;
    EXPECT_EQ(none.Attach(nullptr), kFailed);
    EXPECT_EQ(none.GetCommCount(), -1);
    RecordPtr r = Rec(1);
    EXPECT_EQ(none.SetComm(0, "c", r.get()), kFailed);
}

TEST_F(Tree, BuildsInOrderAndReadsBackCopies)
{
    RecordPtr r = Rec(1);
    EXPECT_EQ(dnh.SetComm(5, "COM1", r.get()), 0u); // appends at triple 0, whatever the index
    EXPECT_EQ(dnh.GetCommCount(), 1);
    // The byte above ASCII has to come back unchanged from GetCommName, so the name conversion
    // must work in both directions.
    EXPECT_EQ(dnh.SetComm(1, "Eth \xe9", Rec(2).get()), 0u);
    EXPECT_EQ(dnh.SetDevice(0, 0, "dev0", Rec(10).get()), 0u);
    EXPECT_EQ(dnh.SetDevice(0, 1, "dev1", Rec(11).get()), 0u);
    EXPECT_EQ(dnh.SetIOPoint(0, 1, 0, "item", Rec(110).get()), 0u); // makes the items array
    // Index 7 lies past the single item, so the item is appended and reads back below at index 1.
    EXPECT_EQ(dnh.SetIOPoint(0, 1, 7, "item2", Rec(111).get()), 0u);

    // Each entry takes three elements: name, record and children. Two resources give 2 * 3 = 6;
    // devices and items sit in nested arrays and don't add to this count.
    EXPECT_EQ(CRecordReader(tree).Count(), 6);
    EXPECT_EQ(dnh.GetCommCount(), 2);
    EXPECT_EQ(dnh.GetDeviceCount(0), 2);
    EXPECT_EQ(dnh.GetDeviceCount(1), 0);
    EXPECT_EQ(dnh.GetIOPointCount(0, 0), 0);
    EXPECT_EQ(dnh.GetIOPointCount(0, 1), 2);
    // Device 2 doesn't exist, hence -1, whereas device 0 above exists without items and gives 0.
    EXPECT_EQ(dnh.GetIOPointCount(0, 2), -1);
    EXPECT_EQ(dnh.GetIOPointCount(1, 0), -1);
    EXPECT_EQ(CommName(1), "Eth \xe9");
    EXPECT_EQ(CommTag(0), 1);

    // The tree holds its own copy of every record.
    ASSERT_EQ(SafeArrayDestroy(r.release()), S_OK);
    EXPECT_EQ(CommTag(0), 1);

    std::string name;
    RecordPtr out;
    EXPECT_EQ(dnh.GetDeviceName(0, 1, name), 0u);
    EXPECT_EQ(name, "dev1");
    EXPECT_EQ(dnh.GetDeviceRecord(0, 1, out.put()), 0u);
    EXPECT_EQ(Tag(out.get()), 11);
    EXPECT_EQ(dnh.GetIOPointName(0, 1, 1, name), 0u);
    EXPECT_EQ(name, "item2");
    EXPECT_EQ(dnh.GetIOPointRecord(0, 1, 1, out.put()), 0u);
    EXPECT_EQ(Tag(out.get()), 111);
    EXPECT_EQ(dnh.GetIOPointName(0, 1, 2, name), kFailed);
    EXPECT_EQ(dnh.GetDeviceName(1, 0, name), kFailed);
}

TEST_F(Tree, ReplacingKeepsChildren)
{
    ASSERT_EQ(dnh.SetComm(0, "COM1", Rec(1).get()), 0u);
    ASSERT_EQ(dnh.SetDevice(0, 0, "dev", Rec(10).get()), 0u);
    // Index 0 is already taken, so this replaces the name and record in place and leaves the third
    // element, which holds the devices, alone.
    ASSERT_EQ(dnh.SetComm(0, "COM2", Rec(2).get()), 0u);
    EXPECT_EQ(dnh.GetCommCount(), 1);
    EXPECT_EQ(CommName(0), "COM2");
    EXPECT_EQ(CommTag(0), 2);
    EXPECT_EQ(dnh.GetDeviceCount(0), 1);
    ASSERT_EQ(dnh.SetDevice(0, 0, "renamed", Rec(20).get()), 0u);
    std::string name;
    EXPECT_EQ(dnh.GetDeviceName(0, 0, name), 0u);
    EXPECT_EQ(name, "renamed");
    EXPECT_EQ(dnh.GetDeviceCount(0), 1);
}

TEST_F(Tree, RefusedCallsChangeNothing)
{
    ASSERT_EQ(dnh.SetComm(0, "COM1", Rec(1).get()), 0u);
    RecordPtr r = Rec(3);
    EXPECT_EQ(dnh.SetDevice(1, 0, "dev", r.get()), kFailed);
    EXPECT_EQ(dnh.SetIOPoint(0, 0, 0, "item", r.get()), kFailed); // no device 0
    EXPECT_EQ(dnh.SetComm(0, "COM1", nullptr), kFailed);
    EXPECT_EQ(dnh.SetComm(0, nullptr, r.get()), kFailed);
    EXPECT_EQ(dnh.SetComm(-1, "x", r.get()), kFailed);
    // A record must be an array of VARIANT; an array of BSTR is refused even though its size would
    // fit.
    RecordPtr texts(SafeArrayCreateVector(VT_BSTR, 0, 1));
    EXPECT_EQ(dnh.SetComm(1, "x", texts.get()), kFailed);
    // Still one triple, so none of the refused calls appended anything, not even a partial entry.
    EXPECT_EQ(CRecordReader(tree).Count(), 3);
    EXPECT_EQ(dnh.GetDeviceCount(0), 0);

    // A getter never overwrites a record the caller still holds.
    RecordPtr out;
    ASSERT_EQ(dnh.GetCommRecord(0, out.put()), 0u);
    SAFEARRAY *notNull = out.get();
    EXPECT_EQ(dnh.GetCommRecord(0, &notNull), kFailed);
    EXPECT_EQ(notNull, out.get());
}

// Children elements that are neither empty nor arrays of VARIANT.
TEST_F(Tree, ForeignChildElementsCountAsUnreadable)
{
    ASSERT_EQ(dnh.SetComm(0, "COM1", Rec(1).get()), 0u);
    ASSERT_EQ(dnh.SetComm(1, "COM2", Rec(2).get()), 0u);
    ASSERT_EQ(dnh.SetDevice(1, 0, "dev", Rec(10).get()), 0u);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"not a tree");
    // The children of resource n are at element 3 * n + 2, which is 2 for resource 0.
    LONG index = 2;
    ASSERT_EQ(SafeArrayPutElement(tree, &index, &text), S_OK);
    VariantClear(&text);
    EXPECT_EQ(dnh.GetDeviceCount(0), -1);
    EXPECT_EQ(dnh.SetDevice(0, 0, "dev", Rec(3).get()), kFailed);
    // The unreadable element affects resource 0 only; its neighbour still counts its device.
    EXPECT_EQ(dnh.GetDeviceCount(1), 1);

    // Items of device 0 of resource 1 held as an array of texts.
    VARIANT devices;
    VariantInit(&devices);
    // 3 * 1 + 2 = 5 holds the devices of resource 1. SafeArrayGetElement hands out a copy, so the
    // change made below reaches the tree only when the copy is put back.
    index = 5;
    ASSERT_EQ(SafeArrayGetElement(tree, &index, &devices), S_OK);
    VARIANT texts;
    VariantInit(&texts);
    texts.vt = VT_ARRAY | VT_BSTR;
    texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 3);
    // The nested array has the same triples, so element 2 holds the items of its device 0.
    index = 2;
    ASSERT_EQ(SafeArrayPutElement(devices.parray, &index, &texts), S_OK);
    VariantClear(&texts);
    index = 5;
    ASSERT_EQ(SafeArrayPutElement(tree, &index, &devices), S_OK);
    VariantClear(&devices);
    EXPECT_EQ(dnh.GetIOPointCount(1, 0), -1);
    EXPECT_EQ(dnh.SetIOPoint(1, 0, 0, "item", Rec(4).get()), kFailed);
}
