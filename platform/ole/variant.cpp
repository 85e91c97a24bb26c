// VARIANT life cycle: init, clear and deep copy.
#include "ole_internal.h"

#include <cstring>

namespace vx::ole {

bool IsValidVariantType(VARTYPE vt)
{
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE flags = vt & ~VT_TYPEMASK;
    if (flags & ~(VT_ARRAY | VT_BYREF))
        return false;
    if (flags & VT_ARRAY)
        return ArrayElementSize(base) != 0;
    const bool scalar = base <= VT_UNKNOWN || (base >= VT_I1 && base <= VT_UINT);
    if (flags & VT_BYREF)
        return (scalar && base >= VT_I2) || base == VT_DECIMAL;
    // A plain VARIANT cannot hold another VARIANT, and our 16-byte layout has
    // no room for a DECIMAL.
    return scalar && base != VT_VARIANT;
}

} // namespace vx::ole

extern "C" {

void VariantInit(VARIANTARG *pvarg)
{
    if (pvarg)
        std::memset(pvarg, 0, sizeof *pvarg);
}

HRESULT VariantClear(VARIANTARG *pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!vx::ole::IsValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr; // a locked array stays where it is
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        }
        // VT_UNKNOWN and VT_DISPATCH carry opaque pointers that the VARIANT
        // does not own: this platform has no reference-counted interfaces.
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    const VARTYPE vt = pvargSrc->vt;
    if (!vx::ole::IsValidVariantType(vt))
        return DISP_E_BADVARTYPE;

    // Build the copy aside, so a failure leaves the destination untouched.
    VARIANT copy = *pvargSrc;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
            if (FAILED(hr))
                return hr;
        } else if (vt == VT_BSTR) {
            bool ok = false;
            copy.bstrVal = vx::ole::CopyBstr(pvargSrc->bstrVal, ok);
            if (!ok)
                return E_OUTOFMEMORY;
        }
    }
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

} // extern "C"
