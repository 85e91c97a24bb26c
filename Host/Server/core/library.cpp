// Library load and unload. The shared object's constructor and destructor
// stand in for process attach and detach; each thread's client is made on
// its first use and goes with the thread.
#include "core/client.h"
#include "core/product_hooks.h"
#include "localize/localizer.h"
#include "records/record_templates.h"

namespace {

__attribute__((constructor)) void InitInstance()
{
    ClearRecordTemplates();
    CurrentClient(); // the loading thread's client
    if (const auto start = ProductHooks().LibraryStart)
        start();
}

__attribute__((destructor)) void ExitInstance()
{
    if (const auto stop = ProductHooks().LibraryStop)
        stop();
    LocalizerUnbind();
}

} // namespace
