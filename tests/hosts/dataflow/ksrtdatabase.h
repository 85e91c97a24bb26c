/* Entries of our stand-in libKSRTDatabase.so beside the database calls: the
 * host program sets the mode word and journals its own calls through them,
 * so that every line of a run comes out in one order. */
#ifndef VX_TEST_KSRTDATABASE_H
#define VX_TEST_KSRTDATABASE_H

#include <proxy/ksrtdatabase.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KSE_TEST_EXPORT __attribute__((visibility("default")))

/* The mode word KSEStat hands out. */
KSE_TEST_EXPORT void KSETestSetMode(uint16_t mode);
/* One line of the journal (standard output). */
KSE_TEST_EXPORT void KSETestJournal(const char *line);
/* Waits until count journal lines contain text; 1 when they did. */
KSE_TEST_EXPORT int KSETestAwait(const char *text, int count, int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
