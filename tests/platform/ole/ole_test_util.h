// Owning wrappers that keep the OLE tests free of leaks on every path.
#pragma once

#include <platform/oleauto.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vx::test {

struct BstrFree {
    void operator()(OLECHAR *b) const { SysFreeString(b); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

struct ArrayDestroy {
    void operator()(SAFEARRAY *a) const { SafeArrayDestroy(a); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDestroy>;

inline Bstr ByteBstr(std::string_view bytes)
{
    // Passing the length keeps odd sizes and embedded zeros, which a terminated string would lose.
    return Bstr(SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size())));
}

// The bytes a BSTR holds, by its byte length.
inline std::string BytesOf(BSTR b) { return b ? std::string(reinterpret_cast<const char *>(b), SysStringByteLen(b)) : std::string(); }

// A VARIANT that clears itself.
class Var {
public:
    Var() { VariantInit(&v_); }
    // The delegated constructor comes first because VariantCopy clears its target, which must
    // therefore already be a valid VARIANT.
    Var(const Var &other) : Var() { VariantCopy(&v_, &other.v_); }
    // Takes over the payload bit by bit, then empties the source so that its destructor does not
    // free the same string or array.
    Var(Var &&other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    Var &operator=(const Var &other)
    {
        // VariantCopy releases the old value before it stores the new one.
        VariantCopy(&v_, &other.v_);
        return *this;
    }
    ~Var() { VariantClear(&v_); }

    VARIANT *get() { return &v_; }
    const VARIANT *get() const { return &v_; }
    VARIANT *operator->() { return &v_; }
    const VARIANT *operator->() const { return &v_; }

    // Meant for plain values of at most eight bytes, the size of llVal. The caller must pick a T
    // that fits vt, such as LONG for VT_I4, as nothing is converted.
    template <class T> static Var Of(VARTYPE vt, T value)
    {
        Var v;
        v.v_.vt = vt;
        std::memcpy(&v.v_.llVal, &value, sizeof value);
        return v;
    }
    static Var Text(std::u16string_view text)
    {
        Var v;
        v.v_.vt = VT_BSTR;
        // The new string belongs to the VARIANT, and VariantClear frees it.
        v.v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return v;
    }
    static Var Bytes(std::string_view bytes)
    {
        Var v;
        v.v_.vt = VT_BSTR;
        v.v_.bstrVal = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
        return v;
    }

private:
    VARIANT v_;
};

} // namespace vx::test
