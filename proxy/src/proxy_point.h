// One host tag bound to a server item, and the records of its tasks.
#ifndef VX_PROXY_PROXY_POINT_H
#define VX_PROXY_PROXY_POINT_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <hsqapi.h>
#include <proxy/host_shapes.h>

class CProxyServer;
class CProxyIOPoint;
class CServerLibrary;

// The user data of one task: an advise (kind 1, owned by its point) or a
// write in flight (kind 0, owned by the instance's pending writes).
struct CProxyRecord {
    enum Kind : int32_t { kWrite = 0, kAdvise = 1 };
    CProxyIOPoint *point = nullptr;
    Kind kind = kWrite;
    HSHandle task = 0;
    std::vector<uint8_t> data; // a write's bytes; an advise uses its point's buffer
};

// What the host says of one tag.
struct TagSpec {
    std::string commDevice; // comm\device
    std::string item;
    uint16_t hostType = 0; // 1 = text
    int32_t access = -1;   // 0 read, 1 write, 2 read/write
    int32_t reportOnChange = 1;
    int32_t tagRef = 0;
};

class CProxyIOPoint {
public:
    CProxyIOPoint(CProxyServer &server, const TagSpec &tag, HostOccurrence valueOccurrence,
                  HostOccurrence errorOccurrence);

    // Gets the item handle and attributes and allocates the value buffer;
    // the first failure becomes the creation status.
    void Bind(const CServerLibrary &lib);
    // The advise task (readable points only); its status becomes the
    // creation status.
    void StartAdvise(const CServerLibrary &lib, HSHandle completion);

    bool IsText() const { return hostType == 1; }
    // Data bytes after the size word.
    std::span<uint8_t> Data() { return {buffer.data() + 4, buffer.size() - 4}; }
    uint32_t DataSize() const { return buffer.size() >= 4 ? uint32_t(buffer.size() - 4) : 0; }
    // comm\device: two resources may hold devices of one name.
    std::string DeviceKey() const { return comm + "\\" + device; }

    CProxyServer &server;
    HostOccurrence valueOccurrence, errorOccurrence;
    std::string comm, device, item;
    uint16_t hostType;
    int32_t access;
    int32_t reportOnChange;
    int32_t tagRef;
    HSHandle handle = 0;
    int32_t creationStatus = 0;
    HSHandle adviseTask = 0;
    VARTYPE nativeType = VT_I2;
    uint32_t count = 0;
    double adviseRate = 0;
    std::vector<uint8_t> buffer; // {i32 size; size bytes}
    std::unique_ptr<CProxyRecord> adviseRecord;
};

// The value of data of the native VARTYPE; 0.0 when there are fewer bytes
// than one value needs; the time stamp for types without a numeric value.
double DecodeValue(VARTYPE vt, const void *data, uint32_t size, DATE stamp);
// The bytes of value in the native VARTYPE (integers truncated toward zero
// and saturated); false for a type that cannot be written from a number.
bool EncodeValue(VARTYPE vt, double value, std::span<uint8_t> out);

#endif
