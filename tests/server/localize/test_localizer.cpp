// A tiny localisation library for the binding's tests. Built three times:
// complete, refusing to start (VX_LOC_REFUSE) and without GetLocalizedString
// (VX_LOC_NO_STRING). Each call is logged to the file named by
// VX_LOC_TEST_LOG, so the tests see calls across loads.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <platform/wintypes.h>

namespace {

void Log(const char *what)
{
    const char *path = std::getenv("VX_LOC_TEST_LOG");
    if (!path)
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fputs(what, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

} // namespace

extern "C" {

VX_EXPORT unsigned char InitializeLocalizer()
{
    Log("init");
#ifdef VX_LOC_REFUSE
    return 0;
#else
    return 1;
#endif
}

VX_EXPORT void UninitializeLocalizer() { Log("uninit"); }

#ifndef VX_LOC_NO_STRING
// "<id>:<language>" into the caller's buffer; the id's low byte as result.
VX_EXPORT unsigned char GetLocalizedString(DWORD stringId, DWORD languageId, char *text, DWORD textSize)
{
    if (!text || textSize == 0)
        return 0;
    std::snprintf(text, textSize, "%u:%u", stringId, languageId);
    return static_cast<unsigned char>(stringId);
}
#endif
}
