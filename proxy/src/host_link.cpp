#include "host_link.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <proxy/ksrtdatabase.h>

namespace {

std::atomic<uint16_t> g_mode{0};
std::once_flag g_tableLookedUp;
void *const *g_table = nullptr;

void *const *LookUpTable()
{
    std::call_once(g_tableLookedUp, [] {
        // The program that started the process, not a library.
        if (void *program = dlopen(nullptr, RTLD_NOW)) {
            g_table = static_cast<void *const *>(dlsym(program, HOST_TABLE_NAME));
            dlclose(program);
        }
    });
    return g_table;
}

template <class F> F Entry(unsigned index)
{
    BindHostTable();
    return reinterpret_cast<F>(g_table[index]);
}

} // namespace

void QueryHostMode()
{
    uint16_t scratch = 0;
    char buffer[256] = {};
    uint16_t mode = 0;
    KSEStat(0, &scratch, &scratch, &scratch, &scratch, &scratch, &scratch, buffer, 0, &mode);
    g_mode.store(mode);
}

bool DatabaseMode() { return (g_mode.load() & KSE_MODE_DATABASE) != 0; }

bool HostTableFound() { return LookUpTable() != nullptr; }

void BindHostTable()
{
    if (LookUpTable())
        return;
    // A library without windows: the message box becomes a line on standard error.
    std::fputs("Fatal Error: GLINTOR.LIB was not called from a Glintor process.\n", stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    // Not exit(): the server's threads may still run, and static
    // destructors under them would crash instead of ending the process.
    _exit(1);
}

int32_t HostResizeHandle(void **handle, int32_t size) { return Entry<HostResizeFn>(HOST_TABLE_RESIZE)(handle, size); }

void HostFireOccurrence(HostOccurrence occurrence) { Entry<HostFireFn>(HOST_TABLE_FIRE)(occurrence); }
