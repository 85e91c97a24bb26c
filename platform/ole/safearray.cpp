// SAFEARRAY: a descriptor with its bounds, and one data block of cells.
//
// Dimension order follows OLE: SafeArrayCreate takes the bounds leftmost
// dimension first and the descriptor keeps them reversed, so rgsabound[0] is
// the rightmost dimension (the one SafeArrayRedim changes). rgIndices[0] is the
// leftmost dimension and varies fastest in memory; dimension numbers of
// SafeArrayGetLBound/UBound count from 1 at the leftmost. For the
// one-dimensional arrays the system uses, all of this collapses to one bound.
//
// The element VARTYPE lives in a hidden prefix 4 bytes before the descriptor,
// where OLE keeps it, so the public layout stays unchanged.
#include "ole_internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The element type fills the last 4 of these bytes. The pointer handed out lies 16 bytes past the
// one calloc returned, so freeing must step back by the same amount.
constexpr size_t kPrefix = 16; // keeps the descriptor 16-byte aligned
// These flags tell how the source's own storage was obtained. A copy always gets fresh heap
// blocks, so it must not inherit them.
constexpr USHORT kNotCopied = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

// Measured from the offset of rgsabound, so a bound declared inside the struct is not counted
// twice.
size_t DescriptorSize(UINT cDims) { return offsetof(SAFEARRAY, rgsabound) + size_t{cDims} * sizeof(SAFEARRAYBOUND); }

// Widens the type to a DWORD so that all 4 bytes LoadVartype reads are defined. Needs a descriptor
// with the prefix in front of it.
void StoreVartype(SAFEARRAY *psa, VARTYPE vt)
{
    const DWORD v = vt;
    std::memcpy(reinterpret_cast<char *>(psa) - sizeof v, &v, sizeof v);
}

DWORD LoadVartype(const SAFEARRAY *psa)
{
    DWORD v = 0;
    std::memcpy(&v, reinterpret_cast<const char *>(psa) - sizeof v, sizeof v);
    return v;
}

// Cell ownership follows these flags, not the stored type: releasing, copying and element access
// all branch on them.
USHORT FeaturesFor(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    default: return FADF_HAVEVARTYPE;
    }
}

// Zeroed memory gives a new descriptor no locks and a null pvData. The cast keeps 16 bits of
// cDims, so callers must pass at most 0xFFFF.
SAFEARRAY *AllocDescriptor(UINT cDims)
{
    void *block = std::calloc(1, kPrefix + DescriptorSize(cDims));
    if (!block)
        return nullptr;
    auto *psa = reinterpret_cast<SAFEARRAY *>(static_cast<char *>(block) + kPrefix);
    psa->cDims = static_cast<USHORT>(cDims);
    return psa;
}

void FreeDescriptor(SAFEARRAY *psa) { std::free(reinterpret_cast<char *>(psa) - kPrefix); }

// Cells in a descriptor's bounds, optionally with the rightmost dimension
// replaced; false when the count or its byte size overflows.
bool CellCount(const SAFEARRAY *psa, const ULONG *rightmost, size_t &cells)
{
    // Starting at 1 makes bounds 3 and 4 give 12 cells, while an empty dimension turns the product
    // into 0.
    size_t n = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const ULONG c = (d == 0 && rightmost) ? *rightmost : psa->rgsabound[d].cElements;
        if (__builtin_mul_overflow(n, size_t{c}, &n))
            return false;
    }
    // Once this check passes, callers may multiply cells by cbElements without testing for
    // overflow again.
    size_t bytes = 0;
    if (__builtin_mul_overflow(n, size_t{psa->cbElements}, &bytes) || bytes > PTRDIFF_MAX)
        return false;
    cells = n;
    return true;
}

// Yields 0 when the bounds overflow, because the checked overload writes its result only on
// success.
size_t CellCount(const SAFEARRAY *psa)
{
    size_t n = 0;
    CellCount(psa, nullptr, n);
    return n;
}

// Asks for at least one byte, so a null result means failure and not an empty array. Zeroed cells
// already count as null BSTRs or VT_EMPTY variants.
void *AllocData(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

char *Cell(const SAFEARRAY *psa, size_t i) { return static_cast<char *>(psa->pvData) + i * psa->cbElements; }

// Releases what cells [first, first + count) own and zeroes them.
void ReleaseCells(SAFEARRAY *psa, size_t first, size_t count)
{
    // Only BSTR and VARIANT cells own memory. VT_UNKNOWN and VT_DISPATCH pointers are not owned by
    // the array and are merely zeroed.
    if (psa->fFeatures & FADF_BSTR) {
        for (size_t i = first; i < first + count; ++i)
            SysFreeString(*reinterpret_cast<BSTR *>(Cell(psa, i)));
    } else if (psa->fFeatures & FADF_VARIANT) {
        for (size_t i = first; i < first + count; ++i)
            VariantClear(reinterpret_cast<VARIANT *>(Cell(psa, i)));
    }
    if (count)
        std::memset(Cell(psa, first), 0, count * psa->cbElements);
}

// Deep copy of every cell of src into the zeroed cells of dst.
HRESULT CopyCells(const SAFEARRAY *src, SAFEARRAY *dst, size_t count)
{
    // A failure stops midway and leaves the earlier copies in dst. The remaining cells are still
    // zero, so the caller can destroy dst as a whole.
    if (src->fFeatures & FADF_BSTR) {
        for (size_t i = 0; i < count; ++i) {
            bool ok = false;
            *reinterpret_cast<BSTR *>(Cell(dst, i)) = vx::ole::CopyBstr(*reinterpret_cast<BSTR *>(Cell(src, i)), ok);
            if (!ok)
                return E_OUTOFMEMORY;
        }
    } else if (src->fFeatures & FADF_VARIANT) {
        // VariantCopy clears its destination first, which is why the cells of dst must already be
        // valid, empty variants.
        for (size_t i = 0; i < count; ++i) {
            const HRESULT hr =
                VariantCopy(reinterpret_cast<VARIANT *>(Cell(dst, i)), reinterpret_cast<VARIANT *>(Cell(src, i)));
            if (FAILED(hr))
                return hr;
        }
    } else if (count) {
        std::memcpy(dst->pvData, src->pvData, count * src->cbElements);
    }
    return S_OK;
}

// Turns one index per dimension into a cell address. In a 3 by 4 array with lower bounds 0,
// indices {2, 1} give 2 * 1 + 1 * 3 = cell 5.
HRESULT CellOfIndex(const SAFEARRAY *psa, const LONG *rgIndices, char **cell)
{
    if (!psa || !rgIndices || !cell || !psa->pvData)
        return E_INVALIDARG;
    size_t offset = 0;
    size_t stride = 1;
    for (UINT k = 0; k < psa->cDims; ++k) {
        // rgIndices runs leftmost first and the bounds are stored reversed, so k = 0 pairs with
        // the last bound.
        const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - 1 - k];
        // Subtracting in 64 bits keeps extreme values exact: index 2147483647 with lower bound -1
        // gives 2147483648, not a signed overflow.
        const int64_t i = int64_t{rgIndices[k]} - b.lLbound;
        if (i < 0 || i >= int64_t{b.cElements})
            return DISP_E_BADINDEX;
        offset += static_cast<size_t>(i) * stride;
        stride *= b.cElements;
    }
    *cell = Cell(psa, offset);
    return S_OK;
}

// Gives atomic access to the plain public cLocks field without changing its type. Code that
// touches the count of a shared array should go through here.
std::atomic_ref<ULONG> Locks(SAFEARRAY *psa) { return std::atomic_ref<ULONG>(psa->cLocks); }

} // namespace

namespace vx::ole {

// A result of 0 means the type cannot be an array element. SafeArrayCreate and IsValidVariantType
// both rely on that to reject it.
size_t ArrayElementSize(VARTYPE vt)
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
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(void *);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return 16;
    default: return 0;
    }
}

} // namespace vx::ole

extern "C" {

SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound)
{
    const size_t elemSize = vx::ole::ArrayElementSize(vt);
    // The upper limit matches the 16-bit cDims field; 65537 would otherwise be stored as 1.
    if (elemSize == 0 || cDims == 0 || cDims > 0xFFFF || !rgsabound)
        return nullptr;
    SAFEARRAY *psa = AllocDescriptor(cDims);
    if (!psa)
        return nullptr;
    psa->fFeatures = FeaturesFor(vt);
    psa->cbElements = static_cast<ULONG>(elemSize);
    StoreVartype(psa, vt);
    // Bounds passed as {3, 4} elements are stored as {4, 3}.
    for (UINT d = 0; d < cDims; ++d)
        psa->rgsabound[d] = rgsabound[cDims - 1 - d];
    // cbElements and the bounds must be set by now, since the count is computed from them.
    size_t cells = 0;
    if (!CellCount(psa, nullptr, cells) || !(psa->pvData = AllocData(cells * elemSize))) {
        FreeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    // The struct takes the element count first, the reverse of the parameter order.
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY *psa)
{
    // VariantClear passes parray unchecked, so an array variant holding null must clear without
    // error.
    if (!psa)
        return S_OK;
    // A locked array is left wholly intact, and VariantClear passes this error on.
    if (Locks(psa).load() != 0)
        return DISP_E_ARRAYISLOCKED;
    if (psa->pvData) {
        // Cells go first, while the block and the bounds that count them still exist.
        ReleaseCells(psa, 0, CellCount(psa));
        std::free(psa->pvData);
    }
    FreeDescriptor(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY *psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt)
{
    if (!psa || !pvt)
        return E_INVALIDARG;
    // The prefix is read only when the flag says a type was stored there; otherwise the type is
    // inferred from the feature flags.
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        *pvt = static_cast<VARTYPE>(LoadVartype(psa));
    else if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else if (psa->fFeatures & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    // With two dimensions, nDim 1 reads rgsabound[1] and nDim 2 reads rgsabound[0].
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // Lower bound 1 with 5 elements gives 5. An empty dimension gives one less than its lower
    // bound, such as -1 for 0.
    const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - nDim];
    // Wraps like OLE's for bounds that do not fit a LONG, without overflow.
    *plUbound = static_cast<LONG>(static_cast<uint32_t>(b.lLbound) + b.cElements - 1u);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv)
{
    if (!pv)
        return E_INVALIDARG;
    char *cell = nullptr;
    if (const HRESULT hr = CellOfIndex(psa, rgIndices, &cell); FAILED(hr))
        return hr;
    // The destination is taken as uninitialised: it receives a copy that the
    // caller frees, and whatever it held before is not released.
    if (psa->fFeatures & FADF_BSTR) {
        bool ok = false;
        BSTR copy = vx::ole::CopyBstr(*reinterpret_cast<BSTR *>(cell), ok);
        if (!ok)
            return E_OUTOFMEMORY;
        *static_cast<BSTR *>(pv) = copy;
    } else if (psa->fFeatures & FADF_VARIANT) {
        // Must be initialised because VariantCopy clears its destination. Going through a local
        // also means pv is written only on success.
        VARIANT copy;
        VariantInit(&copy);
        if (const HRESULT hr = VariantCopy(&copy, reinterpret_cast<VARIANT *>(cell)); FAILED(hr))
            return hr;
        *static_cast<VARIANT *>(pv) = copy;
    } else {
        // Interface pointers take this path too and are copied without any reference counting.
        std::memcpy(pv, cell, psa->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv)
{
    char *cell = nullptr;
    if (const HRESULT hr = CellOfIndex(psa, rgIndices, &cell); FAILED(hr))
        return hr;
    // For BSTR, VT_UNKNOWN and VT_DISPATCH arrays pv is the value itself.
    if (psa->fFeatures & FADF_BSTR) {
        // The new string is made before the old one is freed, so running out of memory keeps the
        // old value and pv may even be the string already in the cell.
        bool ok = false;
        BSTR copy = vx::ole::CopyBstr(static_cast<BSTR>(pv), ok);
        if (!ok)
            return E_OUTOFMEMORY;
        auto *slot = reinterpret_cast<BSTR *>(cell);
        SysFreeString(*slot);
        *slot = copy;
        return S_OK;
    }
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // Stores the pointer itself, and the previous one is overwritten without a release.
        std::memcpy(cell, &pv, sizeof pv);
        return S_OK;
    }
    // Null is rejected only from here on, because for the types above pv is the value and not an
    // address to read from.
    if (!pv)
        return E_INVALIDARG;
    if (psa->fFeatures & FADF_VARIANT)
        return VariantCopy(reinterpret_cast<VARIANT *>(cell), static_cast<const VARIANT *>(pv));
    std::memcpy(cell, pv, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *psaboundNew)
{
    if (!psa || !psaboundNew || psa->cDims == 0)
        return E_INVALIDARG;
    // Resizing may move the block, which would leave a lock holder with a dangling pointer.
    if (Locks(psa).load() != 0)
        return DISP_E_ARRAYISLOCKED;
    // Both counts are settled before anything changes. Cutting the rightmost dimension of a 3 by 4
    // array to 2 gives 12 and 6, so cells 6 to 11 are released.
    const size_t oldCells = CellCount(psa);
    size_t newCells = 0;
    if (!CellCount(psa, &psaboundNew->cElements, newCells))
        return E_OUTOFMEMORY;
    // The rightmost dimension varies slowest, so its cells sit at the end of
    // the block: shrinking drops them there, growing appends zeroed cells.
    if (newCells < oldCells)
        ReleaseCells(psa, newCells, oldCells - newCells);
    if (newCells != oldCells) {
        const size_t bytes = newCells * psa->cbElements;
        void *data = std::realloc(psa->pvData, bytes ? bytes : 1);
        // A failed shrink is harmless, as the old, larger block stays in use. A failed growth
        // returns with the cells and bounds unchanged.
        if (!data && newCells > oldCells)
            return E_OUTOFMEMORY;
        if (data)
            psa->pvData = data;
        // realloc leaves the added bytes undefined, and later releases would take them for live
        // strings or variants.
        if (newCells > oldCells)
            std::memset(Cell(psa, oldCells), 0, (newCells - oldCells) * psa->cbElements);
    }
    // Written last so the bounds never promise cells that were not obtained. The lower bound
    // changes too, so a redim to the same size can simply renumber.
    psa->rgsabound[0] = *psaboundNew;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut)
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    // A null source is a valid copy of nothing, which lets VariantCopy duplicate an array variant
    // whose parray is null.
    if (!psa)
        return S_OK;
    SAFEARRAY *copy = AllocDescriptor(psa->cDims);
    if (!copy)
        return E_OUTOFMEMORY;
    // The lock count is not carried over: the copy starts unlocked even if the source is locked.
    copy->fFeatures = psa->fFeatures & ~kNotCopied;
    copy->cbElements = psa->cbElements;
    StoreVartype(copy, static_cast<VARTYPE>(LoadVartype(psa)));
    std::memcpy(copy->rgsabound, psa->rgsabound, size_t{psa->cDims} * sizeof(SAFEARRAYBOUND));
    const size_t cells = CellCount(psa);
    copy->pvData = AllocData(cells * psa->cbElements);
    if (!copy->pvData) {
        FreeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    // A source without data yields a copy with zeroed cells.
    if (psa->pvData) {
        if (const HRESULT hr = CopyCells(psa, copy, cells); FAILED(hr)) {
            // Frees the partial copies along with both blocks; the new array has no locks, so this
            // cannot be refused.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData)
{
    if (!psa || !ppvData)
        return E_INVALIDARG;
    // The lock comes before the pointer is read, so SafeArrayRedim and SafeArrayDestroy refuse to
    // act until the matching SafeArrayUnaccessData.
    if (const HRESULT hr = SafeArrayLock(psa); FAILED(hr))
        return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayLock(SAFEARRAY *psa)
{
    if (!psa)
        return E_INVALIDARG;
    auto locks = Locks(psa);
    ULONG n = locks.load();
    // A failed exchange reloads n, so the limit is tested against the current count on each try. A
    // plain increment could step past it when threads race.
    do {
        if (n >= 0xFFFF) // OLE's limit on nested locks
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *psa)
{
    if (!psa)
        return E_INVALIDARG;
    auto locks = Locks(psa);
    ULONG n = locks.load();
    do {
        // Stops an unmatched unlock from wrapping the count to its maximum, which would leave the
        // array locked.
        if (n == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n - 1));
    return S_OK;
}

// Returns an address inside the live block and takes no lock, so a later redim or destroy can
// invalidate it unless the caller holds one.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData)
{
    if (!ppvData)
        return E_INVALIDARG;
    char *cell = nullptr;
    if (const HRESULT hr = CellOfIndex(psa, rgIndices, &cell); FAILED(hr))
        return hr;
    *ppvData = cell;
    return S_OK;
}

} // extern "C"
