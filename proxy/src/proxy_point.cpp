/*
 * Sets up one tag's point and converts its values between host doubles and the server's native
 * types. The order is construction, Bind, then StartAdvise: Bind obtains the handle, type and
 * buffer that the advise needs. The first failure is kept in creationStatus, which stops the later
 * steps and makes WriteToDevice pass the point over.
 */
#include "proxy_point.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <common/vartypes.h>

#include "server_library.h"

namespace {

constexpr uint64_t kMaxBuffer = 1u << 20;

// Copies the bytes because the data need not be aligned for T. 64-bit integers beyond 2^53 are
// rounded to the nearest double.
template <class T> double Read(const void *data)
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return double(v);
}

// Fills only the first element; whatever follows in a larger buffer keeps what the caller put
// there.
template <class T> bool Put(T v, std::span<uint8_t> out)
{
    if (out.size() < sizeof v)
        return false;
    std::memcpy(out.data(), &v, sizeof v);
    return true;
}

// Truncates toward zero and clamps to T's range.
template <class T> T Saturate(double v)
{
    // For int16_t, -3.7 becomes -3 and 70000 becomes 32767. NaN fails both comparisons and would
    // reach the cast, so callers must keep it out.
    v = std::trunc(v);
    if (v <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The equality matters for 64-bit types: their maximum rounds up to a double just outside the
    // range, which must not be cast.
    if (v >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(v);
}

} // namespace

CProxyIOPoint::CProxyIOPoint(CProxyServer &server_, const TagSpec &tag, HostOccurrence valueOcc,
                             HostOccurrence errorOcc)
    : server(server_), valueOccurrence(valueOcc), errorOccurrence(errorOcc), item(tag.item),
      hostType(tag.hostType), access(tag.access), reportOnChange(tag.reportOnChange), tagRef(tag.tagRef)
{
    // Splits at the first backslash only: A\B\C gives comm A and device B\C. Without one, the
    // whole name is comm and device stays empty.
    const size_t split = tag.commDevice.find('\\');
    comm = tag.commDevice.substr(0, split);
    if (split != std::string::npos)
        device = tag.commDevice.substr(split + 1);
}

// Each call runs only if the one before succeeded. The attributes go to locals first, so a failure
// leaves the type, count and rate fields untouched.
void CProxyIOPoint::Bind(const CServerLibrary &lib)
{
    WORD vt = 0;
    DWORD n = 0;
    double rate = 0;
    DWORD onChange = 0;
    DWORD status = lib.GetHandle(comm.c_str(), device.c_str(), item.c_str(), &handle);
    if (!status)
        status = lib.GetAttribute(handle, HS_ATTR_NATIVE_TYPE, &vt);
    if (!status)
        status = lib.GetAttribute(handle, HS_ATTR_COUNT, &n);
    if (!status)
        status = lib.GetAttribute(handle, HS_ATTR_ADVISE_RATE, &rate);
    if (!status)
        status = lib.GetAttribute(handle, HS_ATTR_REPORT_ON_CHANGE, &onChange);
    if (!status)
        status = lib.SetAttribute(handle, HS_ATTR_RESULT_SLOTS, 10);
    if (status) {
        creationStatus = int32_t(status);
        return;
    }
    nativeType = vt;
    count = n;
    adviseRate = rate;
    // From here on the server's setting replaces the one given with the tag.
    reportOnChange = int32_t(onChange);
    // The product of two 32-bit numbers fits in 64 bits, so a huge count meets the limit instead
    // of wrapping to a small size.
    const uint64_t size = uint64_t(unsigned(VarTypeSize(vt))) * count;
    if (size > kMaxBuffer) {
        creationStatus = HS_ITEM_TOO_LARGE;
        return;
    }
    // The four extra bytes in front hold the data size: 20 one-byte elements make a 24-byte buffer
    // whose first word is 20.
    buffer.assign(size_t(size) + 4, 0);
    const auto word = int32_t(size);
    std::memcpy(buffer.data(), &word, sizeof word);
}

void CProxyIOPoint::StartAdvise(const CServerLibrary &lib, HSHandle completion)
{
    if (creationStatus != 0 || (access != 0 && access != 2))
        return;
    // The server keeps raw pointers to this record and to the buffer, so neither may move or be
    // freed while the advise runs.
    adviseRecord = std::make_unique<CProxyRecord>();
    adviseRecord->point = this;
    adviseRecord->kind = CProxyRecord::kAdvise;
    // A refused advise counts as a failed creation, so the point is not written to either.
    creationStatus = int32_t(lib.Advise(handle, DWORD(adviseRate), reportOnChange, Data().data(), DataSize(),
                                        completion, adviseRecord.get(), &adviseTask));
}

// Only the first element of an array is decoded. A type outside the numeric list yields the time
// stamp as it came, not converted to host seconds.
double DecodeValue(VARTYPE vt, const void *data, uint32_t size, DATE stamp)
{
    const int need = VarTypeSize(vt);
    const bool numeric = vt == VT_I2 || vt == VT_BOOL || vt == VT_I4 || vt == VT_R4 || vt == VT_R8 ||
                         vt == VT_I1 || vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_I8 ||
                         vt == VT_UI8;
    if (!numeric)
        return stamp;
    if (!data || need <= 0 || size < uint32_t(need))
        return 0.0;
    switch (vt) {
    case VT_I2:
    case VT_BOOL: return Read<int16_t>(data);
    case VT_I4: return Read<int32_t>(data);
    case VT_R4: return Read<float>(data);
    case VT_R8: return Read<double>(data);
    case VT_I1: return Read<int8_t>(data);
    case VT_UI1: return Read<uint8_t>(data);
    case VT_UI2: return Read<uint16_t>(data);
    case VT_UI4: return Read<uint32_t>(data);
    case VT_I8: return Read<int64_t>(data);
    default: return Read<uint64_t>(data); // VT_UI8
    }
}

// Integers are truncated and clamped, floating-point types are not. False means an unknown type or
// a buffer too small for one element.
bool EncodeValue(VARTYPE vt, double v, std::span<uint8_t> out)
{
    switch (vt) {
    case VT_I2:
    case VT_BOOL: return Put(Saturate<int16_t>(v), out);
    case VT_UI2: return Put(Saturate<uint16_t>(v), out);
    case VT_I4: return Put(Saturate<int32_t>(v), out);
    case VT_UI4: return Put(Saturate<uint32_t>(v), out);
    case VT_I1: return Put(Saturate<int8_t>(v), out);
    case VT_UI1: return Put(Saturate<uint8_t>(v), out);
    case VT_I8: return Put(Saturate<int64_t>(v), out);
    case VT_UI8: return Put(Saturate<uint64_t>(v), out);
    case VT_R4: return Put(float(v), out);
    case VT_R8: return Put(v, out);
    default: return false;
    }
}
