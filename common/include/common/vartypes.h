// VARTYPE facts shared by the server and the program: the byte size of a
// scalar value, and the map from VARENUM names ("VT_I2") to their numbers.
#ifndef VX_COMMON_VARTYPES_H
#define VX_COMMON_VARTYPES_H

#include <string_view>
#include <unordered_map>

#include <platform/oleauto.h>

// Bytes of one value of a scalar VARTYPE; 0 for every type that has no fixed
// scalar size (texts, dates, currency, variants, anything with a flag bit).
int VarTypeSize(VARTYPE vt);

class CVARTYPEMap {
public:
    CVARTYPEMap();
    // The VARTYPE of a VARENUM name (exact, case-sensitive), VT_ERROR when unknown.
    VARTYPE Lookup(std::string_view name) const;

private:
    std::unordered_map<std::string_view, VARTYPE> m_map;
};

// The process-wide map, filled before first use and never changed.
const CVARTYPEMap &VarTypeMap();

inline VARTYPE LookupVarType(std::string_view name) { return VarTypeMap().Lookup(name); }

#endif
