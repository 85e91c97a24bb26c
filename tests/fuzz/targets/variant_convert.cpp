// VariantChangeType from a text of the input (a byte BSTR: any length, odd
// ones too) to each numeric type and VT_BOOL, and back to text: a value that
// converts writes a text that reads back to the same value (reals: to the
// same text).
#include <platform/oleauto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Owned {
    VARIANT v;
    Owned() { VariantInit(&v); }
    ~Owned() { VariantClear(&v); }
};

bool SameValue(const VARIANT &a, const VARIANT &b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_I1:
    case VT_UI1: return std::memcmp(&a.llVal, &b.llVal, 1) == 0;
    case VT_I2:
    case VT_UI2: return std::memcmp(&a.llVal, &b.llVal, 2) == 0;
    case VT_I8:
    case VT_UI8: return a.llVal == b.llVal;
    default: return std::memcmp(&a.llVal, &b.llVal, 4) == 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024)
        return 0;
    Owned text;
    text.v.vt = VT_BSTR;
    text.v.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char *>(data), static_cast<UINT>(size));
    if (!text.v.bstrVal)
        return 0;
    static const VARTYPE kTypes[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT,
                                     VT_I8, VT_UI8, VT_R4, VT_R8, VT_DATE, VT_BOOL};
    for (VARTYPE vt : kTypes) {
        Owned number;
        if (VariantChangeType(&number.v, &text.v, 0, vt) != S_OK)
            continue;
        if (number.v.vt != vt)
            std::abort();
        Owned back;
        if (VariantChangeType(&back.v, &number.v, 0, VT_BSTR) != S_OK || back.v.vt != VT_BSTR)
            std::abort();
        Owned again;
        if (VariantChangeType(&again.v, &back.v, 0, vt) != S_OK)
            std::abort();
        if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) {
            // Reals are written with 7 (singles) or 15 significant digits, as
            // OLE writes them: the text, not the value, comes back the same.
            Owned text2;
            if (VariantChangeType(&text2.v, &again.v, 0, VT_BSTR) != S_OK ||
                SysStringByteLen(text2.v.bstrVal) != SysStringByteLen(back.v.bstrVal) ||
                std::memcmp(text2.v.bstrVal, back.v.bstrVal, SysStringByteLen(back.v.bstrVal)) != 0)
                std::abort();
        } else if (!SameValue(number.v, again.v)) {
            std::abort();
        }
        // Every numeric type takes every other one, or refuses it cleanly.
        for (VARTYPE other : kTypes) {
            Owned converted;
            (void)VariantChangeType(&converted.v, &number.v, 0, other);
        }
    }
    return 0;
}
