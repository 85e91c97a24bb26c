#include <common/dnh.h>

#include <cstdint>
#include <cstring>

#include <common/record_access.h>

namespace {

constexpr VARTYPE kArrayType = VT_ARRAY | VT_VARIANT;
constexpr DWORD kFailed = CDNH::kFailed;

// A level holds triples of elements: name, record, children.
constexpr int64_t kTripleSize = 3;
constexpr int64_t kTripleName = 0;
constexpr int64_t kTripleRecord = 1;
constexpr int64_t kTripleChildren = 2;

// Element offset of a part of triple i.
long TripleElement(int i, int64_t part) { return long(kTripleSize * i + part); }

// Triples of one level of the tree; -1 when it is not a VARIANT array.
int TripleCount(SAFEARRAY *level)
{
    CRecordReader r(level);
    return r.Valid() ? int(r.Count() / kTripleSize) : -1;
}

bool HasTriple(SAFEARRAY *level, int i) { return i >= 0 && i < TripleCount(level); }

// Element offset of the level's array (its lower bound plus the offset).
LONG Index(SAFEARRAY *level, int64_t offset)
{
    LONG lower = 0;
    SafeArrayGetLBound(level, 1, &lower);
    return LONG(lower + offset);
}

// The children of triple i: NULL for VT_EMPTY. False when the triple is
// missing or its children element is neither empty nor a VARIANT array.
bool Children(SAFEARRAY *level, int i, SAFEARRAY **children)
{
    if (!HasTriple(level, i))
        return false;
    const VARIANT *v = CRecordReader(level).At(TripleElement(i, kTripleChildren));
    if (v->vt == VT_EMPTY) {
        *children = nullptr;
        return true;
    }
    if (v->vt == kArrayType && TripleCount(v->parray) >= 0) {
        *children = v->parray;
        return true;
    }
    return false;
}

int ChildCount(SAFEARRAY *level, int i)
{
    SAFEARRAY *children = nullptr;
    if (!Children(level, i, &children))
        return -1;
    return children ? TripleCount(children) : 0;
}

// The children of triple i when there are any.
SAFEARRAY *ExistingChildren(SAFEARRAY *level, int i)
{
    SAFEARRAY *children = nullptr;
    return Children(level, i, &children) ? children : nullptr;
}

DWORD NameOf(SAFEARRAY *level, int i, std::string &name)
{
    if (!HasTriple(level, i))
        return kFailed;
    auto text = CRecordReader(level).Text(TripleElement(i, kTripleName));
    if (!text)
        return kFailed;
    name = std::move(*text);
    return 0;
}

DWORD RecordOf(SAFEARRAY *level, int i, SAFEARRAY **out)
{
    if (!out || *out || !HasTriple(level, i))
        return kFailed;
    SAFEARRAY *record = CRecordReader(level).VariantArray(TripleElement(i, kTripleRecord));
    if (!record)
        return kFailed;
    return SUCCEEDED(SafeArrayCopy(record, out)) ? 0 : kFailed;
}

bool IsRecord(SAFEARRAY *record)
{
    VARTYPE vt = VT_EMPTY;
    return record && SafeArrayGetDim(record) == 1 && SUCCEEDED(SafeArrayGetVartype(record, &vt)) &&
           vt == VT_VARIANT;
}

// Replaces the name and record of triple i, or appends a new triple when i
// is at or beyond the count.
DWORD PutTriple(SAFEARRAY *level, int i, const char *name, SAFEARRAY *record)
{
    const int count = TripleCount(level);
    if (count < 0 || i < 0 || !name || !IsRecord(record))
        return kFailed;
    int64_t at = TripleElement(i, kTripleName);
    if (i >= count) {
        at = TripleElement(count, kTripleName);
        SAFEARRAYBOUND bound{ULONG(at + kTripleSize), level->rgsabound[0].lLbound};
        if (at + kTripleSize > INT32_MAX || FAILED(SafeArrayRedim(level, &bound)))
            return kFailed;
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringByteLen(name, UINT(std::strlen(name)));
    if (!v.bstrVal)
        return kFailed;
    LONG index = Index(level, at + kTripleName);
    const HRESULT named = SafeArrayPutElement(level, &index, &v);
    VariantClear(&v);
    if (FAILED(named))
        return kFailed;
    // The put copies the record; the caller keeps its own.
    v.vt = kArrayType;
    v.parray = record;
    index = Index(level, at + kTripleRecord);
    return SUCCEEDED(SafeArrayPutElement(level, &index, &v)) ? 0 : kFailed;
}

// Puts triple j into the children of triple i of level, making the children
// array when the element is still empty.
DWORD PutChild(SAFEARRAY *level, int i, int j, const char *name, SAFEARRAY *record)
{
    if (!HasTriple(level, i))
        return kFailed;
    LONG index = Index(level, TripleElement(i, kTripleChildren));
    void *cell = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(level, &index, &cell)))
        return kFailed;
    auto *slot = static_cast<VARIANT *>(cell);
    if (slot->vt == kArrayType)
        return TripleCount(slot->parray) >= 0 ? PutTriple(slot->parray, j, name, record) : kFailed;
    if (slot->vt != VT_EMPTY)
        return kFailed;
    SAFEARRAY *fresh = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    if (!fresh)
        return kFailed;
    if (DWORD st = PutTriple(fresh, j, name, record); st != 0) {
        SafeArrayDestroy(fresh);
        return st;
    }
    slot->vt = kArrayType;
    slot->parray = fresh;
    return 0;
}

} // namespace

DWORD CDNH::Attach(SAFEARRAY **tree)
{
    if (!tree)
        return kFailed;
    if (!*tree) {
        *tree = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        if (!*tree)
            return kFailed;
    }
    m_tree = tree;
    return 0;
}

int CDNH::GetCommCount() const { return TripleCount(Top()); }

int CDNH::GetDeviceCount(int i) const { return ChildCount(Top(), i); }

int CDNH::GetIOPointCount(int i, int j) const
{
    SAFEARRAY *devices = ExistingChildren(Top(), i);
    return devices ? ChildCount(devices, j) : -1;
}

DWORD CDNH::GetCommName(int i, std::string &name) const { return NameOf(Top(), i, name); }

DWORD CDNH::GetCommRecord(int i, SAFEARRAY **out) const { return RecordOf(Top(), i, out); }

DWORD CDNH::GetDeviceName(int i, int j, std::string &name) const
{
    SAFEARRAY *devices = ExistingChildren(Top(), i);
    return devices ? NameOf(devices, j, name) : kFailed;
}

DWORD CDNH::GetDeviceRecord(int i, int j, SAFEARRAY **out) const
{
    SAFEARRAY *devices = ExistingChildren(Top(), i);
    return devices ? RecordOf(devices, j, out) : kFailed;
}

DWORD CDNH::GetIOPointName(int i, int j, int k, std::string &name) const
{
    SAFEARRAY *devices = ExistingChildren(Top(), i);
    SAFEARRAY *items = devices ? ExistingChildren(devices, j) : nullptr;
    return items ? NameOf(items, k, name) : kFailed;
}

DWORD CDNH::GetIOPointRecord(int i, int j, int k, SAFEARRAY **out) const
{
    SAFEARRAY *devices = ExistingChildren(Top(), i);
    SAFEARRAY *items = devices ? ExistingChildren(devices, j) : nullptr;
    return items ? RecordOf(items, k, out) : kFailed;
}

DWORD CDNH::SetComm(int i, const char *name, SAFEARRAY *record)
{
    SAFEARRAY *top = Top();
    return top ? PutTriple(top, i, name, record) : kFailed;
}

DWORD CDNH::SetDevice(int i, int j, const char *name, SAFEARRAY *record)
{
    SAFEARRAY *top = Top();
    return top ? PutChild(top, i, j, name, record) : kFailed;
}

DWORD CDNH::SetIOPoint(int i, int j, int k, const char *name, SAFEARRAY *record)
{
    SAFEARRAY *devices = ExistingChildren(Top(), i);
    return devices ? PutChild(devices, j, k, name, record) : kFailed;
}
