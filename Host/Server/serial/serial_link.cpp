/*
 * Hands out received bytes from a 256-byte buffer that ReadByte fills and both readers drain; the
 * unread bytes lie between m_begin and m_end. Read never refills it: what the buffer lacks goes
 * straight from the port to the caller, so bytes keep their arrival order when the two are mixed.
 */
#include "serial/serial_link.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

CSerialLink::CSerialLink(ISerialPortIO &port, PauseFn pause) : m_port(port), m_pause(std::move(pause)) {}

DWORD CSerialLink::Purge(DWORD flags)
{
    // The buffered bytes are gone even when the port's purge then fails.
    m_begin = m_end = 0;
    return m_port.Purge(flags);
}

DWORD CSerialLink::Write(std::string_view text)
{
    return m_port.Write(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

DWORD CSerialLink::ReadByte(uint8_t &byte)
{
    if (m_begin == m_end) {
        m_begin = m_end = 0;
        size_t got = 0;
        const DWORD r = m_port.ReadAvailable(m_buffer, got);
        if (r != 0)
            return r;
        // A port that reports success without bytes has timed out all the same.
        if (got == 0)
            return HS_TIMEOUT;
        m_end = std::min(got, m_buffer.size());
    }
    byte = m_buffer[m_begin++];
    return 0;
}

DWORD CSerialLink::Read(std::span<uint8_t> out, size_t &got)
{
    got = std::min(out.size(), Buffered());
    if (got > 0) {
        std::memcpy(out.data(), m_buffer.data() + m_begin, got);
        m_begin += got;
    }
    if (got == out.size())
        return 0;
    // rest goes in as the count wanted and comes back as the count stored; a failed read still
    // adds it to got.
    DWORD rest = DWORD(out.size() - got);
    const DWORD r = m_port.ReadBytes(out.data() + got, &rest);
    got += std::min<size_t>(rest, out.size() - got);
    if (r == 0 && got < out.size())
        return HS_TIMEOUT; // a short read that the port called complete
    return r;
}

void CSerialLink::Pause(DWORD ms)
{
    if (m_pause)
        m_pause(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
