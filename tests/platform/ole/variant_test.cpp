/*
 * Checks VariantClear and VariantCopy on strings, arrays, references and invalid types. The tests
 * put arrays into a VARIANT by setting vt and parray directly, then look at the return code and at
 * what is left in the VARIANT. A refused call must leave the destination unchanged.
 */
#include "ole_test_util.h"

#include <gtest/gtest.h>

using namespace vx::test;

namespace {

TEST(Variant, ClearReleasesValuesAndRefusesBadTypes)
{
    Var v = Var::Bytes("abc");
    EXPECT_EQ(VariantClear(v.get()), S_OK);
    EXPECT_EQ(v->vt, VT_EMPTY);

    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 1;
    Bstr text = ByteBstr("x");
    ASSERT_EQ(SafeArrayPutElement(v->parray, &i, text.get()), S_OK);
    EXPECT_EQ(VariantClear(v.get()), S_OK); // ASan catches a leak here
    EXPECT_EQ(v->vt, VT_EMPTY);

    VARIANT bad;
    VariantInit(&bad);
    // A type number that VariantClear must refuse instead of guessing what to free.
    bad.vt = 15;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, LockedArrayIsNeitherClearedNorOverwritten)
{
    Var v;
    v->vt = VT_ARRAY | VT_I4;
    v->parray = SafeArrayCreateVector(VT_I4, 0, 1);
    ASSERT_EQ(SafeArrayLock(v->parray), S_OK);
    // The lock means someone may still hold a pointer into the data, so both calls must refuse and
    // keep the type tag.
    EXPECT_EQ(VariantClear(v.get()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v->vt, VT_ARRAY | VT_I4);
    Var other = Var::Of<LONG>(VT_I4, 5);
    EXPECT_EQ(VariantCopy(v.get(), other.get()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v->vt, VT_ARRAY | VT_I4);
    // Needed before v can be cleared, as the array cannot be freed while locked.
    ASSERT_EQ(SafeArrayUnlock(v->parray), S_OK);
}

TEST(Variant, CopyIsDeepAndReplacesTheDestination)
{
    Var src;
    src->vt = VT_ARRAY | VT_VARIANT;
    src->parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    LONG i = 0;
    Var text = Var::Bytes("COM1");
    ASSERT_EQ(SafeArrayPutElement(src->parray, &i, text.get()), S_OK);

    Var dst = Var::Bytes("old value, freed by the copy");
    ASSERT_EQ(VariantCopy(dst.get(), src.get()), S_OK);
    ASSERT_EQ(dst->vt, VT_ARRAY | VT_VARIANT);
    // Different array pointers alone do not prove a deep copy, so the string inside is read back
    // as well.
    EXPECT_NE(dst->parray, src->parray);
    Var inner;
    ASSERT_EQ(SafeArrayGetElement(dst->parray, &i, inner.get()), S_OK);
    EXPECT_EQ(BytesOf(inner->bstrVal), "COM1");

    // Copying onto itself must not free the value before it is read.
    EXPECT_EQ(VariantCopy(dst.get(), dst.get()), S_OK);
    Var bad = Var::Of<LONG>(200, 0);
    EXPECT_EQ(VariantCopy(dst.get(), bad.get()), DISP_E_BADVARTYPE);
    bad->vt = VT_EMPTY;
    // The failed copy must not have cleared the array dst already held.
    EXPECT_EQ(dst->vt, VT_ARRAY | VT_VARIANT);

    // VT_BYREF copies the reference, not what it points at.
    LONG target = 7;
    Var ref = Var::Of<LONG *>(VT_BYREF | VT_I4, &target);
    Var refCopy;
    ASSERT_EQ(VariantCopy(refCopy.get(), ref.get()), S_OK);
    EXPECT_EQ(refCopy->byref, &target);
}

} // namespace
