// The reference-counted interface base of the Sirel session libraries, their
// interface ids, status codes and an owning interface pointer.
//
// Every interface is an abstract C++ class whose first three operations are
// QueryInterface, AddRef and Release. An object handed out through an out
// parameter carries one reference, which its receiver gives back with Release.
#ifndef VX_SIREL_SIRELCOM_H
#define VX_SIREL_SIRELCOM_H

#include <platform/hresult.h>
#include <platform/refptr.h>
#include <platform/wintypes.h>

#include <cstring>
#include <utility>

inline bool IsEqualGUID(const GUID &a, const GUID &b) noexcept
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
inline bool IsEqualIID(const IID &a, const IID &b) noexcept { return IsEqualGUID(a, b); }

class IUnknown {
public:
    // S_OK and an AddRef'd pointer when the object has the interface iid;
    // E_NOINTERFACE and *out = nullptr otherwise; E_POINTER for a null out.
    virtual HRESULT QueryInterface(const IID &iid, void **out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Interface ids of the session libraries.
inline constexpr IID IID_ISirelSession = {0xCDB76F88, 0xD099, 0x4D65, {0x97, 0x16, 0x29, 0xCF, 0x8A, 0x15, 0xB7, 0xCB}};
inline constexpr IID IID_ISirelRealTime = {0x91F61E3A, 0x3359, 0x4645, {0xAE, 0x26, 0x7C, 0x5C, 0x3E, 0x79, 0xDA, 0xEA}};
inline constexpr IID IID_ISirelRealTime2 = {0xA50E3921, 0x4317, 0x11D4, {0x8B, 0x1E, 0x00, 0x60, 0x08, 0xC1, 0x63, 0x37}};
inline constexpr IID IID_ISirelOptions = {0x179C26F1, 0x6230, 0x11D3, {0xBC, 0xE9, 0x00, 0x00, 0xC0, 0xE5, 0x8B, 0xBE}};
inline constexpr IID IID_ISirelItem = {0x2FE0A5AE, 0xBBCF, 0x4155, {0x84, 0xA7, 0x85, 0x45, 0x79, 0x1E, 0xCD, 0xA0}};
inline constexpr IID IID_ISirelRealTimeReceiver = {0x090FF7B4, 0xFFA4, 0x11D0, {0xAA, 0x93, 0x00, 0xA0, 0x24, 0x9E, 0xA9, 0x9A}};

// Failures of the session libraries (negative, so FAILED() holds).
#define SIREL_E_NOTSTARTED VX_HR(0x8ABC0001u)    // no SirelStartup in force, or the session was shut down
#define SIREL_E_BADNAME VX_HR(0x8ABC0002u)       // item name not "\\host\space\path"
#define SIREL_E_NAMETOOLONG VX_HR(0x8ABC0003u)   // item name longer than SIREL_MAX_ITEM_NAME
#define SIREL_E_UNKNOWNITEM VX_HR(0x8ABC0004u)   // the module has no data item of that name
#define SIREL_E_READONLY VX_HR(0x8ABC0005u)      // the data item cannot be written
#define SIREL_E_WRITEREFUSED VX_HR(0x8ABC0006u)  // the module refused the write
#define SIREL_E_BADVALUE VX_HR(0x8ABC0007u)      // the value does not fit the data item
#define SIREL_E_DISCONNECTED VX_HR(0x8ABC0009u)  // no link to the module
#define SIREL_E_PROTOCOL VX_HR(0x8ABC0010u)      // the peer broke the wire protocol
#define SIREL_E_TIMEOUT VX_HR(0x8ABC0012u)       // the module did not answer in time

// Owning reference to one of the session interfaces.
template <class T> using SirelPtr = CRefPtr<T>;

#endif
