// A channel cell: the latest value, time, quality and channel error of one
// subscribed data item, updated by the session library's notifications on
// its own threads and read by the item on the worker thread.
#ifndef VX_PRODUCT_ETHERNET_CELL_H
#define VX_PRODUCT_ETHERNET_CELL_H

#include <cstdint>
#include <mutex>

#include <platform/sync.h>
#include <sirel/osdynam.h>

// Quality of a cell's value.
enum : DWORD { CELL_QUALITY_NONE = 0, CELL_QUALITY_BAD = 1, CELL_QUALITY_GOOD = 3 };

class VarDataX {
public:
    VarDataX() = default;
    virtual ~VarDataX() = default;
    VarDataX(const VarDataX &) = delete;
    VarDataX &operator=(const VarDataX &) = delete;

    // Back to the state before any notification; the first-data event keeps
    // its state.
    void Reset();
    void OnData(DWORD flags, const OsdValue &value, DWORD statusBits, uint64_t time);
    void OnConfirm();
    void OnStatus(LONG code, HRESULT result);

    OsdValue GetValue() const;
    DWORD GetError() const;
    uint64_t GetTime() const;
    DWORD GetQuality() const;

    // Set once the subscription is confirmed and a first value has come, in
    // either order; never reset.
    CEvent &FirstDataEvent() { return m_firstData; }

    // The channel error that a notification's status bits give.
    static DWORD ChannelError(DWORD statusBits);

private:
    OsdValue m_value;
    mutable std::mutex m_lock;
    LONG m_statusCode = -1;
    HRESULT m_result = 0;
    DWORD m_quality = CELL_QUALITY_NONE;
    uint64_t m_time = 0;
    CEvent m_firstData{true, false};
    bool m_confirmed = false;
    bool m_valueSeen = false;
    DWORD m_channelError = 0;
};

#endif
