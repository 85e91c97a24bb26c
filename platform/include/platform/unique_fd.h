// An owned file descriptor, closed on destruction.
#ifndef VX_PLATFORM_UNIQUE_FD_H
#define VX_PLATFORM_UNIQUE_FD_H

#include <unistd.h>

#include <utility>

namespace vx {

// Holds one descriptor or -1 for none; a move empties its source, so two objects don't close the
// same descriptor.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // The caller must now close the result; the destructor then finds -1 and does nothing.
    int Release() noexcept { return std::exchange(m_fd, -1); }
    // fd must not be the descriptor already held: it would be closed here, then kept.
    void Reset(int fd = -1) noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace vx

#endif
