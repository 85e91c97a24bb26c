#include "time_base.h"

#include <time.h>

// The real-time clock is read directly on every call: there is no shared
// anchor that two threads could set and read at once.
void InitTimeBase() {}

DATE GetNowOleDate()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // 25569 days from 1899-12-30 to 1970-01-01; milliseconds are dropped.
    return 25569.0 + double(now.tv_sec) / 86400.0;
}

double OleDateToHostSeconds(DATE date) { return date * 86400.0 - 126316800.0; }
