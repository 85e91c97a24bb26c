// One session's link to one host: the TCP connection, the thread that owns
// it, and the subscriptions made through it.
//
// The link's thread connects (and reconnects after a loss), sends what other
// threads queue, reads the module's frames and delivers every notification of
// the link's subscriptions. Subscriptions and writes may come from any thread.
#ifndef VX_SIREL_LINK_H
#define VX_SIREL_LINK_H

#include <platform/unique_fd.h>

#include <sirel/osrealt.h>
#include <sirel/sirelwire.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sirel {

// Options a session's links read at every turn of their loop.
struct LinkOptions {
    std::atomic<DWORD> pingMs{SIREL_DEFAULT_PING_MS};
    std::atomic<DWORD> disconnectMs{SIREL_DEFAULT_DISCONNECT_MS};
};

struct Subscription {
    uint32_t id = 0;
    std::u16string path; // the name after the host
    void *cookie = nullptr;
    ISirelRealTimeReceiver *receiver = nullptr; // kept alive by the item's real-time object
    SirelSubscribeOptions options;

    // Guarded by the link's lock.
    bool live = true;
    int inflight = 0;      // notifications running now
    bool toldDown = false; // the receiver heard of a loss not yet repaired
};

class Link : public std::enable_shared_from_this<Link> {
public:
    Link(std::string host, std::shared_ptr<LinkOptions> options);
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    // Starts the thread; false when it cannot be started.
    bool Start();
    // Ends the connection and joins the thread (from the link's own thread it
    // lets the thread end by itself).
    void Stop();
    // Makes the thread look at the options again.
    void Wake();

    std::shared_ptr<Subscription> Add(std::u16string path, void *cookie,
                                      ISirelRealTimeReceiver *receiver,
                                      const SirelSubscribeOptions &options);
    // Ends a subscription; when it returns, none of its notifications runs
    // (except the caller's own, when called from inside one).
    void Remove(const std::shared_ptr<Subscription> &sub);

    using WriteList = std::vector<std::pair<std::shared_ptr<Subscription>, OsdValue>>;
    // Sends the writes and waits for the module's answers; the first failure.
    HRESULT Write(const WriteList &writes);

    bool Connected();

private:
    using Clock = std::chrono::steady_clock;
    struct PendingWrite {
        bool done = false;
        HRESULT result = S_OK;
    };
    // Why a connection ended, for the receivers.
    struct Loss {
        LONG code = SIREL_STATUS_LINK_LOST;
        HRESULT result = SIREL_E_DISCONNECTED;
    };

    void Run();
    vx::UniqueFd Connect(wire::FrameSplitter &splitter);
    bool WaitFd(int fd, short events, Clock::time_point deadline);
    Loss Serve(int fd, wire::FrameSplitter &splitter);
    bool Handle(const wire::Message &message);
    void OnConnected();
    void OnDisconnected();
    void ReportDown(const Loss &loss);
    // Sleeps for ms, ended early by a stop; a wake meanwhile is drained.
    void SleepFor(std::chrono::milliseconds ms);
    void DrainWake();
    bool IsLinkThread() const;

    // Locked by the caller.
    void EnqueueLocked(const std::string &frame);

    template <class F>
    void Deliver(const std::shared_ptr<Subscription> &sub, F &&call);
    std::shared_ptr<Subscription> Find(uint32_t id);

    const std::string m_host;
    const std::shared_ptr<LinkOptions> m_options;
    vx::UniqueFd m_wake; // eventfd: queued output, option change or stop
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<uint32_t, std::shared_ptr<Subscription>> m_subs;
    uint32_t m_nextSub = 0;
    bool m_connected = false;
    std::string m_out;
    std::map<uint32_t, PendingWrite> m_pending;
    uint32_t m_nextRequest = 0;
    uint32_t m_pingSeq = 0;
};

} // namespace sirel

#endif
