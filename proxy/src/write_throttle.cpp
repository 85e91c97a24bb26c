/*
 * Counts the writes in flight and decides in Admit whether one more may go, with a wide gap
 * between the count that stops writes and the count that lets them flow again.
 */
#include "write_throttle.h"

CWriteThrottle::Decision CWriteThrottle::Admit()
{
    std::lock_guard lock(m_lock);
    // After a drop at 500, writes at 499 down to 101 are dropped too; at 100 they flow again.
    if (m_outstanding <= 100 && m_throttled)
        m_throttled = m_highWater = false;
    if (m_outstanding > 299)
        m_highWater = true;
    if (m_outstanding < 500 && !m_throttled)
        return {true, false};
    const bool begins = !m_throttled;
    m_throttled = true;
    return {false, begins};
}

void CWriteThrottle::Sent()
{
    std::lock_guard lock(m_lock);
    ++m_outstanding;
}

void CWriteThrottle::Done()
{
    std::lock_guard lock(m_lock);
    if (m_outstanding > 0)
        --m_outstanding;
}

int32_t CWriteThrottle::Outstanding()
{
    std::lock_guard lock(m_lock);
    return m_outstanding;
}

CWriteThrottle &TheWriteThrottle()
{
    static CWriteThrottle throttle;
    return throttle;
}
