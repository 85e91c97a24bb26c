#include "core/product_hooks.h"

#include <atomic>

namespace {
std::atomic<const CProductHooks *> g_hooks{nullptr};
CProductHooks g_installed;
} // namespace

const CProductHooks &ProductHooks()
{
    const CProductHooks *h = g_hooks.load();
    return h ? *h : DefaultProductHooks();
}

void InstallProductHooks(const CProductHooks &hooks)
{
    // Installed only while no server runs (at load, or by a test before it
    // initialises), so a plain copy is enough.
    g_installed = hooks;
    g_hooks.store(&g_installed);
}

DWORD CreateConfigurator(const char *commName, std::shared_ptr<CVXConfigurator> *out)
{
    const auto create = ProductHooks().CreateConfigurator;
    return create ? create(commName, out) : DWORD(HS_NOT_IMPLEMENTED);
}
