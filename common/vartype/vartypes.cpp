#include <common/vartypes.h>

#include <utility>

int VarTypeSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
        return 8;
    default:
        return 0;
    }
}

CVARTYPEMap::CVARTYPEMap()
{
    static constexpr std::pair<std::string_view, VARTYPE> kNames[] = {
        {"VT_EMPTY", VT_EMPTY},
        {"VT_NULL", VT_NULL},
        {"VT_I2", VT_I2},
        {"VT_I4", VT_I4},
        {"VT_R4", VT_R4},
        {"VT_R8", VT_R8},
        {"VT_CY", VT_CY},
        {"VT_DATE", VT_DATE},
        {"VT_BSTR", VT_BSTR},
        {"VT_DISPATCH", VT_DISPATCH},
        {"VT_ERROR", VT_ERROR},
        {"VT_BOOL", VT_BOOL},
        {"VT_VARIANT", VT_VARIANT},
        {"VT_UNKNOWN", VT_UNKNOWN},
        {"VT_I1", VT_I1},
        {"VT_UI1", VT_UI1},
        {"VT_UI2", VT_UI2},
        {"VT_UI4", VT_UI4},
        {"VT_I8", VT_I8},
        {"VT_UI8", VT_UI8},
        {"VT_INT", VT_INT},
        {"VT_UINT", VT_UINT},
        {"VT_VOID", VT_VOID},
        {"VT_HRESULT", VT_HRESULT},
        {"VT_PTR", VT_PTR},
        {"VT_SAFEARRAY", VT_SAFEARRAY},
        {"VT_CARRAY", VT_CARRAY},
        {"VT_USERDEFINED", VT_USERDEFINED},
        {"VT_LPSTR", VT_LPSTR},
        {"VT_LPWSTR", VT_LPWSTR},
        {"VT_FILETIME", VT_FILETIME},
        {"VT_BLOB", VT_BLOB},
        {"VT_STREAM", VT_STREAM},
        {"VT_STORAGE", VT_STORAGE},
        {"VT_STREAMED_OBJECT", VT_STREAMED_OBJECT},
        {"VT_STORED_OBJECT", VT_STORED_OBJECT},
        {"VT_BLOB_OBJECT", VT_BLOB_OBJECT},
        {"VT_CF", VT_CF},
        {"VT_CLSID", VT_CLSID},
    };
    for (const auto &[name, vt] : kNames)
        m_map.emplace(name, vt);
}

VARTYPE CVARTYPEMap::Lookup(std::string_view name) const
{
    auto it = m_map.find(name);
    return it == m_map.end() ? VARTYPE(VT_ERROR) : it->second;
}

const CVARTYPEMap &VarTypeMap()
{
    static const CVARTYPEMap map;
    return map;
}
