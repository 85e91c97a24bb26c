// Destroying records and lists of names, and an owning pointer that does it.
#ifndef VX_COMMON_RECORD_PTR_H
#define VX_COMMON_RECORD_PTR_H

#include <utility>

#include <platform/oleauto.h>

// NULL: 0. An array that is not one-dimensional: 1, and it is left alone.
// A VARIANT array has its texts freed first; 1 when its data cannot be
// accessed. Otherwise the result of destroying the array.
HRESULT DestroyRecord(SAFEARRAY *record);

// Owns one record (or list of names) and destroys it with DestroyRecord.
class RecordPtr {
public:
    RecordPtr() = default;
    explicit RecordPtr(SAFEARRAY *adopted) noexcept : m_p(adopted) {}
    RecordPtr(RecordPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    RecordPtr &operator=(RecordPtr &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_p, nullptr));
        return *this;
    }
    RecordPtr(const RecordPtr &) = delete;
    RecordPtr &operator=(const RecordPtr &) = delete;
    ~RecordPtr() { reset(); }

    SAFEARRAY *get() const noexcept { return m_p; }
    SAFEARRAY *operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Destroys what is held and hands out the slot for an out parameter.
    SAFEARRAY **put() noexcept
    {
        reset();
        return &m_p;
    }
    SAFEARRAY *release() noexcept { return std::exchange(m_p, nullptr); }
    void reset(SAFEARRAY *adopted = nullptr) noexcept
    {
        if (SAFEARRAY *old = std::exchange(m_p, adopted))
            (void)DestroyRecord(old);
    }

private:
    SAFEARRAY *m_p = nullptr;
};

#endif
