// Record templates, the four builders and the text-element writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "records/record_builders.h"
#include "records/record_templates.h"

namespace {

// A record slot that builders fill and refill in place.
struct Held {
    // Builders get the address of p, and what they do with a record already there differs: the
    // comm builders put a new one in its place, the device and item builders extend it. Null asks
    // for a first record.
    SAFEARRAY *p = nullptr;
    ~Held() { DestroyRecord(p); }
    // Take a new reader after each build, since an earlier one may wrap an array that a comm
    // builder has destroyed.
    CRecordReader Reader() const { return CRecordReader(p); }
};

// Both bounds are inclusive, and a negative last stands for the final element. For an empty record
// last stays -1 and the loop does not run.
std::vector<VARTYPE> Types(SAFEARRAY *record, long first = 0, long last = -1)
{
    CRecordReader r(record);
    if (last < 0)
        last = r.Count() - 1;
    std::vector<VARTYPE> types;
    for (long i = first; i <= last; ++i)
        types.push_back(r.At(i)->vt);
    return types;
}

// The tag goes into the five texts that land in the tail, so a test that builds twice can tell
// which build wrote which tail.
DWORD BuildDevice(SAFEARRAY **pp, LONG moduleTypeId, const std::string &tag)
{
    return BuildDeviceRecord(pp, 1, moduleTypeId, TRUE, 100.0, 100, 3, 2, 5000, 1, 250, "17", "VX-5300", "port",
                             "table" + tag, "watchdog" + tag, "powerup" + tag, "deadband" + tag, "types" + tag);
}

DWORD BuildItem(SAFEARRAY **pp, SHORT itemType)
{
    return BuildIOPointRecord(pp, 1, 2, TRUE, VT_R4, VT_R4, 250.0, 4, 10.0, -10.0, 32, itemType, "000F", "dev", "V");
}

const std::vector<VARTYPE> kDeviceTailTypes{VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_I4,
                                            VT_I4,   VT_I2,   VT_I2,   VT_I4,   VT_BSTR};

// The tail of a device record that ends at element end (exclusive).
void ExpectDeviceTail(SAFEARRAY *record, long end, LONG moduleTypeId, const std::string &tag)
{
    CRecordReader r(record);
    // The tail constants count back from the end of a record, so end minus a constant addresses
    // the tail that finishes at end. With end 18 the tail is elements 8 to 17, with end 28 it is
    // 18 to 27.
    EXPECT_EQ(Types(record, end - 10, end - 1), kDeviceTailTypes);
    EXPECT_EQ(r.Text(end - kDeviceDeadbandConfiguration), "deadband" + tag);
    EXPECT_EQ(r.Text(end - kDeviceChannelTypeList), "types" + tag);
    EXPECT_EQ(r.Text(end - kDeviceWatchdogSettings), "watchdog" + tag);
    EXPECT_EQ(r.Text(end - kDeviceConfigurationTable), "table" + tag);
    EXPECT_EQ(r.Integer(end - kDeviceModuleTypeId), moduleTypeId);
    EXPECT_EQ(r.Integer(end - kDeviceWatchdogDelay), 5000);
    EXPECT_EQ(r.Integer(end - kDeviceWatchdogMode), 2);
    EXPECT_EQ(r.Integer(end - kDeviceStartupConfig), 1);
    EXPECT_EQ(r.Integer(end - kDevicePowerupWatchdogDelay), 250);
    EXPECT_EQ(r.Text(end - kDevicePowerupSettings), "powerup" + tag);
}

} // namespace

TEST(RecordTemplates, EveryKindCarriesItsTypesWithEmptyValues)
{
    // The index is the record kind. Entry 4 with 8 elements and entry 5 with 13 are the fixed
    // fronts of the device and item records, behind which the builders append.
    const std::vector<VARTYPE> expected[] = {
        {VT_I2},
        {VT_I2, VT_I4, VT_BSTR},
        {VT_I2, VT_I4, VT_BSTR, VT_I4, VT_I4, VT_I4, VT_I4, VT_BSTR, VT_BSTR},
        {VT_I2, VT_I4, VT_BSTR, VT_BSTR, VT_I4},
        {VT_I2, VT_BOOL, VT_R8, VT_I4, VT_I2, VT_BSTR, VT_BSTR, VT_BSTR},
        {VT_I2, VT_UI1, VT_BOOL, VT_I2, VT_I2, VT_R8, VT_I4, VT_BSTR, VT_BSTR, VT_BSTR, VT_R8, VT_R8, VT_I4},
        {VT_I2},
        {VT_I2, VT_UI4, VT_UI4, VT_R4},
    };
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        RecordPtr record;
        ASSERT_EQ(GetRecordTemplate(kind, record.put()), S_OK);
        ASSERT_TRUE(record);
        EXPECT_EQ(Types(record.get()), expected[kind]);
        CRecordReader r(record.get());
        for (long i = 0; i < r.Count(); ++i) {
            const VARIANT *v = r.At(i);
            if (v->vt == VT_BSTR) {
                // A null BSTR would also count as empty text, but a template must hold an
                // allocated one of zero length.
                ASSERT_NE(v->bstrVal, nullptr);
                EXPECT_EQ(SysStringByteLen(v->bstrVal), 0u);
            } else {
                // llVal spans eight bytes of the variant's union, so this also catches leftovers
                // beside a narrower value such as a VT_I2.
                EXPECT_EQ(v->llVal, 0);
            }
        }
    }
}

TEST(RecordTemplates, KindEightHasNoneAndOtherKindsAreRefused)
{
    SAFEARRAY *out = reinterpret_cast<SAFEARRAY *>(uintptr_t(1)); // overwritten, never freed
    // Kind 8 succeeds without a record, so callers must test the pointer as well as the result.
    // The fake address shows that null is really written.
    EXPECT_EQ(GetRecordTemplate(8, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    for (int kind : {9, -1}) {
        RecordPtr record;
        EXPECT_EQ(GetRecordTemplate(kind, record.put()), STG_E_INVALIDFLAG) << kind;
        EXPECT_FALSE(record);
    }
    EXPECT_EQ(GetRecordTemplate(2, nullptr), E_POINTER);
}

TEST(RecordTemplates, CopiesAreIndependentAndSurviveClearing)
{
    RecordPtr first;
    ASSERT_EQ(GetRecordTemplate(kSerialCommRecord, first.put()), S_OK);
    // The change is made before the templates are cleared. A copy that shared its texts with the
    // template would lose them there, and one that wrote through to it could pass "changed" on to
    // later callers.
    ASSERT_EQ(PutStringElement("changed", first.get(), kSerialPort), S_OK);
    ClearRecordTemplates();
    RecordPtr second;
    ASSERT_EQ(GetRecordTemplate(kSerialCommRecord, second.put()), S_OK);
    EXPECT_EQ(CRecordReader(second.get()).Text(kSerialPort), "");
    EXPECT_EQ(CRecordReader(first.get()).Text(kSerialPort), "changed");
}

TEST(RecordBuilders, SerialRecordHoldsFixedLineSettings)
{
    Held record;
    ASSERT_EQ(BuildSerialCommRecord(&record.p, 1, 1000, "RS232/485", 0, "COM1", "9600"), 0u);
    CRecordReader r = record.Reader();
    ASSERT_EQ(r.Count(), 9);
    EXPECT_EQ(Types(record.p),
              (std::vector<VARTYPE>{VT_I2, VT_I4, VT_BSTR, VT_I4, VT_I4, VT_I4, VT_I4, VT_BSTR, VT_BSTR}));
    EXPECT_EQ(r.Integer(kSerialVersion), 1);
    EXPECT_EQ(r.Integer(kSerialTimeOut), 1000);
    EXPECT_EQ(r.Text(kSerialType), "RS232/485");
    EXPECT_EQ(r.Integer(kSerialParity), 0);
    // No argument carries the 8 data bits; the builder supplies them.
    EXPECT_EQ(r.Integer(kSerialDataBits), 8);
    EXPECT_EQ(r.Integer(kSerialStopBits), 0);
    EXPECT_EQ(r.Integer(kSerialReadInterval), 0);
    // Four bytes for four characters: the BSTR holds one byte per character, where wide text would
    // take eight.
    EXPECT_EQ(SysStringByteLen(r.Typed(kSerialPort, VT_BSTR)->bstrVal), 4u);
    EXPECT_EQ(r.Text(kSerialPort), "COM1");
    EXPECT_EQ(r.Text(kSerialBaudRate), "9600");
}

TEST(RecordBuilders, CommBuildersReplaceTheRecordTheyAreGiven)
{
    Held record;
    ASSERT_EQ(BuildSerialCommRecord(&record.p, 1, 1000, "RS232/485", 0, "COM1", "9600"), 0u);
    // The serial record is destroyed (the sanitizer build reports it otherwise).
    ASSERT_EQ(BuildEthernetCommRecord(&record.p, 1, 3000, "Ethernet", "10.0.0.7", 500), 0u);
    CRecordReader r = record.Reader();
    ASSERT_EQ(r.Count(), 5);
    EXPECT_EQ(Types(record.p), (std::vector<VARTYPE>{VT_I2, VT_I4, VT_BSTR, VT_BSTR, VT_I4}));
    EXPECT_EQ(r.Integer(kEthernetVersion), 1);
    EXPECT_EQ(r.Integer(kEthernetTimeOut), 3000);
    EXPECT_EQ(r.Text(kEthernetType), "Ethernet");
    EXPECT_EQ(r.Text(kEthernetHost), "10.0.0.7");
    EXPECT_EQ(r.Integer(kEthernetReadInterval), 500);

    EXPECT_EQ(BuildSerialCommRecord(nullptr, 1, 1000, "RS232/485", 0, "COM1", "9600"), 1u);
    EXPECT_EQ(BuildEthernetCommRecord(nullptr, 1, 1000, "Ethernet", "h", 0), 1u);
}

TEST(RecordBuilders, DeviceRecordGrowsByItsTailOnEveryBuild)
{
    Held record;
    ASSERT_EQ(BuildDevice(&record.p, 0x5300, "1"), 0u);
    ASSERT_EQ(record.Reader().Count(), 18);
    EXPECT_EQ(Types(record.p, 0, 7),
              (std::vector<VARTYPE>{VT_I2, VT_BOOL, VT_R8, VT_I4, VT_I2, VT_BSTR, VT_BSTR, VT_BSTR}));
    ExpectDeviceTail(record.p, 18, 0x5300, "1");

    // The second build must extend this same array. It overwrites the first 8 elements and appends
    // ten more, 18 + 10 = 28, so a reader has to count from the end to get the newest tail.
    SAFEARRAY *const same = record.p;
    ASSERT_EQ(BuildDeviceRecord(&record.p, 1, 0xFFFF, FALSE, 50.0, 200, 4, 2, 5000, 1, 250, "33", "VX-6000", "other",
                                "table2", "watchdog2", "powerup2", "deadband2", "types2"),
              0u);
    EXPECT_EQ(record.p, same);
    CRecordReader r = record.Reader();
    ASSERT_EQ(r.Count(), 28);
    ExpectDeviceTail(record.p, 18, 0x5300, "1"); // the first tail stays in 8..17
    ExpectDeviceTail(record.p, 28, 0xFFFF, "2");
    EXPECT_EQ(r.Integer(kDeviceCanAddIOPoints), 0);
    EXPECT_EQ(r.Real(kDeviceAdviseRate), 50.0);
    EXPECT_EQ(r.Integer(kDeviceTimeOut), 200);
    EXPECT_EQ(r.Integer(kDeviceRetryCount), 4);
    EXPECT_EQ(r.Text(kDeviceAddress), "33");
    EXPECT_EQ(r.Text(kDeviceType), "VX-6000");
    EXPECT_EQ(r.Text(kDeviceCommResource), "other");
    EXPECT_EQ(BuildDevice(nullptr, 0, ""), 1u);
}

TEST(RecordBuilders, ItemRecordGrowsByItsTypeOnEveryBuild)
{
    Held record;
    ASSERT_EQ(BuildItem(&record.p, 2), 0u);
    ASSERT_EQ(record.Reader().Count(), 14);
    EXPECT_EQ(Types(record.p), (std::vector<VARTYPE>{VT_I2, VT_UI1, VT_BOOL, VT_I2, VT_I2, VT_R8, VT_I4, VT_BSTR,
                                                     VT_BSTR, VT_BSTR, VT_R8, VT_R8, VT_I4, VT_I2}));
    // 0xFFFF as a signed 16-bit value is -1, which the VT_I2 element gives back. The device's
    // module type id sits in a VT_I4 and stays 65535.
    ASSERT_EQ(BuildItem(&record.p, SHORT(0xFFFF)), 0u);
    CRecordReader r = record.Reader();
    ASSERT_EQ(r.Count(), 15);
    // Element 13 keeps the type from the first build and 14 holds the new one, which is the one
    // found from the end.
    EXPECT_EQ(r.Integer(13), 2);
    EXPECT_EQ(r.Integer(14), -1);
    EXPECT_EQ(r.IntegerFromEnd(kItemType), -1);
    EXPECT_EQ(r.Integer(kItemAccessRights), 2);
    EXPECT_EQ(r.Integer(kItemOnDataChange), 1);
    EXPECT_EQ(r.Integer(kItemClientDataType), VT_R4);
    EXPECT_EQ(r.Real(kItemAdviseRate), 250.0);
    EXPECT_EQ(r.Integer(kItemCount), 4);
    EXPECT_EQ(r.Text(kItemAddress), "000F");
    EXPECT_EQ(r.Text(kItemDevice), "dev");
    EXPECT_EQ(r.Text(kItemUnit), "V");
    EXPECT_EQ(r.Real(kItemMaxRange), 10.0);
    EXPECT_EQ(r.Real(kItemMinRange), -10.0);
    EXPECT_EQ(r.Integer(kItemMaxLength), 32);
    EXPECT_EQ(BuildItem(nullptr, 0), 1u);
}

// A record made elsewhere, with texts where the template has numbers: every
// element written gets its type with its value (the texts are released, not
// overwritten by numbers).
TEST(RecordBuilders, ForeignRecordGetsTypesAndValuesTogether)
{
    Held record;
    // Thirteen elements are just enough for the item template, so the builder accepts the record,
    // rewrites them and appends the item type as the fourteenth.
    record.p = SafeArrayCreateVector(VT_VARIANT, 0, 13);
    for (LONG i = 0; i < 13; ++i)
        ASSERT_EQ(PutStringElement("text that is no number", record.p, i), S_OK);
    ASSERT_EQ(BuildItem(&record.p, 3), 0u);
    CRecordReader r = record.Reader();
    ASSERT_EQ(r.Count(), 14);
    EXPECT_EQ(Types(record.p), (std::vector<VARTYPE>{VT_I2, VT_UI1, VT_BOOL, VT_I2, VT_I2, VT_R8, VT_I4, VT_BSTR,
                                                     VT_BSTR, VT_BSTR, VT_R8, VT_R8, VT_I4, VT_I2}));
    EXPECT_EQ(r.Integer(kItemVersion), 1);
    EXPECT_EQ(r.Real(kItemMinRange), -10.0);
    EXPECT_EQ(r.IntegerFromEnd(kItemType), 3);
}

TEST(RecordBuilders, RecordsThatCannotTakeATailAreRefusedUnchanged)
{
    struct Case {
        const char *what;
        VARTYPE vt;
        ULONG count;
        LONG lower;
    };
    // Each row breaks one requirement and meets the others. The device template has 8 elements, so
    // 7 are too few; 20 would do, but not as BSTR; and 8 VARIANT elements fail when numbering
    // starts at 1.
    const Case cases[] = {
        {"shorter than the template", VT_VARIANT, 7, 0},
        {"not a VARIANT array", VT_BSTR, 20, 0},
        {"lower bound not 0", VT_VARIANT, 8, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Held record;
        record.p = SafeArrayCreateVector(c.vt, c.lower, c.count);
        SAFEARRAY *const before = record.p;
        EXPECT_EQ(BuildDevice(&record.p, 1, ""), 32839u);
        // Same pointer and same count: the refusal neither replaced nor resized the array, and
        // Held still has to destroy it.
        EXPECT_EQ(record.p, before);
        EXPECT_EQ(record.p->rgsabound[0].cElements, c.count);
    }
}

TEST(RecordBuilders, PutStringElementStoresExactBytes)
{
    RecordPtr record(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end after four characters. The byte 0xE9 would reveal a conversion to another character set
    // on the way in or out.
    const std::string latin("caf\xe9\0x", 6);
    ASSERT_EQ(PutStringElement(latin, record.get(), 0), S_OK);
    ASSERT_EQ(PutStringElement("abc", record.get(), 0), S_OK); // releases the first text
    ASSERT_EQ(PutStringElement(latin, record.get(), 1), S_OK);
    CRecordReader r(record.get());
    // An odd byte count is possible only because the text is stored bytewise; in wide characters 3
    // bytes would not be a whole length.
    EXPECT_EQ(SysStringByteLen(r.At(0)->bstrVal), 3u);
    EXPECT_EQ(r.Text(0), "abc");
    EXPECT_EQ(r.Text(1), latin);
    // The vector has elements 0 and 1, so index 2 is refused and the array does not grow.
    EXPECT_EQ(PutStringElement("x", record.get(), 2), DISP_E_BADINDEX);
    EXPECT_NE(PutStringElement("x", nullptr, 0), S_OK);
}
