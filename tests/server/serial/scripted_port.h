// An in-memory serial port for the wire codec tests. Each written frame may
// have a scripted answer whose chunks become readable one after the other,
// as a module's reply arrives over the line; every purge, write and pause is
// logged in order.
#ifndef VX_TESTS_SCRIPTED_PORT_H
#define VX_TESTS_SCRIPTED_PORT_H

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "serial/serial_link.h"
#include "core/serial_port_io.h"

class CScriptedPort : public ISerialPortIO {
public:
    // The next write of frame is answered with chunks (each one read at most).
    void Answer(const std::string &frame, std::vector<std::string> chunks);
    // Bytes readable now, whatever is written.
    void Arrive(const std::string &chunk) { m_pending.push_back(chunk); }
    // Every read from now on fails with status.
    void FailReads(DWORD status) { m_readFailure = status; }

    DWORD Purge(DWORD flags) override;
    DWORD Write(std::span<const uint8_t> bytes) override;
    DWORD ReadBytes(uint8_t *buffer, DWORD *count) override;
    DWORD ReadAvailable(std::span<uint8_t> buffer, size_t &got) override;

    // A pause function for CSerialLink that logs instead of sleeping.
    CSerialLink::PauseFn Pauser();

    // "purge 15", "write >01!KCD\r", "pause 50".
    const std::vector<std::string> &Log() const { return m_log; }
    std::vector<std::string> Writes() const;
    int ReadCalls() const { return m_readBytesCalls + m_readAvailableCalls; }
    int ReadAvailableCalls() const { return m_readAvailableCalls; }
    int ReadBytesCalls() const { return m_readBytesCalls; }

private:
    std::map<std::string, std::deque<std::vector<std::string>>> m_answers;
    std::deque<std::string> m_pending;
    std::vector<std::string> m_log;
    DWORD m_readFailure = 0;
    int m_readBytesCalls = 0;
    int m_readAvailableCalls = 0;
};

#endif
