// The COM task allocator: memory that one module allocates and another frees.
// All of it lives in this one library, so every caller shares one heap.
#include "platform/oleauto.h"

#include <cstdlib>

extern "C" {

void *CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }

void *CoTaskMemRealloc(void *pv, size_t cb)
{
    if (pv && cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(void *pv) { std::free(pv); }

} // extern "C"
