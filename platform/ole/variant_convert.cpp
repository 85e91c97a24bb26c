// VariantChangeType for the types the system converts: the integer types, the
// two floating types, VT_BOOL, VT_DATE (as its double), VT_BSTR and VT_EMPTY.
//
// Text is UTF-16, as OLE has it: conversions to VT_BSTR produce an ordinary
// UTF-16 BSTR and conversions from VT_BSTR parse one. Byte BSTRs holding 8-bit
// text are not text to this function; their readers convert them themselves.
// Numbers are read and written in the invariant form (optional sign, digits,
// '.', exponent), whatever the process locale is.
#include "ole_internal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A source value reduced to one of three numeric forms.
struct Number {
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
};

Number FromSigned(int64_t v) { return {Number::Signed, v, 0, 0.0}; }
Number FromUnsigned(uint64_t v) { return {Number::Unsigned, 0, v, 0.0}; }
Number FromReal(double v) { return {Number::Real, 0, 0, v}; }

// The valid OLE DATE range: 1 January 100 to the end of 31 December 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDateExclusive = 2958466.0;

bool IsIntegerType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

bool IsConvertible(VARTYPE vt)
{
    return IsIntegerType(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_DATE || vt == VT_BOOL || vt == VT_BSTR ||
           vt == VT_EMPTY;
}

// Round half to even, as OLE does when a real becomes an integer.
double RoundHalfEven(double d)
{
    const double f = std::floor(d);
    const double diff = d - f;
    if (diff > 0.5)
        return f + 1.0;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

struct IntRange {
    int64_t min;
    uint64_t max;
};

IntRange RangeOf(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: return {INT8_MIN, INT8_MAX};
    case VT_UI1: return {0, UINT8_MAX};
    case VT_I2: return {INT16_MIN, INT16_MAX};
    case VT_UI2: return {0, UINT16_MAX};
    case VT_I4:
    case VT_INT: return {INT32_MIN, INT32_MAX};
    case VT_UI4:
    case VT_UINT: return {0, UINT32_MAX};
    case VT_I8: return {INT64_MIN, INT64_MAX};
    default: return {0, UINT64_MAX}; // VT_UI8
    }
}

// Stores an integer that is already known to be in range into out.
void StoreInteger(VARIANT &out, VARTYPE vt, bool negative, uint64_t magnitude)
{
    const uint64_t bits = negative ? (~magnitude + 1u) : magnitude;
    out.vt = vt;
    switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(bits); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(bits); break;
    case VT_I2: out.iVal = static_cast<SHORT>(bits); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(bits); break;
    case VT_I4: out.lVal = static_cast<LONG>(bits); break;
    case VT_INT: out.intVal = static_cast<INT>(bits); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(bits); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(bits); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(bits); break;
    default: out.ullVal = bits; break;
    }
}

HRESULT ToInteger(const Number &n, VARTYPE vt, VARIANT &out)
{
    const IntRange r = RangeOf(vt);
    bool negative = false;
    uint64_t magnitude = 0;
    switch (n.kind) {
    case Number::Signed:
        negative = n.i < 0;
        magnitude = negative ? ~static_cast<uint64_t>(n.i) + 1u : static_cast<uint64_t>(n.i);
        break;
    case Number::Unsigned: magnitude = n.u; break;
    case Number::Real: {
        if (std::isnan(n.d))
            return DISP_E_OVERFLOW;
        const double d = RoundHalfEven(n.d);
        if (d < -0x1p63 || d >= 0x1p64)
            return DISP_E_OVERFLOW;
        negative = d < 0.0;
        magnitude = negative ? ~static_cast<uint64_t>(static_cast<int64_t>(d)) + 1u : static_cast<uint64_t>(d);
        break;
    }
    }
    const uint64_t minMagnitude = ~static_cast<uint64_t>(r.min) + 1u; // |min|, 0 for unsigned types
    if (negative ? magnitude > minMagnitude : magnitude > r.max)
        return DISP_E_OVERFLOW;
    StoreInteger(out, vt, negative && magnitude != 0, magnitude);
    return S_OK;
}

double AsDouble(const Number &n)
{
    switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.i);
    case Number::Unsigned: return static_cast<double>(n.u);
    default: return n.d;
    }
}

bool IsZero(const Number &n)
{
    switch (n.kind) {
    case Number::Signed: return n.i == 0;
    case Number::Unsigned: return n.u == 0;
    default: return n.d == 0.0;
    }
}

// ---- text ----

bool IsSpace(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// The text of a BSTR as ASCII with surrounding blanks removed; false when it
// holds anything a number cannot contain.
bool NumericAscii(BSTR text, std::string &ascii)
{
    const UINT len = SysStringLen(text);
    UINT first = 0;
    UINT last = len;
    while (first < last && IsSpace(text[first]))
        ++first;
    while (last > first && IsSpace(text[last - 1]))
        --last;
    ascii.clear();
    for (UINT i = first; i < last; ++i) {
        const OLECHAR c = text[i];
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E'))
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    return true;
}

bool EqualsIgnoreCase(BSTR text, std::u16string_view word)
{
    if (SysStringLen(text) != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        OLECHAR c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<OLECHAR>(c - u'A' + u'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// Parses invariant numeric text: [sign] digits [. digits] [e [sign] digits],
// with at least one mantissa digit. Whole numbers stay exact integers.
HRESULT ParseNumber(BSTR text, Number &out)
{
    std::string s;
    if (!NumericAscii(text, s))
        return DISP_E_TYPEMISMATCH;
    size_t p = 0;
    const bool negative = p < s.size() && s[p] == '-';
    if (p < s.size() && (s[p] == '-' || s[p] == '+'))
        ++p;
    const size_t mantissa = p;
    size_t intDigits = 0, fracDigits = 0, leadingZeros = 0;
    bool seenNonZero = false;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, ++intDigits) {
        if (s[p] != '0')
            seenNonZero = true;
        else if (!seenNonZero)
            ++leadingZeros;
    }
    bool real = false;
    size_t fracZeros = 0;
    if (p < s.size() && s[p] == '.') {
        real = true;
        for (++p; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, ++fracDigits) {
            if (s[p] != '0')
                seenNonZero = true;
            else if (!seenNonZero)
                ++fracZeros;
        }
    }
    if (intDigits + fracDigits == 0)
        return DISP_E_TYPEMISMATCH;
    long exponent = 0;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        real = true;
        ++p;
        const bool expNegative = p < s.size() && s[p] == '-';
        if (p < s.size() && (s[p] == '-' || s[p] == '+'))
            ++p;
        if (p == s.size())
            return DISP_E_TYPEMISMATCH;
        for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
            exponent = exponent < 100000 ? exponent * 10 + (s[p] - '0') : exponent;
        if (expNegative)
            exponent = -exponent;
    }
    if (p != s.size())
        return DISP_E_TYPEMISMATCH;

    if (!real) {
        uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(s.data() + mantissa, s.data() + s.size(), magnitude);
        (void)end;
        if (ec == std::errc::result_out_of_range)
            return DISP_E_OVERFLOW;
        if (!negative)
            out = FromUnsigned(magnitude);
        else if (magnitude <= uint64_t{1} << 63)
            out = FromSigned(static_cast<int64_t>(~magnitude + 1u));
        else
            return DISP_E_OVERFLOW;
        return S_OK;
    }
    double d = 0.0;
    const auto [end, ec] = std::from_chars(s.data() + mantissa, s.data() + s.size(), d);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        if (!seenNonZero)
            d = 0.0;
        else {
            // Decimal magnitude of the first significant digit decides between
            // overflow and underflow, which from_chars reports alike.
            const long magnitude = intDigits > leadingZeros ? static_cast<long>(intDigits - leadingZeros) + exponent
                                                            : exponent - static_cast<long>(fracZeros);
            if (magnitude > 0)
                return DISP_E_OVERFLOW;
            d = 0.0;
        }
    } else if (ec != std::errc()) {
        return DISP_E_TYPEMISMATCH;
    }
    out = FromReal(negative ? -d : d);
    return S_OK;
}

HRESULT MakeBstr(std::string_view ascii, VARIANT &out)
{
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(ascii.size()));
    if (!b)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < ascii.size(); ++i)
        b[i] = static_cast<unsigned char>(ascii[i]);
    out.vt = VT_BSTR;
    out.bstrVal = b;
    return S_OK;
}

// Real to text with OLE's significant digits: 7 for VT_R4, 15 for VT_R8.
std::string RealText(double d, bool single)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-INF" : "INF";
    if (d == 0.0)
        return "0"; // never "-0"
    char buf[64];
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d), std::chars_format::general, 7)
                          : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    for (char &c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

HRESULT ToText(const Number &n, VARTYPE srcType, VARIANT &out)
{
    if (n.kind == Number::Real)
        return MakeBstr(RealText(n.d, srcType == VT_R4), out);
    char buf[32];
    const auto r = n.kind == Number::Signed ? std::to_chars(buf, buf + sizeof buf, n.i)
                                            : std::to_chars(buf, buf + sizeof buf, n.u);
    return MakeBstr(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
}

// ---- sources ----

// Reads a scalar source (after VT_BYREF is followed) into a Number.
bool ReadNumber(VARTYPE vt, const void *value, Number &n)
{
    auto get = [value](auto v) {
        std::memcpy(&v, value, sizeof v);
        return v;
    };
    switch (vt) {
    case VT_EMPTY: n = FromSigned(0); return true;
    case VT_I1: n = FromSigned(get(CHAR{})); return true;
    case VT_I2: n = FromSigned(get(SHORT{})); return true;
    case VT_BOOL: n = FromSigned(get(VARIANT_BOOL{}) ? -1 : 0); return true;
    case VT_I4: n = FromSigned(get(LONG{})); return true;
    case VT_INT: n = FromSigned(get(INT{})); return true;
    case VT_I8: n = FromSigned(get(LONGLONG{})); return true;
    case VT_UI1: n = FromUnsigned(get(BYTE{})); return true;
    case VT_UI2: n = FromUnsigned(get(USHORT{})); return true;
    case VT_UI4: n = FromUnsigned(get(ULONG{})); return true;
    case VT_UINT: n = FromUnsigned(get(UINT{})); return true;
    case VT_UI8: n = FromUnsigned(get(ULONGLONG{})); return true;
    case VT_R4: n = FromReal(get(float{})); return true;
    case VT_R8:
    case VT_DATE: n = FromReal(get(double{})); return true;
    default: return false;
    }
}

// Converts a scalar value of type srcType (not VT_BSTR, not VT_NULL) to vt.
HRESULT ConvertScalar(VARTYPE srcType, const void *value, USHORT flags, VARTYPE vt, VARIANT &out)
{
    Number n;
    if (!ReadNumber(srcType, value, n))
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) {
        if (srcType == VT_EMPTY)
            return MakeBstr({}, out);
        if (srcType == VT_DATE)
            return DISP_E_TYPEMISMATCH; // date text is not needed here
        if (srcType == VT_BOOL && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)))
            return MakeBstr(IsZero(n) ? "False" : "True", out);
        return ToText(n, srcType, out);
    }
    if (vt == VT_BOOL) {
        out.vt = VT_BOOL;
        out.boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    if (IsIntegerType(vt)) {
        // VARIANT_TRUE keeps its bit pattern in unsigned types, as OLE has it.
        if (srcType == VT_BOOL && n.i != 0 && vt != VT_I1 && vt != VT_I2 && vt != VT_I4 && vt != VT_INT &&
            vt != VT_I8) {
            StoreInteger(out, vt, false, RangeOf(vt).max);
            return S_OK;
        }
        return ToInteger(n, vt, out);
    }
    const double d = AsDouble(n);
    if (vt == VT_R4) {
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
        return S_OK;
    }
    if (vt == VT_DATE && !(d >= kMinDate && d < kMaxDateExclusive))
        return DISP_E_OVERFLOW;
    out.vt = vt; // VT_R8 or VT_DATE
    out.dblVal = d;
    return S_OK;
}

// Converts text to any convertible type but VT_BSTR itself.
HRESULT ConvertText(BSTR text, VARTYPE vt, VARIANT &out)
{
    if (vt == VT_DATE)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BOOL) {
        if (EqualsIgnoreCase(text, u"true") || EqualsIgnoreCase(text, u"false")) {
            out.vt = VT_BOOL;
            out.boolVal = EqualsIgnoreCase(text, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    if (const HRESULT hr = ParseNumber(text, n); FAILED(hr))
        return hr;
    // Re-enter as the parsed number's own type.
    switch (n.kind) {
    case Number::Signed: return ConvertScalar(VT_I8, &n.i, 0, vt, out);
    case Number::Unsigned: return ConvertScalar(VT_UI8, &n.u, 0, vt, out);
    default: return ConvertScalar(VT_R8, &n.d, 0, vt, out);
    }
}

HRESULT Convert(const VARIANT &src, USHORT flags, VARTYPE vt, VARIANT &out)
{
    VARTYPE srcType = src.vt;
    const void *value = &src.llVal;
    if (srcType & VT_BYREF) {
        srcType &= ~VT_BYREF;
        if (!src.byref)
            return E_INVALIDARG;
        value = src.byref;
        if (srcType == VT_VARIANT) {
            const auto *inner = static_cast<const VARIANT *>(value);
            if (inner->vt & VT_BYREF)
                return DISP_E_TYPEMISMATCH; // one level of indirection only
            return Convert(*inner, flags, vt, out);
        }
    }
    if (vt == VT_EMPTY)
        return S_OK; // anything becomes empty
    if (srcType == VT_NULL || vt == VT_NULL) {
        if (srcType != vt)
            return DISP_E_TYPEMISMATCH; // null has no value to convert
        out.vt = VT_NULL;
        return S_OK;
    }
    if (srcType == vt) {
        if (src.vt & VT_BYREF) {
            if (!(vt & VT_ARRAY) && vt != VT_BSTR && vx::ole::ArrayElementSize(vt) <= sizeof out.llVal) {
                std::memcpy(&out.llVal, value, vx::ole::ArrayElementSize(vt));
                out.vt = vt;
                return S_OK;
            }
            VARIANT direct;
            VariantInit(&direct);
            direct.vt = vt;
            std::memcpy(&direct.llVal, value, sizeof(void *));
            return VariantCopy(&out, &direct);
        }
        return VariantCopy(&out, &src);
    }
    if (!IsConvertible(vt) || (srcType & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    if (srcType == VT_BSTR) {
        BSTR text = nullptr;
        std::memcpy(&text, value, sizeof text);
        return ConvertText(text, vt, out);
    }
    return ConvertScalar(srcType, value, flags, vt, out);
}

} // namespace

extern "C" {

HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    if (!vx::ole::IsValidVariantType(pvarSrc->vt) || !vx::ole::IsValidVariantType(vt) || (vt & VT_BYREF))
        return DISP_E_BADVARTYPE;
    try {
        // The result is built aside, so that dest may be the source itself and
        // a failed conversion leaves dest as it was.
        VARIANT result;
        VariantInit(&result);
        if (const HRESULT hr = Convert(*pvarSrc, wFlags, vt, result); FAILED(hr))
            return hr;
        if (const HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
        *pvargDest = result;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY; // the only thing the text helpers can throw
    }
}

} // extern "C"
