/*
 * Holds the values and the last error that a polling host collects, each object behind its own
 * lock. Push writes one value across four parallel vectors at index m_count, and TransferTo copies
 * the first m_count entries of each to the host's arrays, then sets the count to zero. The vectors
 * keep their size after that, so later pushes reuse the room.
 */
#include "value_queue.h"

#include <new>

#include "host_data.h"

namespace {
constexpr size_t kGrowth = 10;
}

CValueQueue::CValueQueue()
    : m_capacity(kGrowth), m_refs(kGrowth), m_codes(kGrowth), m_values(kGrowth), m_times(kGrowth)
{
}

int32_t CValueQueue::Push(int32_t tagRef, double value, double time, int32_t code)
{
    std::lock_guard lock(m_lock);
    if (m_count == m_capacity) {
        try {
            // m_capacity is raised last, from 10 to 20 at the first growth. If a resize throws,
            // some vectors may be longer than it says, but the count and the old entries still
            // hold and the next Push tries the growth again.
            const size_t capacity = m_capacity + kGrowth;
            m_refs.resize(capacity);
            m_values.resize(capacity);
            m_times.resize(capacity);
            m_codes.resize(capacity);
            m_capacity = capacity;
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }
    m_refs[m_count] = tagRef;
    m_values[m_count] = value;
    m_times[m_count] = time;
    m_codes[m_count] = code;
    ++m_count;
    return 1;
}

int32_t CValueQueue::TransferTo(HostArrayHandle refs, HostArrayHandle values, HostArrayHandle times,
                                HostArrayHandle codes)
{
    std::lock_guard lock(m_lock);
    const auto n = int32_t(m_count);
    if (int32_t err = FillHostArray(refs, m_refs.data(), n, sizeof(int32_t)))
        return err;
    if (int32_t err = FillHostArray(values, m_values.data(), n, sizeof(double)))
        return err;
    if (int32_t err = FillHostArray(times, m_times.data(), n, sizeof(double)))
        return err;
    if (int32_t err = FillHostArray(codes, m_codes.data(), n, sizeof(int32_t)))
        return err;
    // Reached only when the four arrays are filled; after an earlier error the next call hands the
    // same values over again from the first array.
    m_count = 0;
    return 0;
}

size_t CValueQueue::Capacity() const
{
    std::lock_guard lock(m_lock);
    return m_capacity;
}

void CLastError::Set(std::string_view server, std::string_view message, double time, int32_t code, uint8_t flag)
{
    std::lock_guard lock(m_lock);
    m_server = server;
    m_message = message;
    m_time = time;
    m_code = code;
    m_flag = flag;
}

int32_t CLastError::CopyTo(HostStringHandle server, HostStringHandle message, double *time, int32_t *code,
                           uint8_t *flag)
{
    std::lock_guard lock(m_lock);
    if (int32_t err = FillHostString(server, m_server))
        return err;
    if (int32_t err = FillHostString(message, m_message))
        return err;
    // A null pointer leaves its value out. The strings go first, so a failure there leaves these
    // three unwritten.
    if (time)
        *time = m_time;
    if (code)
        *code = m_code;
    if (flag)
        *flag = m_flag;
    return 0;
}

CValueQueue &TheValueQueue()
{
    static CValueQueue queue;
    return queue;
}

CLastError &TheLastError()
{
    static CLastError error;
    return error;
}
