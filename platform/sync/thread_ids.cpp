// Process and thread ids in the Win32 shape.
#include "platform/sync.h"

#include <unistd.h>

extern "C" DWORD GetCurrentProcessId(void)
{
    return static_cast<DWORD>(::getpid());
}

extern "C" DWORD GetCurrentThreadId(void)
{
    // The kernel id, not pthread_self(): small, unique system-wide and what
    // ps, /proc and debuggers show. Not cached, so a forked child gets its own.
    return static_cast<DWORD>(::gettid());
}
