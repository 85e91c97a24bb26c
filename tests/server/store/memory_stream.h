// An in-memory IStream whose reads and writes can be made to fail.
#ifndef VX_TEST_MEMORY_STREAM_H
#define VX_TEST_MEMORY_STREAM_H

#include <algorithm>
#include <cstring>
#include <string>

#include <platform/storage.h>

// Meant to live on the stack of a test. Reads and writes share one position, and the bytes remain
// available to the test after the code under test has released the stream.
class MemoryStream final : public IStream {
public:
    explicit MemoryStream(std::string bytes = {}) : m_bytes(std::move(bytes)) {}
    ~MemoryStream() = default;

    HRESULT failWrite = S_OK;   // returned by every Write
    ULONG writeLimit = ~0u;     // bytes a Write takes at most (short writes)

    const std::string &Bytes() const { return m_bytes; }

    // The counts are constant and Release never deletes, so the owner's scope alone decides the
    // lifetime.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void *pv, ULONG cb, ULONG *pcbRead) override
    {
        // At or past the end the count is 0 and the result still S_OK, so a reader must look at
        // the count. The comparison also keeps the unsigned subtraction from wrapping.
        const size_t n = m_pos < m_bytes.size() ? std::min<size_t>(cb, m_bytes.size() - m_pos) : 0;
        std::memcpy(pv, m_bytes.data() + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = ULONG(n);
        return S_OK;
    }
    HRESULT Write(const void *pv, ULONG cb, ULONG *pcbWritten) override
    {
        // Set first, so that a failing write reports 0 bytes.
        if (pcbWritten)
            *pcbWritten = 0;
        if (FAILED(failWrite))
            return failWrite;
        // With a limit of 3, a write of 4 bytes stores 3 and still returns S_OK.
        const ULONG n = std::min(cb, writeLimit);
        // Only grows. Overwriting a longer content leaves its tail until SetSize cuts it.
        if (m_pos + n > m_bytes.size())
            m_bytes.resize(m_pos + n);
        std::memcpy(m_bytes.data() + m_pos, pv, n);
        m_pos += n;
        if (pcbWritten)
            *pcbWritten = n;
        return S_OK;
    }
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG *newPosition) override
    {
        const LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? LONGLONG(m_pos)
                                                                                         : LONGLONG(m_bytes.size());
        // Refused before the position changes. Moving past the end is allowed.
        if (base + move < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = size_t(base + move);
        if (newPosition)
            *newPosition = m_pos;
        return S_OK;
    }
    HRESULT SetSize(ULONGLONG newSize) override
    {
        // Leaves the position where it was, even if it is now past the end.
        m_bytes.resize(size_t(newSize));
        return S_OK;
    }
    HRESULT Stat(STATSTG *out, DWORD) override
    {
        *out = STATSTG{};
        out->type = STGTY_STREAM;
        out->cbSize = m_bytes.size();
        return S_OK;
    }

private:
    std::string m_bytes;
    size_t m_pos = 0;
};

#endif
