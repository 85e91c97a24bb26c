/*
 * Gives bounds-checked, typed access to the cells of a one-dimensional array of VARIANTs. The
 * constructor vets the array once, At checks the index, and the typed getters build on At,
 * answering a wrong index or type with nothing instead of an error. The reader borrows the array's
 * memory without copying or locking it, so the array must outlive the reader and the pointers it
 * hands out.
 */
#include <common/record_access.h>

CRecordReader::CRecordReader(SAFEARRAY *record)
{
    if (!record || record->cDims != 1 || record->cbElements != sizeof(VARIANT) || !record->pvData)
        return;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(record, &vt)) || vt != VT_VARIANT)
        return;
    m_data = static_cast<const VARIANT *>(record->pvData);
    // Indexes count from 0 whatever the array's lower bound: three cells starting at bound 1 are
    // still read as 0 to 2.
    m_count = long(record->rgsabound[0].cElements);
}

const VARIANT *CRecordReader::At(long index) const
{
    if (!m_data || index < 0 || index >= m_count)
        return nullptr;
    return &m_data[index];
}

const VARIANT *CRecordReader::Typed(long index, VARTYPE vt) const
{
    const VARIANT *v = At(index);
    return v && v->vt == vt ? v : nullptr;
}

// The BSTR holds bytes, not UTF-16, so its byte length is used and embedded zeros survive.
std::string ByteBstrText(BSTR b)
{
    if (!b)
        return {};
    return std::string(reinterpret_cast<const char *>(b), SysStringByteLen(b));
}

// A null BSTR gives an empty text; nullopt means a bad index or another type.
std::optional<std::string> CRecordReader::Text(long index) const
{
    const VARIANT *v = Typed(index, VT_BSTR);
    if (!v)
        return std::nullopt;
    return ByteBstrText(v->bstrVal);
}

std::optional<long> CRecordReader::Integer(long index) const
{
    const VARIANT *v = At(index);
    if (!v)
        return std::nullopt;
    switch (v->vt) {
    case VT_I1:
        return v->cVal;
    case VT_UI1:
        return v->bVal;
    case VT_I2:
        return v->iVal;
    case VT_UI2:
        return v->uiVal;
    case VT_I4:
    case VT_INT:
        return v->lVal;
    case VT_UI4:
    case VT_UINT:
        return long(v->ulVal);
    case VT_BOOL:
        // VARIANT_TRUE is -1, so truth is mapped to 1.
        return v->boolVal ? 1 : 0;
    default:
        return std::nullopt;
    }
}

std::optional<double> CRecordReader::Real(long index) const
{
    const VARIANT *v = At(index);
    if (!v)
        return std::nullopt;
    switch (v->vt) {
    case VT_R4:
        return v->fltVal;
    case VT_R8:
        return v->dblVal;
    default:
        if (auto i = Integer(index))
            return double(*i);
        return std::nullopt;
    }
}

// The array still belongs to the cell; the caller must not destroy it.
SAFEARRAY *CRecordReader::VariantArray(long index) const
{
    const VARIANT *v = Typed(index, VARTYPE(VT_ARRAY | VT_VARIANT));
    return v ? v->parray : nullptr;
}
