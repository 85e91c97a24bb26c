/* Test-only entries of libvarnex-test.so: a fake product whose devices live
 * in memory, with scriptable latency, values and failures. */
#ifndef VX_TEST_FAKE_PRODUCT_H
#define VX_TEST_FAKE_PRODUCT_H

#include <hsqapi.h>

VX_EXTERN_C_BEGIN

/* Replaces the product hooks; call before InitializeHSIOServer. A resource
 * record's element 2 must be "Fake". */
VX_EXPORT void VxTestInstallFakeProduct(void);
/* The bytes an item with this address reads (the rest of a result is 0). */
VX_EXPORT void VxTestFakeSetValue(const char *address, const void *data, DWORD size);
/* Every read of the address adds one to its first byte. */
VX_EXPORT void VxTestFakeSetCounting(const char *address, BOOL counting);
/* Reads and writes of the address fail with status (0: succeed) and leave
 * this data status. */
VX_EXPORT void VxTestFakeSetFailure(const char *address, DWORD status, DWORD dataStatus);
/* Every read and write takes this long. */
VX_EXPORT void VxTestFakeSetLatency(DWORD ms);
/* Due advise tasks of one device are read together in one batch. */
VX_EXPORT void VxTestFakeSetMerging(BOOL merging);
/* The bytes last written to the address; returns how many. */
VX_EXPORT DWORD VxTestFakeGetWritten(const char *address, void *out, DWORD size);
/* Reads of the address started so far. */
VX_EXPORT DWORD VxTestFakeReadCount(const char *address);
/* Monotonic nanosecond times at which reads of the address started (the
 * last ones, at most n); returns how many were written. */
VX_EXPORT DWORD VxTestFakeReadTimes(const char *address, int64_t *out, DWORD n);
/* Counter values (server ticks) at which the advise runs that read the
 * address were due, as the server scheduled them (the last ones, at most n). */
VX_EXPORT DWORD VxTestFakeDueTimes(const char *address, int64_t *out, DWORD n);
/* Kernel thread id of the thread that ran the last read. */
VX_EXPORT DWORD VxTestFakeLastReaderThread(void);
/* The next resource's worker thread fails to start. */
VX_EXPORT void VxTestFakeFailNextThreadStart(void);
/* Presets the handle pools: free [low, high] (low 0: empty) and released. */
VX_EXPORT void VxTestPresetHandlePools(uint32_t freeLow, uint32_t freeHigh, const uint32_t *released, DWORD count);
/* Counter ticks per millisecond of the running server. */
VX_EXPORT int64_t VxTestTicksPerMs(void);

VX_EXTERN_C_END

#endif
