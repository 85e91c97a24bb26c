// A configuration record: a VT_VARIANT vector holding numbers and byte BSTRs,
// built from zero values, copied, lengthened and destroyed the way its users
// do it. Under AddressSanitizer any element left behind fails the test.
#include "ole_test_util.h"

#include <gtest/gtest.h>

#include <array>

using namespace vx::test;

namespace {

// The position in this list is the element's index in the record. The tests write numbers to index
// 1 and texts to 2, 7 and 8, so those entries must keep their types.
constexpr std::array<VARTYPE, 9> kSerialTypes = {VT_I2, VT_I4, VT_BSTR, VT_I4, VT_I4, VT_I4, VT_I4, VT_BSTR, VT_BSTR};

// Makes each zero value by converting an empty VARIANT to the wanted type, which gives 0 for a
// number and a zero-length string for VT_BSTR. The array stores copies, so both temporaries can
// clear themselves on each pass.
Array BuildTemplate()
{
    Array record(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(kSerialTypes.size())));
    for (LONG i = 0; i < static_cast<LONG>(kSerialTypes.size()); ++i) {
        Var empty;
        Var zero;
        EXPECT_EQ(VariantChangeType(zero.get(), empty.get(), 0, kSerialTypes[static_cast<size_t>(i)]), S_OK);
        EXPECT_EQ(SafeArrayPutElement(record.get(), &i, zero.get()), S_OK);
    }
    return record;
}

// The array copies the text and releases the element it replaces, while v frees its own string on
// return.
void PutText(SAFEARRAY *record, LONG index, std::string_view text)
{
    Var v = Var::Bytes(text);
    ASSERT_EQ(SafeArrayPutElement(record, &index, v.get()), S_OK);
}

void PutI4(SAFEARRAY *record, LONG index, LONG value)
{
    Var v = Var::Of(VT_I4, value);
    ASSERT_EQ(SafeArrayPutElement(record, &index, v.get()), S_OK);
}

// Returns a copy that the caller owns, so changing it leaves the record alone. Used as a
// temporary, it lives until the end of the full expression, long enough to read a string through
// it.
Var Element(SAFEARRAY *record, LONG index)
{
    Var v;
    EXPECT_EQ(SafeArrayGetElement(record, &index, v.get()), S_OK);
    return v;
}

TEST(Record, TemplateCopyFillLengthenAndDestroy)
{
    Array templ = BuildTemplate();
    ASSERT_NE(templ, nullptr);
    EXPECT_EQ(Element(templ.get(), 2)->vt, VT_BSTR);
    EXPECT_EQ(SysStringByteLen(Element(templ.get(), 2)->bstrVal), 0u);

    // raw only carries the result out of SafeArrayCopy. An Array takes ownership at once, which is
    // why raw can be used again for the second copy.
    SAFEARRAY *raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(templ.get(), &raw), S_OK);
    Array record(raw);
    PutI4(record.get(), 1, 1000);
    PutText(record.get(), 2, "RS232/485"); // replaces the template's empty text
    PutText(record.get(), 7, "COM1");
    PutText(record.get(), 8, "9600");

    // Lengthening keeps the elements and appends empty ones.
    SAFEARRAYBOUND longer{19, 0};
    // Going from 9 to 19 elements adds indexes 9 to 18. Index 18 is then filled, and 17 stands for
    // those still empty.
    ASSERT_EQ(SafeArrayRedim(record.get(), &longer), S_OK);
    PutText(record.get(), 18, "odd");
    EXPECT_EQ(Element(record.get(), 17)->vt, VT_EMPTY);

    ASSERT_EQ(SafeArrayCopy(record.get(), &raw), S_OK);
    Array copy(raw);
    record.reset(); // the copy must not share anything with it

    struct Expect {
        LONG index;
        VARTYPE vt;
        std::string_view text;
        LONG number;
    };
    // Index 0 was never written after the template was copied, so it must still be a VT_I2 zero.
    for (const Expect e : {Expect{0, VT_I2, {}, 0}, Expect{1, VT_I4, {}, 1000}, Expect{2, VT_BSTR, "RS232/485", 0},
                           Expect{7, VT_BSTR, "COM1", 0}, Expect{8, VT_BSTR, "9600", 0},
                           Expect{18, VT_BSTR, "odd", 0}}) {
        SCOPED_TRACE(e.index);
        Var v = Element(copy.get(), e.index);
        ASSERT_EQ(v->vt, e.vt);
        if (e.vt == VT_BSTR) {
            EXPECT_EQ(SysStringByteLen(v->bstrVal), e.text.size());
            EXPECT_EQ(BytesOf(v->bstrVal), e.text);
        } else {
            // The number has to be read through the union member that matches its type, iVal for
            // 16 bits and lVal for 32.
            EXPECT_EQ(e.vt == VT_I2 ? v->iVal : v->lVal, e.number);
        }
    }
    // The template is untouched by what was done to its copies.
    EXPECT_EQ(SysStringByteLen(Element(templ.get(), 7)->bstrVal), 0u);
    EXPECT_EQ(Element(templ.get(), 1)->lVal, 0);
}

// How the callers free a record's texts by hand before destroying it.
TEST(Record, TextsFreedUnderAccessThenDestroyed)
{
    Array record = BuildTemplate();
    PutText(record.get(), 7, "COM1");
    VARIANT *cells = nullptr;
    // Access locks the array, and a locked array cannot be destroyed, so the matching unaccess has
    // to come before SafeArrayDestroy.
    ASSERT_EQ(SafeArrayAccessData(record.get(), reinterpret_cast<void **>(&cells)), S_OK);
    for (size_t i = 0; i < kSerialTypes.size(); ++i)
        if (cells[i].vt == VT_BSTR) {
            SysFreeString(cells[i].bstrVal);
            // SafeArrayDestroy clears the elements again. A null string is skipped there, while
            // the old pointer would be freed twice.
            cells[i].bstrVal = nullptr;
        }
    ASSERT_EQ(SafeArrayUnaccessData(record.get()), S_OK);
    // release hands the array over, so that the wrapper does not destroy it a second time.
    EXPECT_EQ(SafeArrayDestroy(record.release()), S_OK);
}

TEST(Record, NestedArraysAreCopiedAndDestroyed)
{
    Array outer(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    Var inner;
    inner->vt = VT_ARRAY | VT_VARIANT;
    // Ownership passes from the Array to the VARIANT, whose clearing destroys the nested array
    // together with its texts.
    inner->parray = BuildTemplate().release();
    PutText(inner->parray, 8, "19200");
    LONG i = 1;
    // Putting the element copies the nested array as well, so inner keeps its own and the two are
    // freed separately.
    ASSERT_EQ(SafeArrayPutElement(outer.get(), &i, inner.get()), S_OK);
    SAFEARRAY *raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(outer.get(), &raw), S_OK);
    Array copy(raw);
    // The source goes before the copy is read, so a nested array shared between them would show up
    // as a use after free.
    outer.reset();
    Var got = Element(copy.get(), 1);
    ASSERT_EQ(got->vt, VT_ARRAY | VT_VARIANT);
    EXPECT_NE(got->parray, inner->parray);
    EXPECT_EQ(BytesOf(Element(got->parray, 8)->bstrVal), "19200");
}

} // namespace
