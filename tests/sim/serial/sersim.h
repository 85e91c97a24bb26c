// A serial network module with its I/O modules on a pseudo-terminal: the
// module side of the serial wire protocol, for tests and for running the
// programs without hardware. Open the returned slave path as the serial port.
//
// The simulator answers on its own thread. Every reply goes out in one
// write(), so a reader that has seen its first character finds the rest
// already waiting. Replies are paced at the configured baud rate (10 bits
// per character, counting the command's characters as well), or sent at once.
// Like a module on a half-duplex line it handles one frame at a time: a
// frame that arrives while a late reply is waiting is answered after it.
#ifndef VX_SERSIM_SERSIM_H
#define VX_SERSIM_SERSIM_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <platform/unique_fd.h>

#include "simfault.h"
#include "simframe.h"
#include "simlog.h"
#include "simstate.h"

namespace vxsim {

class CSimNetwork;

class CSerialSimulator {
public:
    // Loads the modules' descriptions; throws std::invalid_argument when the
    // installation cannot be built.
    explicit CSerialSimulator(const SimConfig &config);
    // Stops.
    ~CSerialSimulator();
    CSerialSimulator(const CSerialSimulator &) = delete;
    CSerialSimulator &operator=(const CSerialSimulator &) = delete;

    // Opens a pseudo-terminal and starts answering on it; returns the path of
    // its slave side. Throws std::system_error when no terminal can be had.
    // A running simulator returns its path again.
    std::string Start();
    // Joins the thread and closes the terminal; a reply still waiting is dropped.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    const std::string &SlavePath() const { return m_slavePath; }

    // Module state. Each returns false (or nothing) for an address without a
    // module or a point the module does not have.
    std::optional<SimModuleState> State(unsigned address) const;
    // Discrete points take their bits of states (bit p: point p).
    bool SetDiscrete(unsigned address, uint16_t states);
    // The raw 16-bit value of an analog or count point, as "G" reports it.
    bool SetValue(unsigned address, unsigned point, uint16_t raw);
    // An unreadable point reads "????".
    bool SetUnreadable(unsigned address, unsigned point, bool unreadable);
    // digit 1 to 15 marks the point bad with that cause digit; 0 makes it good.
    bool SetBadChannel(unsigned address, unsigned point, unsigned digit);
    // Every module loses power: a power-up clear is due again and outputs
    // take their power-up values.
    void PowerCycle();

    // Faults wait in arming order; each is used up by the first frame it matches.
    void ArmFault(Fault fault);
    void ClearFaults();
    size_t PendingFaults() const;

    CFrameLog &Log() { return m_log; }
    const CFrameLog &Log() const { return m_log; }

private:
    void Serve();
    // Waits until when or until Stop; false when stopping.
    bool WaitUntil(std::chrono::steady_clock::time_point when) const;
    void Send(const std::string &reply);
    template <typename F>
    bool Change(unsigned address, F change);

    const unsigned m_baud;
    std::unique_ptr<CSimNetwork> m_network;
    mutable std::mutex m_lock; // the network's state
    CFrameLog m_log;

    vx::UniqueFd m_master;
    vx::UniqueFd m_slave; // our own hold on the slave: the master never sees a hang-up
    vx::UniqueFd m_wake;  // eventfd that Stop signals
    std::atomic<bool> m_stopping{false};
    std::string m_slavePath;
    std::thread m_thread;
};

} // namespace vxsim

#endif
