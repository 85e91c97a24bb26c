/*
 * Checks VariantChangeType, mainly through one table of source value, target type, expected result
 * code and expected value. Short builder functions make the table's VARIANTs, a single loop
 * converts each row, Same compares the outcome bit by bit and Describe prints both sides on a
 * mismatch. A failed conversion must leave the destination as it was, so the loop compares against
 * the start value in that case. The remaining tests cover what the table cannot express: a NULL
 * against an empty string, converting in place, and sources that are references.
 */
#include "ole_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vx::test;

namespace {

// These builders pair each type tag with a C type of the same width, so that ValueSize and Same
// look at exactly the bytes that were set.
Var I1(CHAR v) { return Var::Of(VT_I1, v); }
Var UI1(BYTE v) { return Var::Of(VT_UI1, v); }
Var I2(SHORT v) { return Var::Of(VT_I2, v); }
Var UI2(USHORT v) { return Var::Of(VT_UI2, v); }
Var I4(LONG v) { return Var::Of(VT_I4, v); }
Var UI4(ULONG v) { return Var::Of(VT_UI4, v); }
Var I8(LONGLONG v) { return Var::Of(VT_I8, v); }
Var UI8(ULONGLONG v) { return Var::Of(VT_UI8, v); }
Var Int(INT v) { return Var::Of(VT_INT, v); }
Var UInt(UINT v) { return Var::Of(VT_UINT, v); }
Var R4(float v) { return Var::Of(VT_R4, v); }
Var R8(double v) { return Var::Of(VT_R8, v); }
Var Date(double v) { return Var::Of(VT_DATE, v); }
// VARIANT_TRUE is -1, with all 16 bits set, and not 1. That is why the table expects true to
// become -1 as I4 and 255 as UI1.
Var Bool(bool v) { return Var::Of(VT_BOOL, v ? VARIANT_TRUE : VARIANT_FALSE); }
Var Text(std::u16string_view t) { return Var::Text(t); }
Var Empty() { return Var(); }
Var Null() { return Var::Of<LONGLONG>(VT_NULL, 0); }
Var None() { return Var(); } // no result expected

// Bytes of the value that carry meaning for a type. VT_EMPTY and VT_NULL have none, as the tag
// says everything. The default covers the 8-byte types in the table: I8, UI8, R8 and DATE.
size_t ValueSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4: return 4;
    case VT_EMPTY:
    case VT_NULL: return 0;
    default: return 8;
    }
}

// Shows the raw bits instead of a formatted number, so values that print alike can still be told
// apart. An I2 of -1 appears as 65535.
std::string Describe(const VARIANT *v)
{
    std::string s = "vt=" + std::to_string(v->vt);
    if (v->vt == VT_BSTR) {
        s += " text='";
        // Each UTF-16 unit is cut to one char, which is readable for the ASCII text used here. A
        // NULL string has length 0, so the loop is skipped.
        for (UINT i = 0; i < SysStringLen(v->bstrVal); ++i)
            s += static_cast<char>(v->bstrVal[i]);
        s += v->bstrVal ? "'" : "' (NULL)";
    } else {
        // The mask drops bytes beyond the value: 4 bytes give (1 << 32) - 1, and 0 bytes give 0.
        // Eight bytes need their own branch because shifting a 64-bit number by 64 is undefined.
        s += " bits=" + std::to_string(v->llVal & (ValueSize(v->vt) == 8 ? ~0ull : (1ull << (8 * ValueSize(v->vt))) - 1));
    }
    return s;
}

// Stricter than ==: 0.0 and -0.0 differ, and so do a NULL and an empty BSTR. The types must match
// first, since the size is taken from a alone.
bool Same(const VARIANT *a, const VARIANT *b)
{
    if (a->vt != b->vt)
        return false;
    if (a->vt == VT_BSTR)
        return (a->bstrVal != nullptr) == (b->bstrVal != nullptr) && BytesOf(a->bstrVal) == BytesOf(b->bstrVal);
    // Limited to the value's own size, because the rest of the union may hold leftovers.
    return std::memcmp(&a->llVal, &b->llVal, ValueSize(a->vt)) == 0;
}

struct Case {
    const char *name;
    Var from;
    VARTYPE to;
    HRESULT hr;
    // Read only when hr is a success code; failing rows fill it with None().
    Var expected;
    // Zero except in the alpha text row, where VARIANT_ALPHABOOL turns "-1" into "True".
    USHORT flags = 0;
};

// Text rows need both exact integer and real parsing. 18446744073709551615 would round to 2^64 as
// a double and be refused, while "2.5" and "1e3" must still reach an integer. Too large a number
// is an overflow, but "1e-400" quietly becomes 0. Text that is not wholly a number, apart from
// spaces around it, is a type mismatch.
TEST(VariantChangeType, ConversionTable)
{
    // Comparisons with NaN are false, so a range check that only asks "below the minimum or above
    // the maximum" would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding comes before the range check, and ties go to the even neighbour: 254.5 becomes 254
    // and fits UI1, 255.5 becomes 256 and overflows, and -128.5 becomes -128 and fits I1. 2^63 to
    // I8 is a separate trap, because INT64_MAX itself rounds up to 2^63 as a double. For real to
    // text, 15 significant digits turn 1/3 into 0.333333333333333. R4 needs fewer: 0.1f widened to
    // a double would print as 0.100000001490116.
    const Case cases[] = {
        // integer to integer: in range, and one past each end
        {"I4 255 to UI1", I4(255), VT_UI1, S_OK, UI1(255)},
        {"I4 256 to UI1", I4(256), VT_UI1, DISP_E_OVERFLOW, None()},
        {"I4 -1 to UI1", I4(-1), VT_UI1, DISP_E_OVERFLOW, None()},
        {"I4 -128 to I1", I4(-128), VT_I1, S_OK, I1(-128)},
        {"I4 -129 to I1", I4(-129), VT_I1, DISP_E_OVERFLOW, None()},
        {"I4 -32768 to I2", I4(-32768), VT_I2, S_OK, I2(-32768)},
        {"UI2 65535 to I2", UI2(65535), VT_I2, DISP_E_OVERFLOW, None()},
        {"UI4 max to I4", UI4(0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW, None()},
        {"UI4 max to UINT", UI4(0xFFFFFFFFu), VT_UINT, S_OK, UInt(0xFFFFFFFFu)},
        {"I8 min to I4", I8(INT64_MIN), VT_I4, DISP_E_OVERFLOW, None()},
        {"I8 min to R8", I8(INT64_MIN), VT_R8, S_OK, R8(-0x1p63)},
        {"UI8 max to I8", UI8(UINT64_MAX), VT_I8, DISP_E_OVERFLOW, None()},
        {"I8 -1 to UI8", I8(-1), VT_UI8, DISP_E_OVERFLOW, None()},
        {"INT -5 to I8", Int(-5), VT_I8, S_OK, I8(-5)},
        {"I2 -5 to R4", I2(-5), VT_R4, S_OK, R4(-5.0f)},
        // real to integer: round half to even, range checked after rounding
        {"R8 2.5 to I4", R8(2.5), VT_I4, S_OK, I4(2)},
        {"R8 3.5 to I4", R8(3.5), VT_I4, S_OK, I4(4)},
        {"R8 -2.5 to I4", R8(-2.5), VT_I4, S_OK, I4(-2)},
        {"R8 -3.5 to I2", R8(-3.5), VT_I2, S_OK, I2(-4)},
        {"R8 2.6 to I4", R8(2.6), VT_I4, S_OK, I4(3)},
        {"R8 0.5 to I4", R8(0.5), VT_I4, S_OK, I4(0)},
        {"R8 -0.5 to UI1", R8(-0.5), VT_UI1, S_OK, UI1(0)},
        {"R8 -0.6 to UI1", R8(-0.6), VT_UI1, DISP_E_OVERFLOW, None()},
        {"R8 254.5 to UI1", R8(254.5), VT_UI1, S_OK, UI1(254)},
        {"R8 255.5 to UI1", R8(255.5), VT_UI1, DISP_E_OVERFLOW, None()},
        {"R8 127.5 to I1", R8(127.5), VT_I1, DISP_E_OVERFLOW, None()},
        {"R8 -128.5 to I1", R8(-128.5), VT_I1, S_OK, I1(-128)},
        {"R8 2^63 to I8", R8(0x1p63), VT_I8, DISP_E_OVERFLOW, None()},
        {"R8 2^63 to UI8", R8(0x1p63), VT_UI8, S_OK, UI8(uint64_t{1} << 63)},
        {"R8 NaN to I4", R8(nan), VT_I4, DISP_E_OVERFLOW, None()},
        {"R4 1.5 to I2", R4(1.5f), VT_I2, S_OK, I2(2)},
        {"R8 1e300 to R4", R8(1e300), VT_R4, DISP_E_OVERFLOW, None()},
        {"R8 0.25 to R4", R8(0.25), VT_R4, S_OK, R4(0.25f)},
        // text to number
        {"'42' to I4", Text(u"42"), VT_I4, S_OK, I4(42)},
        {"' -7 ' to I2", Text(u" -7 "), VT_I2, S_OK, I2(-7)},
        {"'+3' to UI1", Text(u"+3"), VT_UI1, S_OK, UI1(3)},
        {"'2.5' to I4", Text(u"2.5"), VT_I4, S_OK, I4(2)},
        {"'1e3' to I4", Text(u"1e3"), VT_I4, S_OK, I4(1000)},
        {"'3.25' to R8", Text(u"3.25"), VT_R8, S_OK, R8(3.25)},
        {"'.5' to R8", Text(u".5"), VT_R8, S_OK, R8(0.5)},
        {"'300' to UI1", Text(u"300"), VT_UI1, DISP_E_OVERFLOW, None()},
        {"'1e400' to R8", Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, None()},
        {"'1e-400' to R8", Text(u"1e-400"), VT_R8, S_OK, R8(0.0)},
        {"UI8 max text", Text(u"18446744073709551615"), VT_UI8, S_OK, UI8(UINT64_MAX)},
        {"UI8 max + 1 text", Text(u"18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, None()},
        {"I8 min text", Text(u"-9223372036854775808"), VT_I8, S_OK, I8(INT64_MIN)},
        {"I8 min - 1 text", Text(u"-9223372036854775809"), VT_I8, DISP_E_OVERFLOW, None()},
        {"'abc' to I4", Text(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, None()},
        {"'' to I4", Text(u""), VT_I4, DISP_E_TYPEMISMATCH, None()},
        {"'12abc' to I4", Text(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, None()},
        {"'1e' to R8", Text(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, None()},
        {"'-' to R8", Text(u"-"), VT_R8, DISP_E_TYPEMISMATCH, None()},
        {"'1 2' to I4", Text(u"1 2"), VT_I4, DISP_E_TYPEMISMATCH, None()},
        // number to text
        {"I4 -42 to text", I4(-42), VT_BSTR, S_OK, Text(u"-42")},
        {"UI8 max to text", UI8(UINT64_MAX), VT_BSTR, S_OK, Text(u"18446744073709551615")},
        {"R8 1.5 to text", R8(1.5), VT_BSTR, S_OK, Text(u"1.5")},
        {"R8 0.1 to text", R8(0.1), VT_BSTR, S_OK, Text(u"0.1")},
        {"R8 1/3 to text", R8(1.0 / 3.0), VT_BSTR, S_OK, Text(u"0.333333333333333")},
        {"R8 1e20 to text", R8(1e20), VT_BSTR, S_OK, Text(u"1E+20")},
        {"R8 -0 to text", R8(-0.0), VT_BSTR, S_OK, Text(u"0")},
        {"R4 0.1 to text", R4(0.1f), VT_BSTR, S_OK, Text(u"0.1")},
        // bool
        {"I4 7 to bool", I4(7), VT_BOOL, S_OK, Bool(true)},
        {"R8 0 to bool", R8(0.0), VT_BOOL, S_OK, Bool(false)},
        {"bool to I4", Bool(true), VT_I4, S_OK, I4(-1)},
        {"bool to UI1", Bool(true), VT_UI1, S_OK, UI1(255)},
        {"bool to R8", Bool(true), VT_R8, S_OK, R8(-1.0)},
        {"bool to text", Bool(true), VT_BSTR, S_OK, Text(u"-1")},
        {"bool to alpha text", Bool(true), VT_BSTR, S_OK, Text(u"True"), VARIANT_ALPHABOOL},
        {"'True' to bool", Text(u"True"), VT_BOOL, S_OK, Bool(true)},
        {"'false' to bool", Text(u"false"), VT_BOOL, S_OK, Bool(false)},
        {"'5' to bool", Text(u"5"), VT_BOOL, S_OK, Bool(true)},
        {"'yes' to bool", Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, None()},
        // empty: the zero values a record template starts from
        {"empty to I2", Empty(), VT_I2, S_OK, I2(0)},
        {"empty to R8", Empty(), VT_R8, S_OK, R8(0.0)},
        {"empty to bool", Empty(), VT_BOOL, S_OK, Bool(false)},
        {"empty to text", Empty(), VT_BSTR, S_OK, Text(u"")},
        {"text to empty", Text(u"x"), VT_EMPTY, S_OK, Empty()},
        // dates as doubles
        {"R8 to date", R8(36526.5), VT_DATE, S_OK, Date(36526.5)},
        {"date to I4", Date(2.5), VT_I4, S_OK, I4(2)},
        {"R8 1e7 to date", R8(1e7), VT_DATE, DISP_E_OVERFLOW, None()},
        {"date to text", Date(1.0), VT_BSTR, DISP_E_TYPEMISMATCH, None()},
        // what cannot be converted at all
        {"null to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, None()},
        {"I4 to CY", I4(1), VT_CY, DISP_E_TYPEMISMATCH, None()},
        {"I4 to VARIANT", I4(1), VT_VARIANT, DISP_E_BADVARTYPE, None()},
        {"bad source type", Var::Of<LONG>(15, 0), VT_I4, DISP_E_BADVARTYPE, None()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Var out = Var::Of<LONG>(VT_I4, 12345); // a failure must leave it alone
        EXPECT_EQ(VariantChangeType(out.get(), c.from.get(), c.flags, c.to), c.hr);
        // For a failing row the wanted value is the one out started with. The conditional makes a
        // temporary, which the const reference keeps alive until the end of the round.
        const Var &want = SUCCEEDED(c.hr) ? c.expected : I4(12345);
        EXPECT_TRUE(Same(out.get(), want.get())) << Describe(out.get()) << " expected " << Describe(want.get());
    }
}

TEST(VariantChangeType, EmptyToTextIsAnAllocatedEmptyString)
{
    Var empty;
    Var out;
    ASSERT_EQ(VariantChangeType(out.get(), empty.get(), 0, VT_BSTR), S_OK);
    // A NULL BSTR also has length 0, so the length check alone would not tell the two apart.
    EXPECT_NE(out->bstrVal, nullptr);
    EXPECT_EQ(SysStringByteLen(out->bstrVal), 0u);
}

TEST(VariantChangeType, InPlaceConversionReplacesTheSource)
{
    Var v = Text(u"123");
    // Source and destination are the same VARIANT, so the number must be read from the text before
    // the text is freed.
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I4), S_OK); // the text is freed
    EXPECT_TRUE(Same(v.get(), I4(123).get()));
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Same(v.get(), Text(u"123").get()));

    // A failed conversion in place must keep the text, so the destination may be cleared only once
    // the result is known.
    Var bad = Text(u"not a number");
    EXPECT_EQ(VariantChangeType(bad.get(), bad.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Same(bad.get(), Text(u"not a number").get()));
}

TEST(VariantChangeType, FollowsReferences)
{
    // A tie, which rounds to the even 42 and not to 41.
    double d = 41.5;
    Var ref = Var::Of<double *>(VT_BYREF | VT_R8, &d);
    Var out;
    ASSERT_EQ(VariantChangeType(out.get(), ref.get(), 0, VT_I4), S_OK);
    EXPECT_TRUE(Same(out.get(), I4(42).get()));

    Var text = Text(u"77");
    // b points at the string that text owns; the reference only borrows it.
    BSTR b = text->bstrVal;
    Var bstrRef = Var::Of<BSTR *>(VT_BYREF | VT_BSTR, &b);
    // The type behind the reference already equals the target, but out still needs its own string.
    // Sharing b would leave two owners for one allocation.
    ASSERT_EQ(VariantChangeType(out.get(), bstrRef.get(), 0, VT_BSTR), S_OK);
    EXPECT_NE(out->bstrVal, b); // a copy of the text, not the reference
    EXPECT_TRUE(Same(out.get(), text.get()));
}

} // namespace
