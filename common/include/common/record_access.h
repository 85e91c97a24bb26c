// Typed, bounds-checked reading of configuration records (one-dimensional
// SAFEARRAYs of VARIANT). Records come from callers and files, so every read
// checks the element count and the VARTYPE; elements appended behind a
// template are addressed from the end.
#ifndef VX_COMMON_RECORD_ACCESS_H
#define VX_COMMON_RECORD_ACCESS_H

#include <optional>
#include <string>

#include <platform/oleauto.h>

class CRecordReader {
public:
    explicit CRecordReader(SAFEARRAY *record);

    // A one-dimensional array of VARIANT.
    bool Valid() const { return m_data != nullptr; }
    long Count() const { return m_count; }

    // Element i from the start (0-based), or element n-k from the end; NULL
    // when out of range.
    const VARIANT *At(long index) const;
    const VARIANT *FromEnd(long k) const { return At(m_count - k); }

    // The element when it holds exactly vt, else nothing.
    const VARIANT *Typed(long index, VARTYPE vt) const;

    // A byte-BSTR text element (8-bit text, its byte length exact).
    std::optional<std::string> Text(long index) const;
    // Any integer or boolean element as a long.
    std::optional<long> Integer(long index) const;
    // Any numeric element as a double.
    std::optional<double> Real(long index) const;
    // A VT_ARRAY | VT_VARIANT element's array (nested records and trees).
    SAFEARRAY *VariantArray(long index) const;

    std::optional<std::string> TextFromEnd(long k) const { return Text(m_count - k); }
    std::optional<long> IntegerFromEnd(long k) const { return Integer(m_count - k); }

private:
    const VARIANT *m_data = nullptr;
    long m_count = 0;
};

// The 8-bit text of a byte BSTR (empty for NULL).
std::string ByteBstrText(BSTR b);

#endif
