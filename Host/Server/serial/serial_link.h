// A small buffered reader between the wire codec and the port. Replies that
// are read up to their terminator would otherwise cost one port read per
// character; the link takes whatever has arrived in one read and hands the
// bytes out. Every purge drops what it holds, so that late bytes of an
// earlier reply never count for the next one.
#ifndef VX_SERIAL_SERIAL_LINK_H
#define VX_SERIAL_SERIAL_LINK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "core/serial_port_io.h"

class CSerialLink {
public:
    // Pauses between a command and its reply; tests replace the sleep.
    using PauseFn = std::function<void(DWORD ms)>;

    explicit CSerialLink(ISerialPortIO &port, PauseFn pause = {});
    CSerialLink(const CSerialLink &) = delete;
    CSerialLink &operator=(const CSerialLink &) = delete;

    // Drops the buffered bytes, then purges the port (PURGE_* flags).
    DWORD Purge(DWORD flags);
    DWORD Write(std::string_view text);

    // One byte: from the buffer, else from one read of what has arrived.
    // 0; 32828 when nothing arrived in the port's time-out; 32800.
    DWORD ReadByte(uint8_t &byte);
    // Exactly out.size() bytes, the buffered ones first, then one bounded
    // port read for the rest: 0; 32828 with got the bytes stored; 32800.
    DWORD Read(std::span<uint8_t> out, size_t &got);

    void Pause(DWORD ms);

    size_t Buffered() const { return m_end - m_begin; }

private:
    ISerialPortIO &m_port;
    PauseFn m_pause;
    std::array<uint8_t, 256> m_buffer{};
    size_t m_begin = 0;
    size_t m_end = 0;
};

#endif
