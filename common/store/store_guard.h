// The store's calls report running out of memory as E_OUTOFMEMORY instead of
// letting the exception out through a C-style interface.
#ifndef VX_COMMON_STORE_GUARD_H
#define VX_COMMON_STORE_GUARD_H

#include <new>

#include <platform/hresult.h>

namespace vx::store {

template <class F> HRESULT Guarded(F &&work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

} // namespace vx::store

#endif
