// The process-wide count of writes in flight and the throttle on it.
#ifndef VX_PROXY_WRITE_THROTTLE_H
#define VX_PROXY_WRITE_THROTTLE_H

#include <cstdint>
#include <mutex>

class CWriteThrottle {
public:
    struct Decision {
        bool write;         // send this write
        bool episodeBegins; // the first write dropped since writes flowed
    };
    // At most 100 outstanding ends an episode; above 299 marks the high
    // water; below 500 writes flow, else the write is dropped.
    Decision Admit();
    void Sent();
    void Done();
    int32_t Outstanding();

private:
    std::mutex m_lock;
    int32_t m_outstanding = 0;
    bool m_highWater = false;
    bool m_throttled = false;
};

CWriteThrottle &TheWriteThrottle();

#endif
