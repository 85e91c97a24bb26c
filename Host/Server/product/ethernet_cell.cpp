/*
 * Collects the notifications of one subscribed item into a value, a time, a quality and an error
 * that other threads can read. Each notification and each getter takes the same mutex. The
 * first-data event is set by whichever comes second, the first value or the confirmation.
 */
#include "product/ethernet_cell.h"

#include <sirel/osrealt.h>

#include "strings/status_codes.h"

namespace {
constexpr DWORD kStatusModuleMissing = 0x20;
constexpr DWORD kStatusErrorA = 1u << 26;
constexpr DWORD kStatusErrorB = 1u << 27;
} // namespace

// Maps status bits to one code by priority: a missing module hides the other two bits, and both
// error bits together give a code of their own.
DWORD VarDataX::ChannelError(DWORD statusBits)
{
    if (statusBits & kStatusModuleMissing)
        return VX_MODULE_NOT_EXISTING;
    const bool a = statusBits & kStatusErrorA;
    const bool b = statusBits & kStatusErrorB;
    if (a && b)
        return VX_ALL_UNCONFIGURED;
    if (a)
        return VX_ALL_SPECIFIC_ERROR_A;
    if (b)
        return VX_ALL_SPECIFIC_ERROR_B;
    return 0;
}

void VarDataX::Reset()
{
    std::lock_guard lock(m_lock);
    m_quality = CELL_QUALITY_NONE;
    m_channelError = 0;
    m_statusCode = -1;
    m_result = 0;
    m_value.Clear();
    m_confirmed = false;
    m_valueSeen = false;
}

void VarDataX::OnData(DWORD flags, const OsdValue &value, DWORD statusBits, uint64_t time)
{
    std::lock_guard lock(m_lock);
    // The flags tell which arguments count; a part without its flag keeps its earlier content.
    if (flags & SIREL_DATA_VALUE) {
        m_value = value;
        m_quality = CELL_QUALITY_GOOD;
        if (!m_valueSeen) {
            m_valueSeen = true;
            if (m_confirmed)
                m_firstData.Set();
        }
    }
    if (flags & SIREL_DATA_TIME)
        m_time = time;
    // Status bits without an error give 0, which clears an earlier channel error.
    if (flags & SIREL_DATA_STATUS)
        m_channelError = ChannelError(statusBits);
}

void VarDataX::OnConfirm()
{
    std::lock_guard lock(m_lock);
    if (m_confirmed)
        return;
    if (m_valueSeen)
        m_firstData.Set();
    m_confirmed = true;
}

void VarDataX::OnStatus(LONG code, HRESULT result)
{
    std::lock_guard lock(m_lock);
    // Before the first value the quality stays CELL_QUALITY_NONE, so a reader can tell missing
    // data from bad data.
    if (m_valueSeen) {
        if (code >= 10 && code <= 15)
            m_quality = CELL_QUALITY_BAD;
        else if (code == SIREL_STATUS_LINK_RESTORED)
            m_quality = CELL_QUALITY_GOOD;
        // The result is judged after the code and wins when both apply: a restored link that comes
        // with SIREL_E_TIMEOUT ends as bad.
        if (result == SIREL_E_DISCONNECTED || result == SIREL_E_TIMEOUT)
            m_quality = CELL_QUALITY_BAD;
        else if (result == S_OK)
            m_quality = CELL_QUALITY_GOOD;
    }
    m_statusCode = code;
    m_result = result;
}

OsdValue VarDataX::GetValue() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy, so the caller works on it without holding the lock.
    return m_value;
}

DWORD VarDataX::GetError() const
{
    std::lock_guard lock(m_lock);
    return m_channelError;
}

uint64_t VarDataX::GetTime() const
{
    std::lock_guard lock(m_lock);
    return m_time;
}

DWORD VarDataX::GetQuality() const
{
    std::lock_guard lock(m_lock);
    return m_quality;
}
