// An owning reference to a reference-counted interface (AddRef/Release):
// released on destruction, copied with AddRef.
#ifndef VX_PLATFORM_REFPTR_H
#define VX_PLATFORM_REFPTR_H

#include <utility>

template <class T> class CRefPtr {
public:
    CRefPtr() = default;
    explicit CRefPtr(T *adopted) noexcept : p_(adopted) {}
    CRefPtr(const CRefPtr &other) noexcept : p_(other.p_)
    {
        if (p_)
            p_->AddRef();
    }
    CRefPtr(CRefPtr &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    CRefPtr &operator=(CRefPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~CRefPtr() { reset(); }

    T *get() const noexcept { return p_; }
    T *operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Releases what is held and hands out the slot for an out parameter.
    T **put() noexcept
    {
        reset();
        return &p_;
    }
    void **put_void() noexcept { return reinterpret_cast<void **>(put()); }
    T *detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept
    {
        if (T *p = std::exchange(p_, nullptr))
            p->Release();
    }

private:
    T *p_ = nullptr;
};

#endif
