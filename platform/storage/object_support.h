// Helpers shared by the storage, stream and enumerator objects.
#pragma once

#include <cstring>
#include <new>
#include <string_view>

#include "platform/oleauto.h"
#include "platform/storage.h"

namespace vx::storage {

// Nothing thrown leaves an interface method.
template <class F>
HRESULT Guarded(F &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return STG_E_INSUFFICIENTMEMORY;
    } catch (...) {
        return STG_E_UNKNOWN;
    }
}

// A task-allocator copy of a name for STATSTG::pwcsName; NULL when out of memory.
inline LPOLESTR TaskMemName(std::u16string_view name)
{
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (copy) {
        std::memcpy(copy, name.data(), name.size() * sizeof(OLECHAR));
        copy[name.size()] = 0;
    }
    return copy;
}

}  // namespace vx::storage
