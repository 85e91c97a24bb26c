// The stand-in host's libosworks.so: the one resolver the plug-in binds its
// services through. The host library that plays the host sets what it
// resolves to.
#include <cstdint>

#define OSWORKS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using Resolver = void *(*)(uint32_t);
Resolver g_resolver = nullptr;
} // namespace

OSWORKS_EXPORT void *OsworksOrdinal(uint32_t ordinal) { return g_resolver ? g_resolver(ordinal) : nullptr; }

// Not part of the host's interface: how the stand-in host installs itself.
OSWORKS_EXPORT void OsworksSetResolver(void *(*resolver)(uint32_t)) { g_resolver = resolver; }
