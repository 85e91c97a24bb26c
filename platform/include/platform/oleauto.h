/* OLE Automation types of our own: BSTR, VARIANT, SAFEARRAY and the COM task
 * allocator, with the C names and results that hosts of the HSQ API expect.
 * Layouts: a BSTR has a 32-bit byte length before its data and two zero bytes
 * after it; a VARIANT is vt, three reserved words, then the 8-byte value. */
#ifndef VX_PLATFORM_OLEAUTO_H
#define VX_PLATFORM_OLEAUTO_H

#include "hresult.h"
#include "wintypes.h"

VX_EXTERN_C_BEGIN

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xffff,
    VT_ILLEGALMASKED = 0x0fff,
    VT_TYPEMASK = 0x0fff
};

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND;

/* fFeatures bits */
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void *pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

typedef union tagCY {
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    LONGLONG int64;
} CY;

typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        void *punkVal;
        void *pdispVal;
        SAFEARRAY *parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        void *byref;
        struct tagVARIANT *pvarVal;
    };
} VARIANT;
typedef VARIANT VARIANTARG;

/* VariantChangeType flags */
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

/* BSTR */
VX_EXPORT BSTR SysAllocString(const OLECHAR *psz);
VX_EXPORT BSTR SysAllocStringLen(const OLECHAR *str, UINT cch);
VX_EXPORT BSTR SysAllocStringByteLen(const char *psz, UINT len);
VX_EXPORT int SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT cch);
VX_EXPORT void SysFreeString(BSTR bstr);
VX_EXPORT UINT SysStringLen(BSTR bstr);
VX_EXPORT UINT SysStringByteLen(BSTR bstr);

/* VARIANT. VariantCopy makes a deep copy (BSTRs byte-exact, arrays with
 * SafeArrayCopy); VT_BYREF values and VT_UNKNOWN/VT_DISPATCH pointers are
 * copied as pointers, and VariantClear does not release them.
 * VariantChangeType converts between VT_EMPTY, the integer types, VT_R4, VT_R8,
 * VT_DATE (as its double), VT_BOOL and VT_BSTR. Text is UTF-16, as in OLE: the
 * results are ordinary UTF-16 BSTRs and text sources are parsed as UTF-16, in
 * the invariant number form; byte BSTRs holding 8-bit text are not parsed.
 * Reals become integers rounded half to even. Results: DISP_E_OVERFLOW for a
 * value out of the target's range, DISP_E_TYPEMISMATCH for a conversion that
 * cannot be made, DISP_E_BADVARTYPE for an invalid VARTYPE. Dest may be the
 * source; on failure dest is left as it was. */
VX_EXPORT void VariantInit(VARIANTARG *pvarg);
VX_EXPORT HRESULT VariantClear(VARIANTARG *pvarg);
VX_EXPORT HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc);
VX_EXPORT HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                                    VARTYPE vt);

/* SAFEARRAY. Dimension order as in OLE: SafeArrayCreate takes the bounds with
 * the leftmost dimension first and the descriptor stores them reversed
 * (rgsabound[0] is the rightmost dimension, the one SafeArrayRedim changes);
 * rgIndices[0] indexes the leftmost dimension; nDim 1 is the leftmost.
 * SafeArrayPutElement copies the value in (pv is the BSTR itself for VT_BSTR
 * arrays, a VARIANT* for VT_VARIANT arrays) and releases the old one;
 * SafeArrayGetElement writes a copy that the caller frees into pv, which it
 * takes as uninitialised. SafeArrayDestroy and SafeArrayRedim free the BSTRs,
 * VARIANTs and nested arrays that the dropped elements hold. */
VX_EXPORT SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound);
VX_EXPORT SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
VX_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY *psa);
VX_EXPORT UINT SafeArrayGetDim(SAFEARRAY *psa);
VX_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY *psa);
VX_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt);
VX_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound);
VX_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound);
VX_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
VX_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
VX_EXPORT HRESULT SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *psaboundNew);
VX_EXPORT HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut);
VX_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData);
VX_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY *psa);
VX_EXPORT HRESULT SafeArrayLock(SAFEARRAY *psa);
VX_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY *psa);
VX_EXPORT HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData);

/* OLE DATE, FILETIME and SYSTEMTIME, all UTC. SystemTimeToVariantTime ignores
 * the milliseconds and VariantTimeToSystemTime rounds to the nearest second
 * (wMilliseconds 0), as OLE does; both take years 100 to 9999. The FILETIME
 * conversions keep milliseconds. Each returns TRUE, or FALSE for a value out of
 * range or a NULL pointer. */
VX_EXPORT INT SystemTimeToVariantTime(const SYSTEMTIME *lpSystemTime, DATE *pvtime);
VX_EXPORT INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME *lpSystemTime);
VX_EXPORT BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, SYSTEMTIME *lpSystemTime);
VX_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, FILETIME *lpFileTime);

/* COM task allocator */
VX_EXPORT void *CoTaskMemAlloc(size_t cb);
VX_EXPORT void *CoTaskMemRealloc(void *pv, size_t cb);
VX_EXPORT void CoTaskMemFree(void *pv);

VX_EXTERN_C_END

#endif
