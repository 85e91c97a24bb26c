// The simulator's record of the line: every command frame it received and
// every reply it wrote, with the time each was seen. Tests read it while the
// simulator's thread adds to it.
#ifndef VX_SERSIM_SIMLOG_H
#define VX_SERSIM_SIMLOG_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vxsim {

enum class FrameDirection { Received, Sent };

struct FrameLogEntry {
    std::chrono::steady_clock::time_point time;
    FrameDirection direction = FrameDirection::Received;
    std::string text; // the bytes as they crossed the line
};

class CFrameLog {
public:
    void Add(FrameDirection direction, std::string text);
    std::vector<FrameLogEntry> Entries() const;
    size_t Size() const;
    void Clear();
    // Waits until the log holds at least count entries; false on time-out.
    bool WaitForSize(size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_grown;
    std::vector<FrameLogEntry> m_entries;
};

} // namespace vxsim

#endif
