/*
 * Plays the module's side of the line from memory. A write looks up its exact frame and moves the
 * next scripted answer into the queue of pending chunks, which both kinds of read drain from the
 * front. With nothing pending a read times out at once, so tests never wait.
 */
#include "scripted_port.h"

#include <algorithm>
#include <cstring>

void CScriptedPort::Answer(const std::string &frame, std::vector<std::string> chunks)
{
    // Answers to the same frame queue up, one for each write of it.
    m_answers[frame].push_back(std::move(chunks));
}

DWORD CScriptedPort::Purge(DWORD flags)
{
    m_log.push_back("purge " + std::to_string(flags));
    // Only received bytes are dropped; answers still waiting for their write stay.
    if (flags & PURGE_RXCLEAR)
        m_pending.clear();
    return 0;
}

DWORD CScriptedPort::Write(std::span<const uint8_t> bytes)
{
    std::string frame(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    m_log.push_back("write " + frame);
    auto it = m_answers.find(frame);
    if (it != m_answers.end() && !it->second.empty()) {
        for (auto &chunk : it->second.front())
            m_pending.push_back(std::move(chunk));
        // A used answer is gone, so repeating the frame without another one gets silence.
        it->second.pop_front();
    }
    return 0;
}

DWORD CScriptedPort::ReadBytes(uint8_t *buffer, DWORD *count)
{
    ++m_readBytesCalls;
    if (m_readFailure) {
        *count = 0;
        return m_readFailure;
    }
    DWORD got = 0;
    // Unlike ReadAvailable, this read joins chunks until the count is reached.
    while (got < *count && !m_pending.empty()) {
        std::string &chunk = m_pending.front();
        const size_t n = std::min<size_t>(chunk.size(), *count - got);
        std::memcpy(buffer + got, chunk.data(), n);
        got += DWORD(n);
        chunk.erase(0, n);
        if (chunk.empty())
            m_pending.pop_front();
    }
    // Compared before count is overwritten; a short read times out but still reports the bytes it
    // got.
    const bool complete = got == *count;
    *count = got;
    return complete ? 0 : DWORD(HS_TIMEOUT);
}

DWORD CScriptedPort::ReadAvailable(std::span<uint8_t> buffer, size_t &got)
{
    ++m_readAvailableCalls;
    got = 0;
    if (m_readFailure)
        return m_readFailure;
    if (m_pending.empty())
        return HS_TIMEOUT;
    std::string &chunk = m_pending.front();
    got = std::min(chunk.size(), buffer.size());
    std::memcpy(buffer.data(), chunk.data(), got);
    // What didn't fit stays in front for the next read.
    chunk.erase(0, got);
    if (chunk.empty())
        m_pending.pop_front();
    return 0;
}

CSerialLink::PauseFn CScriptedPort::Pauser()
{
    // The function refers to this port, which must outlive any link using it.
    return [this](DWORD ms) { m_log.push_back("pause " + std::to_string(ms)); };
}

std::vector<std::string> CScriptedPort::Writes() const
{
    std::vector<std::string> writes;
    for (const auto &e : m_log)
        if (e.rfind("write ", 0) == 0)
            writes.push_back(e.substr(6));
    return writes;
}
