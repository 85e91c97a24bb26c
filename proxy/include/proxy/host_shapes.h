/* The data shapes the dataflow hosts hand the proxy, and the records and
 * function table the proxy hands back. Field order and widths are the
 * hosts'; on 64-bit a handle is pointer-sized and an array's elements follow
 * its 32-bit count directly (a double at offset 4 is unaligned: copy it with
 * memcpy, never through a double pointer). */
#ifndef VX_PROXY_HOST_SHAPES_H
#define VX_PROXY_HOST_SHAPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A numeric array: {i32 count; elements}. */
typedef struct HostArray {
    int32_t count;
    uint8_t elements[4];
} HostArray;
typedef HostArray **HostArrayHandle;

/* A string: {i32 length; characters}, no terminating zero. */
typedef struct HostString {
    int32_t length;
    char text[4];
} HostString;
typedef HostString **HostStringHandle;

/* A two-dimensional byte array: {i32 rows; i32 columns; rows x columns
 * bytes}; each row is one name padded with zero bytes. */
typedef struct HostNameTable {
    int32_t rows;
    int32_t columns;
    uint8_t bytes[8];
} HostNameTable;
typedef HostNameTable **HostNameTableHandle;

/* A host occurrence: what the host fires to wake its waiting code. */
typedef uint32_t HostOccurrence;

/* One value for the run-time database (28 bytes, packed). */
#pragma pack(push, 1)
typedef struct KSEValueRecord {
    int32_t tagRef;
    uint16_t hostType; /* 1 = text */
    double value;
    double time; /* seconds since 1904-01-01 00:00 UTC */
    int32_t code; /* host status code, 0 = good */
    uint16_t flags;
} KSEValueRecord;
#pragma pack(pop)

/* The function table the graphical host exports as "GLRTTable": an array
 * of function addresses, of which the proxy uses two. */
#define HOST_TABLE_NAME "GLRTTable"
#define HOST_TABLE_RESIZE 313u /* int32_t (void **handle, int32_t size) */
#define HOST_TABLE_FIRE 456u   /* int32_t (HostOccurrence) */
#define HOST_TABLE_ENTRIES 457u
typedef int32_t (*HostResizeFn)(void **handle, int32_t size);
typedef int32_t (*HostFireFn)(HostOccurrence occurrence);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define VX_SHAPE_ASSERT static_assert
#else
#define VX_SHAPE_ASSERT _Static_assert
#endif
VX_SHAPE_ASSERT(offsetof(HostArray, elements) == 4, "array elements follow the count");
VX_SHAPE_ASSERT(sizeof(HostArray) == 8, "array header");
VX_SHAPE_ASSERT(offsetof(HostString, text) == 4, "characters follow the length");
VX_SHAPE_ASSERT(offsetof(HostNameTable, bytes) == 8, "names follow rows and columns");
VX_SHAPE_ASSERT(sizeof(HostArrayHandle) == sizeof(void *), "handles are pointer-sized");
VX_SHAPE_ASSERT(sizeof(KSEValueRecord) == 28, "database value record");
VX_SHAPE_ASSERT(offsetof(KSEValueRecord, hostType) == 4, "host type at 4");
VX_SHAPE_ASSERT(offsetof(KSEValueRecord, value) == 6, "value at 6");
VX_SHAPE_ASSERT(offsetof(KSEValueRecord, time) == 14, "time at 14");
VX_SHAPE_ASSERT(offsetof(KSEValueRecord, code) == 22, "code at 22");
VX_SHAPE_ASSERT(offsetof(KSEValueRecord, flags) == 26, "flags at 26");
VX_SHAPE_ASSERT(HOST_TABLE_RESIZE * 4 == 0x4E4 && HOST_TABLE_FIRE * 4 == 0x720, "table entries");
#undef VX_SHAPE_ASSERT

#endif
