// The "att" record codec.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_stream.h>

#include "memory_stream.h"
#include "records/record_builders.h"
#include "records/record_templates.h"

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    // Takes ints because values such as 0xE8 do not fit a signed char inside braces; the cast
    // narrows them one by one.
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

std::string Encode(SAFEARRAY *record)
{
    // A failed write is reported but does not stop the helper, so the caller still gets the bytes
    // written so far.
    MemoryStream stream;
    EXPECT_EQ(WriteRecordStream(&stream, record), 0u);
    return stream.Bytes();
}

RecordPtr Decode(const std::string &bytes, DWORD expected = 0)
{
    MemoryStream stream(bytes);
    // Stays null when decoding fails; callers that expect success must check it before use.
    RecordPtr record;
    EXPECT_EQ(ReadRecordStream(&stream, record.put()), expected);
    return record;
}

// Sets the raw bits of the whole eight-byte value, whatever the type, so floating values are given
// as bit patterns: 0x3FC00000 with VT_R4 is 1.5.
VARIANT Scalar(VARTYPE vt, LONGLONG bits)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = bits;
    return v;
}

RecordPtr MakeRecord(std::vector<VARIANT> values)
{
    RecordPtr record(SafeArrayCreateVector(VT_VARIANT, 0, ULONG(values.size())));
    for (LONG i = 0; i < LONG(values.size()); ++i) {
        EXPECT_EQ(SafeArrayPutElement(record.get(), &i, &values[size_t(i)]), S_OK);
        // SafeArrayPutElement stores a copy, so the source variant, with any string it owns, has
        // to be cleared here.
        VariantClear(&values[size_t(i)]);
    }
    return record;
}

VARIANT Text(const std::string &s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // Made by byte length without conversion, so odd lengths and embedded zero bytes survive. The
    // variant owns the string until MakeRecord clears it.
    v.bstrVal = SysAllocStringByteLen(s.data(), UINT(s.size()));
    return v;
}

} // namespace

// An entry is a two-byte type followed by the value; a string has a four-byte length and no
// terminator. That gives 4 + 6 + 15 + 4 * 6 + 10 + 10 = 69 bytes.
TEST(RecordCodec, SerialRecordEncodesToItsSixtyNineBytes)
{
    RecordPtr record;
    ASSERT_EQ(BuildSerialCommRecord(record.put(), 1, 1000, "RS232/485", 0, "COM1", "9600"), 0u);
    const std::string expected = Bytes({0x02, 0x00, 0x01, 0x00,                          // Version
                                        0x03, 0x00, 0xE8, 0x03, 0x00, 0x00,              // Time Out
                                        0x08, 0x00, 0x09, 0x00, 0x00, 0x00}) +           // Type
                                 "RS232/485" +
                                 Bytes({0x03, 0x00, 0x00, 0x00, 0x00, 0x00,              // Parity
                                        0x03, 0x00, 0x08, 0x00, 0x00, 0x00,              // Data bits
                                        0x03, 0x00, 0x00, 0x00, 0x00, 0x00,              // Stop bits
                                        0x03, 0x00, 0x00, 0x00, 0x00, 0x00,              // Read Interval
                                        0x08, 0x00, 0x04, 0x00, 0x00, 0x00}) +           // Port
                                 "COM1" + Bytes({0x08, 0x00, 0x04, 0x00, 0x00, 0x00}) + // Baud Rate
                                 "9600";
    ASSERT_EQ(expected.size(), 69u);
    EXPECT_EQ(Encode(record.get()), expected);
}

TEST(RecordCodec, EveryStorableTypeRoundTrips)
{
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // The last string is given with its length, 5, because its final byte is a zero that a plain C
    // string would lose.
    RecordPtr record = MakeRecord({Scalar(VT_I2, 0x7FFF), Scalar(VT_UI1, 0xAB), Scalar(VT_BOOL, 0xFFFF),
                                   Scalar(VT_R8, 0x400921FB54442D18), Scalar(VT_R4, 0x3FC00000),
                                   Scalar(VT_UI4, 0xDEADBEEF), Scalar(VT_I8, -5), null, Text(""),
                                   Text(std::string("odd\xe9\0", 5))});
    const std::string bytes = Encode(record.get());
    RecordPtr back = Decode(bytes);
    ASSERT_TRUE(back);
    CRecordReader a(record.get()), b(back.get());
    ASSERT_EQ(b.Count(), a.Count());
    for (long i = 0; i < a.Count(); ++i) {
        SCOPED_TRACE(i);
        // The types must agree before the value is looked at, since the type decides which member
        // of the variant is valid.
        ASSERT_EQ(b.At(i)->vt, a.At(i)->vt);
        if (a.At(i)->vt == VT_BSTR) {
            EXPECT_EQ(b.Text(i), a.Text(i));
        } else if (a.At(i)->vt != VT_NULL) {
            // Compares all eight bytes. Scalar left those above a narrow value zero, so decoding
            // must leave them zero too.
            EXPECT_EQ(std::memcmp(&b.At(i)->llVal, &a.At(i)->llVal, 8), 0);
        }
    }
    EXPECT_EQ(b.Integer(0), 0x7FFF);
    // The trailing zero byte counts: "odd", 0xE9 and 0x00 make five.
    EXPECT_EQ(SysStringByteLen(b.At(9)->bstrVal), 5u);
}

TEST(RecordCodec, DecodingChecksEveryEntry)
{
    // A good VT_I2 entry with the value 5, placed before the damaged ones: a failure must discard
    // it as well and not return half a record.
    const std::string i2 = Bytes({0x02, 0x00, 0x05, 0x00});
    struct Case {
        const char *what;
        std::string bytes;
        DWORD result;
        long count; // elements of the record when decoded
    };
    // The end of the stream is accepted only between entries. A single byte left where a type
    // should start counts as the end, so the record keeps one element; once a type has been read,
    // its value must be complete.
    const Case cases[] = {
        {"empty stream", "", 0, 0},
        {"cut inside a VARTYPE", i2 + Bytes({0x03}), 0, 1},
        {"VT_DATE entry", i2 + Bytes({0x07, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x40}), 1, -1},
        {"VT_EMPTY entry", i2 + Bytes({0x00, 0x00}), 1, -1},
        {"value cut short", i2 + Bytes({0x03, 0x00, 0x01, 0x02}), 1, -1},
        {"text length cut short", i2 + Bytes({0x08, 0x00, 0x04, 0x00}), 1, -1},
        {"text shorter than its length", i2 + Bytes({0x08, 0x00, 0x05, 0x00, 0x00, 0x00}) + "abcd", 1, -1},
        {"text length beyond any stream", i2 + Bytes({0x08, 0x00, 0xF0, 0xFF, 0xFF, 0xFF}) + "abc", 1, -1},
        {"text ending the stream", i2 + Bytes({0x08, 0x00, 0x02, 0x00, 0x00, 0x00}) + "ab", 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordPtr record = Decode(c.bytes, c.result);
        // A negative count marks the cases where no record may be handed out.
        if (c.count < 0) {
            EXPECT_FALSE(record);
        } else {
            ASSERT_TRUE(record);
            EXPECT_EQ(CRecordReader(record.get()).Count(), c.count);
            EXPECT_EQ(record->rgsabound[0].lLbound, 0);
        }
    }
}

// Elements of other types are dropped without an error, so later ones move up: the VT_I4 at index
// 3 becomes the second entry, and 4 + 6 = 10 bytes remain.
TEST(RecordCodec, WriterLeavesOutUnstorableElements)
{
    RecordPtr record = MakeRecord({Scalar(VT_I2, 1), Scalar(VT_DATE, 0x40E0000000000000), Scalar(VT_EMPTY, 0),
                                   Scalar(VT_I4, 7)});
    EXPECT_EQ(Encode(record.get()), Bytes({0x02, 0x00, 0x01, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00}));
}

// An array without elements is refused here although an empty stream decodes to one. The stream
// must stay empty, so the refusal comes before the first byte.
TEST(RecordCodec, WriterRefusesWhatIsNoRecord)
{
    MemoryStream stream;
    RecordPtr empty(SafeArrayCreateVector(VT_VARIANT, 0, 0));
    RecordPtr texts(SafeArrayCreateVector(VT_BSTR, 0, 2));
    EXPECT_EQ(WriteRecordStream(&stream, nullptr), 1u);
    EXPECT_EQ(WriteRecordStream(&stream, empty.get()), 1u);
    EXPECT_EQ(WriteRecordStream(&stream, texts.get()), 1u);
    EXPECT_EQ(WriteRecordStream(nullptr, empty.get()), 1u);
    EXPECT_EQ(stream.Bytes(), "");
}

TEST(RecordCodec, RewriteCutsTheOldTail)
{
    RecordPtr longer = MakeRecord({Scalar(VT_I2, 1), Text("a long text that goes")});
    RecordPtr shorter = MakeRecord({Scalar(VT_I2, 2)});
    MemoryStream stream;
    ASSERT_EQ(WriteRecordStream(&stream, longer.get()), 0u);
    // The stream is not rewound in between, so the writer itself must go back to the start and
    // then cut the stream to the four bytes it wrote.
    ASSERT_EQ(WriteRecordStream(&stream, shorter.get()), 0u);
    EXPECT_EQ(stream.Bytes(), Bytes({0x02, 0x00, 0x02, 0x00}));
}

TEST(RecordCodec, FailingWriteFailsTheRecord)
{
    RecordPtr record = MakeRecord({Scalar(VT_I2, 1), Text("text")});
    MemoryStream full;
    full.failWrite = STG_E_MEDIUMFULL;
    EXPECT_EQ(WriteRecordStream(&full, record.get()), 1u);
    MemoryStream shortWrites;
    // A short write returns S_OK with a smaller count, so the writer has to compare the count, not
    // just the result.
    shortWrites.writeLimit = 3;
    EXPECT_EQ(WriteRecordStream(&shortWrites, record.get()), 1u);
}
