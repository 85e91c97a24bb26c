// Records shared with the supervisory host. They keep the host's field order
// and widths; fields that hold pointers are pointer-sized, so the sizes below
// are those of x86-64.
#ifndef VX_HOSTDRIVER_CONTRACT_H
#define VX_HOSTDRIVER_CONTRACT_H

#include <cstddef>
#include <cstdint>

namespace varnx {

// A block as the host hands it over: the host's own object, which begins
// with the slot the plug-in keeps its state in.
struct HostBlock {
    void *driverState;
};

struct ClassInfo {
    uint32_t size;
    char className[32];
    uint16_t numbers[4];
    uint8_t reserved[24];
};
static_assert(sizeof(ClassInfo) == 68);

#pragma pack(push, 1)
// A value between the host and a member (posted with 275, delivered to
// ReceiveDatagram).
struct ValueRecord {
    uint32_t memberId;
    uint32_t memberCode; // low byte used
    uint32_t kind;       // 1 no value, 2 logical, 4 numeric
    union {
        uint16_t logical;
        double number;
    } value;
};
static_assert(sizeof(ValueRecord) == 20 && offsetof(ValueRecord, value) == 12);

struct OutputEntry {
    uint32_t memberId;
    uint32_t memberCode;
    uint32_t kind;
    union {
        uint16_t logical;
        double number;
    } value;
    uint32_t pending;
    uint32_t powerUpMark;
};
static_assert(sizeof(OutputEntry) == 28);

// Handed to the host when the port is opened.
struct PortRecord {
    uint32_t size; // 135
    int32_t (*callback)(void *block, int32_t reserved, int32_t event, const uint8_t *data, int32_t length);
    uint32_t baud;
    uint8_t b0;     // 0
    uint8_t b8;     // 8
    uint8_t b0b;    // 0
    uint32_t zero;  // 0
    uint32_t n306a; // 306
    uint32_t n306b; // 306
    uint32_t timeoutMs;
    uint8_t zeros[20];
    char phone[80];
};
static_assert(sizeof(PortRecord) == 135);
static_assert(offsetof(PortRecord, callback) == 4 && offsetof(PortRecord, baud) == 12 &&
              offsetof(PortRecord, b0) == 16 && offsetof(PortRecord, n306a) == 23 &&
              offsetof(PortRecord, timeoutMs) == 31 && offsetof(PortRecord, zeros) == 35 &&
              offsetof(PortRecord, phone) == 55);
#pragma pack(pop)

struct ScalingRecord {
    double minimum;
    double maximum;
    double rawMinimum; // 0
    double rawMaximum; // 65535
    double slope;
    double offset;
};
static_assert(sizeof(ScalingRecord) == 48);

constexpr uint32_t kAliasScaled = 0x10;
constexpr uint32_t kAliasSlopeValid = 0x800;

struct AliasRecord {
    char *alias;  // empty when it equals the member name
    char *member;
    uint32_t flags;
    uint32_t zero;
    ScalingRecord *scaling; // NULL for a discrete item
    uint8_t reserved[12];
};
static_assert(sizeof(AliasRecord) == 48 && offsetof(AliasRecord, scaling) == 24);

} // namespace varnx

#endif
