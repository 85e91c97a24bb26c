// An owned file descriptor of the simulator, closed on destruction.
#ifndef VX_ETHSIM_SIM_FD_H
#define VX_ETHSIM_SIM_FD_H

#include <unistd.h>

#include <utility>

namespace vxethsim {

class SimFd {
public:
    SimFd() noexcept = default;
    explicit SimFd(int fd) noexcept : m_fd(fd) {}
    // The source is left at -1, so one object alone closes the descriptor.
    SimFd(SimFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    SimFd &operator=(SimFd &&other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    SimFd(const SimFd &) = delete;
    SimFd &operator=(const SimFd &) = delete;
    ~SimFd() { Reset(); }

    int Get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Closes the descriptor held, then takes ownership of fd; without an argument the object ends
    // up empty. fd must not be the descriptor already held, since that one is closed first.
    void Reset(int fd = -1) noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace vxethsim

#endif
