// Waiting on a terminal device, and the wait for a reply's first bytes.
//
// A thread asleep in poll is woken by the kernel some tens of microseconds
// after the data arrived (more on a virtual machine), a sizeable share of a
// fast exchange. A port that polls the same commands over and over knows
// when their replies come: CReplyTiming learns, per command text, how long
// the first bytes took after the write, sleeps until shortly before that
// time (allowing for how late its sleeps usually end) and then watches
// without sleeping for a short window around it. The watching costs at most
// the window per exchange; a reply that misses it is waited for asleep as
// before, and one that came before the window moves the window earlier.
#ifndef VX_PLATFORM_SERIAL_REPLY_TIMING_H
#define VX_PLATFORM_SERIAL_REPLY_TIMING_H

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

namespace vx::serial {

using Clock = std::chrono::steady_clock;

enum class CWait { Ready, Timeout, Error };

// Waits for the events until the deadline, to the microsecond. Once the
// deadline has passed, one last look without waiting still catches what
// arrived just in time.
CWait WaitFor(int fd, short events, Clock::time_point deadline);

class CReplyTiming {
public:
    // How long before the expected time the watching starts and how long
    // after it it goes on: the spread of replies around their usual time.
    static constexpr auto kLead = std::chrono::microseconds(120);
    static constexpr auto kTail = std::chrono::microseconds(120);
    // Beyond this a sleep's lateness is the machine's trouble, not a habit
    // to plan for; it also keeps the watching of one exchange under half a
    // millisecond on a loaded machine.
    static constexpr auto kMaxLateness = std::chrono::microseconds(200);

    // A command was written completely just now.
    void Written(std::span<const uint8_t> command);
    // Drops the pending command: what is read next is no reply to it.
    void Forget() { m_pending = false; }

    // Waits for input until the deadline. The first wait after a write uses
    // and updates what was learnt about that command's replies.
    CWait WaitForInput(int fd, Clock::time_point deadline);

private:
    struct Entry {
        uint64_t key = 0;
        Clock::duration latency{}; // smoothed; zero while unknown
    };
    Entry &Slot(uint64_t key) { return m_entries[key % m_entries.size()]; }
    void Learn(Clock::duration latency);

    std::array<Entry, 32> m_entries{};
    bool m_pending = false;
    uint64_t m_key = 0;
    Clock::time_point m_written{};
    Clock::duration m_lateness{}; // how late a sleep usually ends
};

} // namespace vx::serial

#endif
