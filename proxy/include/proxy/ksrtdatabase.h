/* The calls of the dataflow host's run-time database library
 * (libKSRTDatabase.so) that the proxy makes. */
#ifndef VX_PROXY_KSRTDATABASE_H
#define VX_PROXY_KSRTDATABASE_H

#include <proxy/host_shapes.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode word bit of the dataflow host (the database takes the values). */
#define KSE_MODE_DATABASE 0x8000u

/* Ten arguments; the proxy reads only *mode. */
int32_t KSEStat(int32_t zero, uint16_t *w1, uint16_t *w2, uint16_t *w3, uint16_t *w4, uint16_t *w5, uint16_t *w6,
                char *scratch, int32_t zero2, uint16_t *mode);
/* One value of one tag; text points at {i32 length; characters} or is NULL. */
int32_t KSEWriteInputQ(const KSEValueRecord *record, const void *text, int32_t *result);
/* A message for the host's log; time in seconds since 1904. */
int32_t KSEPostErrorMessage(const double *time, const char *text, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif
