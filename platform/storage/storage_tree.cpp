/*
 * Flags whole subtrees as detached and turns the system clock into FILETIME stamps.
 */
#include "storage_tree.h"

#include <ctime>

namespace vx::storage {

void DetachTree(Node &node)
{
    node.detached = true;
    for (auto &entry : node.children)
        DetachTree(*entry.second);
}

FILETIME FileTimeNow()
{
    // 100-ns ticks since 1601-01-01 UTC.
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // A clock reading of 1 s and 550 ns adds 10000000 + 5 ticks; the remainder is dropped.
    uint64_t ticks = kUnixEpochTicks + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
                     static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace vx::storage
