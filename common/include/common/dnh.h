// The configuration tree: a one-dimensional VARIANT array holding, for each
// communication resource, the triple (name, record, devices); the devices
// array has the same shape with (name, record, items), and the items array
// with (name, record, VT_EMPTY). Names are byte BSTRs of 8-bit text; an
// element without children is VT_EMPTY. CDNH reads and builds such a tree in
// place; the tree stays its owner's, and values go in and out as copies.
#ifndef VX_COMMON_DNH_H
#define VX_COMMON_DNH_H

#include <string>

#include <platform/oleauto.h>

class CDNH {
public:
    // The failure result of every operation.
    static constexpr DWORD kFailed = 32839;

    CDNH() = default;

    // NULL: kFailed. A NULL *tree becomes a new empty tree.
    DWORD Attach(SAFEARRAY **tree);
    SAFEARRAY **GetArray() const { return m_tree; }

    // -1 when nothing is attached or the element holding the children is
    // missing or neither empty nor a VARIANT array; 0 for an empty one.
    int GetCommCount() const;
    int GetDeviceCount(int i) const;
    int GetIOPointCount(int i, int j) const;

    // The name must be a text; *out must be NULL and becomes a copy.
    DWORD GetCommName(int i, std::string &name) const;
    DWORD GetCommRecord(int i, SAFEARRAY **out) const;
    DWORD GetDeviceName(int i, int j, std::string &name) const;
    DWORD GetDeviceRecord(int i, int j, SAFEARRAY **out) const;
    DWORD GetIOPointName(int i, int j, int k, std::string &name) const;
    DWORD GetIOPointRecord(int i, int j, int k, SAFEARRAY **out) const;

    // Below the current count the name and record of that triple are
    // replaced and its children kept; at or beyond it a triple (name, copy of
    // record, VT_EMPTY) is appended. The enclosing resource (and device) must
    // exist. Elements written before a failure stay written.
    DWORD SetComm(int i, const char *name, SAFEARRAY *record);
    DWORD SetDevice(int i, int j, const char *name, SAFEARRAY *record);
    DWORD SetIOPoint(int i, int j, int k, const char *name, SAFEARRAY *record);

private:
    SAFEARRAY *Top() const { return m_tree ? *m_tree : nullptr; }

    SAFEARRAY **m_tree = nullptr;
};

#endif
