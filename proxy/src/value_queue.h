// What a polling host collects: the queue of values it empties with
// TransferToGL, and the last error it reads with SrvErrToGL.
#ifndef VX_PROXY_VALUE_QUEUE_H
#define VX_PROXY_VALUE_QUEUE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <proxy/host_shapes.h>

class CValueQueue {
public:
    CValueQueue();
    // Appends one value, growing by 10 entries when full; FALSE (the value
    // lost) when growing fails.
    int32_t Push(int32_t tagRef, double value, double time, int32_t code);
    // Hands everything over and empties the queue; a resize failure leaves
    // the queue as it was and returns the host's error.
    int32_t TransferTo(HostArrayHandle refs, HostArrayHandle values, HostArrayHandle times, HostArrayHandle codes);

    size_t Capacity() const;

private:
    mutable std::mutex m_lock;
    size_t m_count = 0;
    size_t m_capacity = 0;
    std::vector<int32_t> m_refs, m_codes;
    std::vector<double> m_values, m_times;
};

class CLastError {
public:
    void Set(std::string_view server, std::string_view message, double time, int32_t code, uint8_t flag);
    int32_t CopyTo(HostStringHandle server, HostStringHandle message, double *time, int32_t *code, uint8_t *flag);

private:
    std::mutex m_lock;
    std::string m_server, m_message;
    double m_time = 0;
    int32_t m_code = 0;
    uint8_t m_flag = 0;
};

CValueQueue &TheValueQueue();
CLastError &TheLastError();

#endif
