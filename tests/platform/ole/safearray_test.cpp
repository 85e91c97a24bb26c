/*
 * Checks the SAFEARRAY calls for creation, bounds, element access, resizing, locking and copying.
 * The tests share no state: each one builds its own arrays and compares results with exact
 * HRESULTs, indexes and element values. Elements go in through SafeArrayPutElement and come back
 * through SafeArrayGetElement or a raw data pointer, so storage order and ownership are covered as
 * well as return codes. Arrays sit in an Array holder, except in the locking test, which calls
 * SafeArrayDestroy itself.
 */
#include "ole_test_util.h"

#include <gtest/gtest.h>

using namespace vx::test;

namespace {

TEST(SafeArray, CreateSetsTypeSizeAndFeatures)
{
    struct Row {
        VARTYPE vt;
        UINT size;
        USHORT feature;
    };
    // Number types expect no flag beyond FADF_HAVEVARTYPE. BSTR and VARIANT elements can own
    // memory, so their arrays carry an extra flag that says how to free and copy them.
    for (const Row r : {Row{VT_UI1, 1, 0}, Row{VT_I2, 2, 0}, Row{VT_BOOL, 2, 0}, Row{VT_I4, 4, 0}, Row{VT_R8, 8, 0},
                        Row{VT_DATE, 8, 0}, Row{VT_BSTR, sizeof(BSTR), FADF_BSTR},
                        Row{VT_VARIANT, sizeof(VARIANT), FADF_VARIANT}}) {
        SCOPED_TRACE(r.vt);
        Array a(SafeArrayCreateVector(r.vt, 0, 2));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(a.get()), r.size);
        EXPECT_EQ(SafeArrayGetDim(a.get()), 1u);
        // Compared for equality, so an unexpected extra flag fails the test too.
        EXPECT_EQ(a->fFeatures, FADF_HAVEVARTYPE | r.feature);
        VARTYPE vt = 0;
        EXPECT_EQ(SafeArrayGetVartype(a.get(), &vt), S_OK);
        EXPECT_EQ(vt, r.vt);
    }
    // VT_EMPTY and VT_NULL have no value to store and cannot be element types. An array without
    // dimensions is refused as well.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
    SAFEARRAYBOUND b{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
    // Zero elements is valid, unlike zero dimensions. The upper bound is lower bound + count - 1,
    // here 0 + 0 - 1 = -1.
    Array empty(SafeArrayCreateVector(VT_VARIANT, 0, 0));
    ASSERT_NE(empty, nullptr);
    LONG ub = 0;
    EXPECT_EQ(SafeArrayGetUBound(empty.get(), 1, &ub), S_OK);
    EXPECT_EQ(ub, -1);
}

TEST(SafeArray, BoundsAndIndexErrors)
{
    // Three elements starting at index 5, so the valid indexes are 5, 6 and 7.
    Array a(SafeArrayCreateVector(VT_I4, 5, 3));
    LONG lb = 0, ub = 0;
    ASSERT_EQ(SafeArrayGetLBound(a.get(), 1, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.get(), 1, &ub), S_OK);
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(ub, 7);
    // Dimensions are numbered from 1, so both 0 and 2 are out of range for a vector.
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 0, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 2, &ub), DISP_E_BADINDEX);

    for (LONG i = 5; i <= 7; ++i) {
        LONG v = i * 10;
        ASSERT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);
    }
    for (LONG i = 5; i <= 7; ++i) {
        LONG v = 0;
        ASSERT_EQ(SafeArrayGetElement(a.get(), &i, &v), S_OK);
        EXPECT_EQ(v, i * 10);
    }
    LONG v = 0;
    // 4 and 8 lie just outside the bounds. The extremes catch index arithmetic that wraps:
    // INT32_MIN - 5 does not fit in a LONG.
    for (LONG bad : {4, 8, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(SafeArrayGetElement(a.get(), &bad, &v), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(a.get(), &bad, &v), DISP_E_BADINDEX);
        void *p = nullptr;
        EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), &bad, &p), DISP_E_BADINDEX);
    }
    // A valid index, so that the null argument is the one reason for each failure below.
    LONG i = 5;
    EXPECT_EQ(SafeArrayGetElement(nullptr, &i, &v), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(a.get(), nullptr, &v), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(a.get(), &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(a.get(), &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &lb), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 1, nullptr), E_INVALIDARG);
    // Returns a count and not an HRESULT, so null can be reported only as 0 dimensions.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

// rgIndices[0] is the leftmost dimension and varies fastest; Redim changes
// the rightmost one.
TEST(SafeArray, MultiDimensionalIndexOrderAndRedim)
{
    // Each bound is {count, lower bound}: the first dimension runs 0..1, the second 10..12.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}}; // leftmost first
    Array a(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_NE(a, nullptr);
    LONG lb = 0, ub = 0;
    ASSERT_EQ(SafeArrayGetLBound(a.get(), 1, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.get(), 1, &ub), S_OK);
    EXPECT_EQ(std::pair(lb, ub), std::pair(0, 1));
    ASSERT_EQ(SafeArrayGetLBound(a.get(), 2, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.get(), 2, &ub), S_OK);
    EXPECT_EQ(std::pair(lb, ub), std::pair(10, 12));

    for (LONG j = 10; j <= 12; ++j)
        for (LONG i = 0; i <= 1; ++i) {
            LONG idx[2] = {i, j};
            // Gives each cell its own value, for example 112 at (1, 12), so swapped indexes would
            // show.
            LONG v = i * 100 + j;
            ASSERT_EQ(SafeArrayPutElement(a.get(), idx, &v), S_OK);
        }
    void *data = nullptr;
    // Takes a lock that must be released below, since SafeArrayRedim refuses a locked array.
    ASSERT_EQ(SafeArrayAccessData(a.get(), &data), S_OK);
    const auto *cells = static_cast<const LONG *>(data);
    for (LONG j = 10; j <= 12; ++j)
        for (LONG i = 0; i <= 1; ++i) {
            // The leftmost index moves by one cell and the other by two. (1, 12) is at 1 + 2 * 2 =
            // 5, the last of the six cells.
            EXPECT_EQ(cells[i + 2 * (j - 10)], i * 100 + j);
            LONG idx[2] = {i, j};
            void *p = nullptr;
            ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), idx, &p), S_OK);
            EXPECT_EQ(p, &cells[i + 2 * (j - 10)]);
        }
    ASSERT_EQ(SafeArrayUnaccessData(a.get()), S_OK);
    // Offset 2 + 2 * 0 = 2 would still fall inside the data, so this fails only if each index is
    // checked against its own dimension.
    LONG outside[2] = {2, 10};
    LONG v = 0;
    EXPECT_EQ(SafeArrayGetElement(a.get(), outside, &v), DISP_E_BADINDEX);

    SAFEARRAYBOUND longer{4, 10};
    ASSERT_EQ(SafeArrayRedim(a.get(), &longer), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.get(), 2, &ub), S_OK);
    EXPECT_EQ(ub, 13);
    // (1, 12) stays at offset 5 because only the rightmost dimension grew. (1, 13) is at offset 7,
    // in the added part, and must read as zero.
    LONG kept[2] = {1, 12}, added[2] = {1, 13};
    ASSERT_EQ(SafeArrayGetElement(a.get(), kept, &v), S_OK);
    EXPECT_EQ(v, 112);
    ASSERT_EQ(SafeArrayGetElement(a.get(), added, &v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST(SafeArray, RedimFreesDroppedAndClearsNewElements)
{
    Array a(SafeArrayCreateVector(VT_BSTR, 0, 3));
    for (LONG i = 0; i < 3; ++i) {
        Bstr text = ByteBstr(std::string(static_cast<size_t>(i) + 1, 'x'));
        // For VT_BSTR the call takes the BSTR itself, not its address, and stores a copy, so text
        // may be freed at the end of each round.
        ASSERT_EQ(SafeArrayPutElement(a.get(), &i, text.get()), S_OK);
    }
    // Keeps "x" and drops "xx" and "xxx".
    SAFEARRAYBOUND shorter{1, 0};
    ASSERT_EQ(SafeArrayRedim(a.get(), &shorter), S_OK); // ASan: dropped BSTRs freed
    SAFEARRAYBOUND longer{4, 1};                         // the lower bound may move too
    ASSERT_EQ(SafeArrayRedim(a.get(), &longer), S_OK);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(a.get(), 1, &lb);
    SafeArrayGetUBound(a.get(), 1, &ub);
    EXPECT_EQ(std::pair(lb, ub), std::pair(1, 4));
    for (LONG i = 1; i <= 4; ++i) {
        BSTR out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(a.get(), &i, &out), S_OK);
        // SafeArrayGetElement returns a copy that the caller must free.
        Bstr owned(out);
        EXPECT_EQ(BytesOf(out), i == 1 ? "x" : "");
        // BytesOf gives "" for a NULL string as well as an empty one, so this line checks that the
        // three new elements are really NULL.
        EXPECT_EQ(out == nullptr, i != 1);
    }

    // Growing from zero elements has no old data to keep; the new VARIANTs must still start as
    // VT_EMPTY.
    Array vars(SafeArrayCreateVector(VT_VARIANT, 0, 0));
    SAFEARRAYBOUND two{2, 0};
    ASSERT_EQ(SafeArrayRedim(vars.get(), &two), S_OK);
    LONG last = 1;
    Var out;
    ASSERT_EQ(SafeArrayGetElement(vars.get(), &last, out.get()), S_OK);
    EXPECT_EQ(out->vt, VT_EMPTY);
    EXPECT_EQ(SafeArrayRedim(nullptr, &two), E_INVALIDARG);
}

TEST(SafeArray, LockingGuardsDestroyAndRedim)
{
    // A raw pointer, because the test needs the result of each SafeArrayDestroy call.
    SAFEARRAY *a = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    ASSERT_EQ(SafeArrayLock(a), S_OK);
    void *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK); // locks nest
    EXPECT_EQ(data, a->pvData);
    EXPECT_EQ(a->cLocks, 2u);
    SAFEARRAYBOUND b{5, 0};
    EXPECT_EQ(SafeArrayRedim(a, &b), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    // One of the two locks is still held, so a single release is not enough.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(a), S_OK);
    // The count is back to 0, and a further release must fail instead of wrapping around.
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
}

TEST(SafeArray, CopyIsDeepAndIndependent)
{
    // Two elements at indexes -1 and 0; the copy must keep the negative lower bound.
    SAFEARRAYBOUND bounds[1] = {{2, -1}};
    Array a(SafeArrayCreate(VT_BSTR, 1, bounds));
    LONG i = -1;
    Bstr text = ByteBstr("abc");
    ASSERT_EQ(SafeArrayPutElement(a.get(), &i, text.get()), S_OK);
    SAFEARRAY *raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(a.get(), &raw), S_OK);
    Array copy(raw);

    // If the copy shared its strings, replacing this element would change or free what the copy
    // holds.
    Bstr other = ByteBstr("changed");
    ASSERT_EQ(SafeArrayPutElement(a.get(), &i, other.get()), S_OK); // frees the old "abc"
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.get(), &i, &out), S_OK);
    Bstr owned(out);
    EXPECT_EQ(BytesOf(out), "abc");
    LONG lb = 0;
    ASSERT_EQ(SafeArrayGetLBound(copy.get(), 1, &lb), S_OK);
    EXPECT_EQ(lb, -1);
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(copy.get(), &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);

    // A non-null start value proves that copying a null array writes null to the output.
    raw = reinterpret_cast<SAFEARRAY *>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &raw), S_OK);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(SafeArrayCopy(a.get(), nullptr), E_INVALIDARG);
}

} // namespace
