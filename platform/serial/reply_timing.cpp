#include "reply_timing.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vx::serial {

CWait WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd p{fd, events, 0};
        const int rc = ::ppoll(&p, 1, &ts, nullptr);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return CWait::Error;
        }
        if (rc > 0)
            return (p.revents & events) ? CWait::Ready : CWait::Error; // POLLERR, POLLHUP or POLLNVAL alone
        if (ns == 0)
            return CWait::Timeout;
    }
}

namespace {

// FNV-1a; commands are a few bytes long.
uint64_t KeyOf(std::span<const uint8_t> bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h | 1; // never 0, the key of an empty slot
}

// How many bytes wait in the line discipline: unlike poll or read on an
// empty terminal, this does not wait for bytes the kernel is still handing
// over, so the watching loop sees them the moment they land.
enum class CPeek { Empty, Waiting, Failed };
CPeek PeekInput(int fd)
{
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0)
        return CPeek::Failed;
    return n > 0 ? CPeek::Waiting : CPeek::Empty;
}

} // namespace

void CReplyTiming::Written(std::span<const uint8_t> command)
{
    m_key = KeyOf(command);
    m_written = Clock::now();
    m_pending = true;
}

void CReplyTiming::Learn(Clock::duration latency)
{
    Entry &e = Slot(m_key);
    if (e.key != m_key || e.latency == Clock::duration::zero()) {
        e.key = m_key;
        e.latency = std::max(latency, Clock::duration(1));
        return;
    }
    // Smoothed over a few exchanges, so that one late reply does not move
    // the window away from the usual ones.
    e.latency += (latency - e.latency) / 4;
    e.latency = std::max(e.latency, Clock::duration(1));
}

CWait CReplyTiming::WaitForInput(int fd, Clock::time_point deadline)
{
    if (!m_pending)
        return WaitFor(fd, POLLIN, deadline);
    m_pending = false;
    Entry &e = Slot(m_key);
    if (e.key == m_key && e.latency > Clock::duration::zero()) {
        const auto expected = m_written + e.latency;
        const auto watchFrom = std::min(expected - kLead, deadline);
        // The sleep ends late by about what earlier sleeps did.
        const auto wakeAt = watchFrom - m_lateness;
        if (Clock::now() < wakeAt) {
            const CWait slept = WaitFor(fd, POLLIN, wakeAt);
            const auto woke = Clock::now();
            if (slept == CWait::Error)
                return slept;
            if (slept == CWait::Timeout) {
                m_lateness += (std::max(woke - wakeAt, Clock::duration::zero()) - m_lateness) / 4;
                m_lateness = std::min<Clock::duration>(m_lateness, kMaxLateness);
            } else {
                // Already there when we woke: it came earlier than the window
                // by an unknown amount, so the window moves earlier.
                e.latency = std::max(std::min(e.latency, woke - m_written) - kLead / 2, Clock::duration(1));
                return slept;
            }
        }
        const auto watchUntil = std::min(expected + kTail, deadline);
        CPeek peek = CPeek::Empty;
        while (peek == CPeek::Empty && Clock::now() < watchUntil) {
            // The kernel hands our command over on a worker thread that may
            // be waiting for this very CPU.
            std::this_thread::yield();
            peek = PeekInput(fd);
        }
        if (peek == CPeek::Waiting) {
            Learn(Clock::now() - m_written);
            return CWait::Ready;
        }
        // A failed look or a late reply: the ordinary wait tells which.
    }
    const CWait result = WaitFor(fd, POLLIN, deadline);
    if (result == CWait::Ready)
        Learn(Clock::now() - m_written);
    return result;
}

} // namespace vx::serial
