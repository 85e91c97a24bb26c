/*
 * Runs a simulated serial network on the master side of a pseudo-terminal, with one background
 * thread doing the answering. Start opens the descriptors and launches Serve, which polls the
 * line, assembles frames, has the network work out the outcome, waits until a reply is due and
 * writes it. Callers reach the module state through methods that share m_lock with the frame
 * handling. Stop raises a flag and signals an eventfd, then joins the thread before closing the
 * descriptors it polls.
 */
#include "sersim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "simnetwork.h"

namespace vxsim {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno while building the exception, so nothing that may change errno can stand between the
// failing call and this one.
[[noreturn]] void Fail(const char *what) { throw std::system_error(errno, std::generic_category(), what); }

bool MakeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

constexpr int kLineBusyMs = 1000; // a reply nobody takes is dropped after this
// A paced reply goes out on its wire time to the microsecond: the thread
// sleeps until this much before it and watches the clock for the rest,
// since a sleep alone ends some tens of microseconds late.
constexpr auto kSleepMargin = std::chrono::microseconds(200);

} // namespace

CSerialSimulator::CSerialSimulator(const SimConfig &config)
    : m_baud(config.baud), m_network(std::make_unique<CSimNetwork>(config))
{
}

CSerialSimulator::~CSerialSimulator() { Stop(); }

std::string CSerialSimulator::Start()
{
    if (IsRunning())
        return m_slavePath;

    vx::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.Get() < 0)
        Fail("posix_openpt");
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
        Fail("grantpt");
    char name[256];
    if (::ptsname_r(master.Get(), name, sizeof name) != 0)
        Fail("ptsname_r");
    // Raw from the start: with the terminal's default echo our replies would
    // come back to us before the port is opened and set up.
    if (!MakeRaw(master.Get()))
        Fail("tcsetattr");
    vx::UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (slave.Get() < 0 || !MakeRaw(slave.Get()))
        Fail("open slave");
    // Without O_NONBLOCK a write to a full line would block in Send, where neither the give-up
    // time nor Stop could end it.
    const int flags = ::fcntl(master.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        Fail("fcntl");
    vx::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.Get() < 0)
        Fail("eventfd");

    // Up to here the descriptors are locals, so a throw closes them and leaves the simulator
    // stopped. The thread comes last because Serve uses these members at once.
    m_slavePath = name;
    m_master = std::move(master);
    m_slave = std::move(slave);
    m_wake = std::move(wake);
    m_stopping = false;
    m_thread = std::thread(&CSerialSimulator::Serve, this);
    return m_slavePath;
}

void CSerialSimulator::Stop()
{
    if (!m_thread.joinable())
        return;
    // The flag goes up before the event: the spin in WaitUntil looks only at the flag, the polls
    // only at the event.
    m_stopping = true;
    const uint64_t one = 1;
    // The event stays set: every wait of the thread ends at once from here on.
    [[maybe_unused]] ssize_t ignored = ::write(m_wake.Get(), &one, sizeof one);
    m_thread.join();
    m_master.Reset();
    m_slave.Reset();
    m_wake.Reset();
    m_slavePath.clear();
}

// Measures the time left afresh each round, so a signal only costs another round. With a baud rate
// set and 5 ms to go, ppoll sleeps 4.8 ms and the last 200 microseconds go on watching the clock;
// without one the whole time is slept.
bool CSerialSimulator::WaitUntil(Clock::time_point when) const
{
    for (;;) {
        pollfd wake{m_wake.Get(), POLLIN, 0};
        const auto left = when - Clock::now();
        if (left <= Clock::duration::zero())
            return !m_stopping;
        if (m_baud && left <= kSleepMargin) {
            while (Clock::now() < when)
                if (m_stopping)
                    return false;
            return !m_stopping;
        }
        const auto sleep = m_baud ? left - kSleepMargin : left;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sleep).count();
        const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        const int r = ::ppoll(&wake, 1, &ts, nullptr);
        if (r > 0)
            return false;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// A partial write continues at done. On a full line the poll lasts 10 ms at most, so the give-up
// time is checked again even if no room appears; what is left of the reply is then dropped
// silently.
void CSerialSimulator::Send(const std::string &reply)
{
    size_t done = 0;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(kLineBusyMs);
    while (done < reply.size()) {
        const ssize_t n = ::write(m_master.Get(), reply.data() + done, reply.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // The line is full: wait for room, for Stop, or give the reply up.
        pollfd fds[2] = {{m_master.Get(), POLLOUT, 0}, {m_wake.Get(), POLLIN, 0}};
        if (Clock::now() >= giveUp || ::poll(fds, 2, 10) < 0 || fds[1].revents)
            return;
    }
}

void CSerialSimulator::Serve()
{
    CFrameAssembler assembler;
    char buffer[512];
    // Ten bits per character: at 9600 baud, 10 s / 9600 is about 1.04 ms. Zero baud must not reach
    // the division.
    const auto charTime = m_baud ? std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(10)) / m_baud
                                 : Clock::duration::zero();
    for (;;) {
        pollfd fds[2] = {{m_master.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const ssize_t n = ::read(m_master.Get(), buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // A hang-up should not happen while we hold the slave; don't spin on it.
            if (!WaitUntil(Clock::now() + std::chrono::milliseconds(10)))
                return;
            continue;
        }
        const auto arrived = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            if (!assembler.Feed(buffer[i], arrived))
                continue;
            m_log.Add(FrameDirection::Received, assembler.Frame());
            CSimNetwork::Outcome outcome;
            {
                // Held only while the network works, not during the wait below, so State and the
                // setters don't block behind a late reply.
                std::lock_guard guard(m_lock);
                outcome = m_network->HandleFrame(assembler.Frame(), assembler.Overflowed());
            }
            if (!outcome.reply)
                continue;
            // At 9600 baud a 6-character command and a 10-character reply make the reply due about
            // 16.7 ms after the command's first byte. If the command's own 6 ms have already
            // passed, the reply's characters are counted from now instead.
            auto due = Clock::now();
            if (m_baud) {
                // The command took its time on the wire before the reply could start.
                due = std::max(due, assembler.Started() + charTime * long(assembler.Length()));
                due += charTime * long(outcome.reply->size());
            }
            due += std::chrono::milliseconds(outcome.delayMs);
            if (!WaitUntil(due))
                return;
            // Logged before the write, so whoever has read the reply from the line finds it in the
            // log.
            m_log.Add(FrameDirection::Sent, *outcome.reply);
            Send(*outcome.reply);
        }
    }
}

std::optional<SimModuleState> CSerialSimulator::State(unsigned address) const
{
    std::lock_guard guard(m_lock);
    const CSimModule *module = m_network->Find(address);
    if (!module)
        return std::nullopt;
    // Copied out while the lock is held, so the caller's snapshot stays as it is when the thread
    // goes on.
    return module->State();
}

// Runs change on the module's state under the network lock. Without a module it gives false and
// change is not called; otherwise the result is change's own.
template <typename F>
bool CSerialSimulator::Change(unsigned address, F change)
{
    std::lock_guard guard(m_lock);
    CSimModule *module = m_network->Find(address);
    return module && change(module->State());
}

bool CSerialSimulator::SetDiscrete(unsigned address, uint16_t states)
{
    return Change(address, [&](SimModuleState &s) {
        // With discrete points 0 to 3 the mask is 0x000F: states 0x00F5 sets points 0 and 2,
        // clears 1 and 3 and leaves the other bits alone.
        const uint16_t mask = s.PointMask({kDiscreteIn, kDiscreteOut});
        if (mask == 0)
            return false;
        s.discrete = uint16_t((s.discrete & ~mask) | (states & mask));
        return true;
    });
}

bool CSerialSimulator::SetValue(unsigned address, unsigned point, uint16_t raw)
{
    return Change(address, [&](SimModuleState &s) {
        if (!s.IsKind(point, {kAnalogIn, kAnalogOut, kCountIn, kCountOut}))
            return false;
        s.values[point] = raw;
        return true;
    });
}

bool CSerialSimulator::SetUnreadable(unsigned address, unsigned point, bool unreadable)
{
    return Change(address, [&](SimModuleState &s) {
        if (!s.IsKind(point, {kAnalogIn, kAnalogOut, kCountIn, kCountOut}))
            return false;
        const uint16_t bit = uint16_t(1u << point);
        s.unreadable = uint16_t(unreadable ? s.unreadable | bit : s.unreadable & ~bit);
        return true;
    });
}

bool CSerialSimulator::SetBadChannel(unsigned address, unsigned point, unsigned digit)
{
    return Change(address, [&](SimModuleState &s) {
        if (point >= s.pointCount || digit > 15)
            return false;
        s.badDigits[point] = uint8_t(digit);
        return true;
    });
}

void CSerialSimulator::PowerCycle()
{
    std::lock_guard guard(m_lock);
    m_network->PowerCycle();
}

void CSerialSimulator::ArmFault(Fault fault)
{
    // The lock keeps a fault from being armed in the middle of a frame's handling.
    std::lock_guard guard(m_lock);
    m_network->ArmFault(std::move(fault));
}

void CSerialSimulator::ClearFaults()
{
    std::lock_guard guard(m_lock);
    m_network->ClearFaults();
}

size_t CSerialSimulator::PendingFaults() const
{
    std::lock_guard guard(m_lock);
    return m_network->PendingFaults();
}

} // namespace vxsim
