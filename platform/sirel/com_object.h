// Reference counting for the library's interface objects. An object is made
// with Create, which hands out its first reference; the last Release destroys
// it through the owning pointer that made it.
#ifndef VX_SIREL_COM_OBJECT_H
#define VX_SIREL_COM_OBJECT_H

#include <platform/wintypes.h>

#include <atomic>
#include <memory>
#include <utility>

namespace sirel {

class RefCount {
public:
    ULONG Add() noexcept { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count after the release; 0 means the caller must destroy the object.
    ULONG Drop() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<ULONG> m_count{1};
};

// Makes an object with its first reference.
template <class T, class... Args>
T *CreateObject(Args &&...args)
{
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Destroys an object whose last reference was released.
template <class T>
void DestroyObject(T *object) noexcept
{
    std::unique_ptr<T> owner(object);
}

} // namespace sirel

#endif
