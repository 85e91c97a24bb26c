// A session's link to one host: connection, reconnection, keep-alive pings,
// output queue and the delivery of notifications.
#include "link.h"

#include "hostport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>

namespace sirel {
namespace {

// Pause between connection attempts.
constexpr std::chrono::milliseconds kRetryInterval{250};

// Rounds up, so 0.4 ms left gives 1 and 0 means the deadline has passed. Longer waits are cut to a
// minute; callers loop and ask again, so 90 s becomes a poll of 60000 ms and then one of 30000.
int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

} // namespace

Link::Link(std::string host, std::shared_ptr<LinkOptions> options)
    : m_host(std::move(host)), m_options(std::move(options)),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

Link::~Link()
{
    // Only reached after the thread was joined, or on the thread itself once
    // Stop let it end there.
    if (m_thread.joinable())
        m_thread.detach();
}

// The thread's lambda holds a shared_ptr to the link, so the link outlives Run even if every other
// owner lets go. The link must therefore already be owned by a shared_ptr when this is called.
bool Link::Start()
{
    if (!m_wake)
        return false;
    try {
        m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void Link::Stop()
{
    // The flag is set before the wake, so a thread woken from poll finds it when it tests its loop
    // condition. The join then waits for a notification or name look-up still in progress, so the
    // caller must hold no lock that a receiver needs.
    m_stopping = true;
    Wake();
    if (!m_thread.joinable())
        return;
    if (IsLinkThread())
        m_thread.detach(); // the thread holds the link until it ends
    else
        m_thread.join();
}

// An eventfd adds up what is written to it, so several wakes before the thread looks merge into
// one. The count also stays readable until drained, so a wake sent just before poll is not lost.
void Link::Wake()
{
    const uint64_t one = 1;
    if (m_wake)
        (void)!::write(m_wake.Get(), &one, sizeof one);
}

void Link::DrainWake()
{
    uint64_t count = 0;
    // One read resets the count to 0; the next fails because the descriptor is non-blocking, and
    // that ends the loop.
    while (::read(m_wake.Get(), &count, sizeof count) > 0) {
    }
}

// Outside Run the stored id is the default one, which no running thread has, so this is false for
// every caller.
bool Link::IsLinkThread() const { return m_threadId.load() == std::this_thread::get_id(); }

bool Link::Connected()
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

// Frames leave in the order in which they were appended under the lock. The wake gets Serve out of
// poll to fetch them.
void Link::EnqueueLocked(const std::string &frame)
{
    m_out.append(frame);
    Wake();
}

std::shared_ptr<Subscription> Link::Add(std::u16string path, void *cookie,
                                        ISirelRealTimeReceiver *receiver,
                                        const SirelSubscribeOptions &options)
{
    auto sub = std::make_shared<Subscription>();
    sub->path = std::move(path);
    sub->cookie = cookie;
    sub->receiver = receiver;
    sub->options = options;
    std::lock_guard lock(m_mutex);
    // After the counter wraps, 0 and ids still in use are skipped: from 0xFFFFFFFF the next id
    // tried is 0, then 1.
    do {
        sub->id = ++m_nextSub;
    } while (sub->id == 0 || m_subs.count(sub->id));
    m_subs.emplace(sub->id, sub);
    // The entry is made and m_connected is read under one lock. Without a connection no frame is
    // queued here, because OnConnected subscribes everything in m_subs; on any one connection the
    // subscription is thus requested by one of the two, not by both.
    if (m_connected) {
        if (auto frame = wire::Encode(wire::Subscribe{sub->id, sub->path}))
            EnqueueLocked(*frame);
    }
    return sub;
}

void Link::Remove(const std::shared_ptr<Subscription> &sub)
{
    std::unique_lock lock(m_mutex);
    // Clearing live stops Deliver from starting further notifications; those already counted in
    // inflight are waited for below. A second call for the same subscription skips this block and
    // only waits.
    if (sub->live) {
        sub->live = false;
        m_subs.erase(sub->id);
        // Without a connection there is nothing to withdraw, since the next one subscribes only
        // what is still in m_subs.
        if (m_connected) {
            if (auto frame = wire::Encode(wire::Unsubscribe{sub->id}))
                EnqueueLocked(*frame);
        }
    }
    // The link's own thread delivers every notification of the link, so from
    // inside one there is nothing else to wait for.
    if (!IsLinkThread())
        m_cv.wait(lock, [&] { return sub->inflight == 0; });
}

// Packs the values into as few messages as the limits allow when filled in order, queues them and
// sleeps until Handle or OnDisconnected has settled each request. Writes are not kept for a later
// connection: without one the call fails at once.
HRESULT Link::Write(const WriteList &writes)
{
    std::unique_lock lock(m_mutex);
    if (!m_connected)
        return SIREL_E_DISCONNECTED;

    std::vector<uint32_t> ids;
    wire::Write message;
    size_t bytes = 16;
    auto send = [&] {
        if (message.entries.empty())
            return;
        // Request ids follow the same rule as subscription ids: not 0, and not one that is still
        // pending.
        do {
            message.requestId = ++m_nextRequest;
        } while (message.requestId == 0 || m_pending.count(message.requestId));
        if (auto frame = wire::Encode(message)) {
            // The request is registered under the same lock that queues its frame, so its answer
            // cannot be handled before the entry exists.
            m_pending.emplace(message.requestId, PendingWrite{});
            ids.push_back(message.requestId);
            EnqueueLocked(*frame);
        }
        message.entries.clear();
        bytes = 16;
    };
    for (const auto &[sub, value] : writes) {
        if (!sub->live)
            continue; // released before its group was closed
        const size_t size = 4 + wire::EncodedSize(value);
        // A full message is sent before the next entry is added. With kMaxGroup + 1 small values,
        // the first kMaxGroup go out here and the last one goes with the final send.
        if (message.entries.size() == wire::kMaxGroup || bytes + size > wire::kMaxFrame)
            send();
        message.entries.push_back({sub->id, value});
        bytes += size;
    }
    send();
    if (ids.empty())
        return S_OK;

    if (IsLinkThread()) {
        // Written from inside a notification: the answer can only be read by
        // this very thread, so it is not awaited.
        for (uint32_t id : ids)
            m_pending.erase(id);
        return S_OK;
    }

    // One deadline covers all the messages of the call, not one for each.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_options->disconnectMs.load());
    // The wait gives up the lock, which lets the link's thread take the queue and record answers.
    // A lost connection also marks requests done, so the caller does not sit out the full time.
    const bool answered = m_cv.wait_until(lock, deadline, [&] {
        for (uint32_t id : ids) {
            auto it = m_pending.find(id);
            if (it != m_pending.end() && !it->second.done)
                return false;
        }
        return true;
    });
    HRESULT result = S_OK;
    // Each entry is erased whether answered or not; an answer that comes later finds no entry and
    // is ignored. A reported failure wins over a timeout: with one success, one failure and one
    // request unanswered, the failure is returned.
    for (uint32_t id : ids) {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            continue;
        if (it->second.done && FAILED(it->second.result) && SUCCEEDED(result))
            result = it->second.result;
        m_pending.erase(it);
    }
    if (!answered && SUCCEEDED(result))
        result = SIREL_E_TIMEOUT;
    return result;
}

// The returned pointer keeps the subscription alive after the lock is released, even if Remove
// takes it out of the map meanwhile.
std::shared_ptr<Subscription> Link::Find(uint32_t id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_subs.find(id);
    return it == m_subs.end() ? nullptr : it->second;
}

template <class F>
void Link::Deliver(const std::shared_ptr<Subscription> &sub, F &&call)
{
    {
        // The test of live and the count go together under the lock. Remove thus either prevents
        // the call or sees it in inflight and waits for it.
        std::lock_guard lock(m_mutex);
        if (!sub->live)
            return;
        ++sub->inflight;
    }
    try {
        // Runs without the lock, so a receiver may call Add, Remove or Write from inside its
        // notification. An exception is caught so that the count below still goes down; otherwise
        // Remove would wait for ever.
        call();
    } catch (...) {
        // A receiver's failure must not end the link.
    }
    {
        std::lock_guard lock(m_mutex);
        --sub->inflight;
    }
    m_cv.notify_all();
}

void Link::Run()
{
    m_threadId = std::this_thread::get_id();
    while (!m_stopping) {
        // Each connection gets a new splitter, so half a frame from a lost connection cannot run
        // into the next one. Connect and Serve share it because bytes behind the welcome may
        // already have been read.
        wire::FrameSplitter splitter;
        vx::UniqueFd fd = Connect(splitter);
        if (m_stopping)
            break;
        if (!fd) {
            ReportDown({SIREL_STATUS_CONNECT_FAILED, SIREL_E_DISCONNECTED});
            SleepFor(kRetryInterval);
            continue;
        }
        OnConnected();
        const Loss loss = Serve(fd.Get(), splitter);
        // Writers are released and m_connected is cleared before the receivers hear of the loss,
        // so a Write made from inside that notification fails at once instead of queuing for a
        // dead socket.
        OnDisconnected();
        fd.Reset();
        if (m_stopping)
            break;
        ReportDown(loss);
        SleepFor(kRetryInterval);
    }
    // Thread ids are reused; a later thread must not pass for this one.
    m_threadId = std::thread::id();
}

// poll ignores a negative fd, so this waits on the wake alone.
void Link::SleepFor(std::chrono::milliseconds ms) { (void)WaitFd(-1, 0, Clock::now() + ms); }

// Waits until fd has an event, the deadline passes or the link stops. Errors and hang-ups also
// count as events, so after true the caller must still find out from the socket what happened.
// Other wakes are drained and the wait goes on.
bool Link::WaitFd(int fd, short events, Clock::time_point deadline)
{
    while (!m_stopping) {
        const int left = RemainingMs(deadline);
        if (left == 0)
            return false;
        pollfd p[2] = {{fd, events, 0}, {m_wake.Get(), POLLIN, 0}};
        const int n = ::poll(p, 2, left);
        if (n < 0 && errno != EINTR)
            return false;
        // Covers both a timeout and an interrupted poll; the next turn computes the time left and
        // decides.
        if (n <= 0)
            continue;
        if (p[1].revents)
            DrainWake();
        if (p[0].revents)
            return true;
    }
    return false;
}

// Returns a socket only after the peer's welcome has been checked; each early return closes it
// through UniqueFd. The one deadline spans connecting, the hello and the welcome. The look-up
// cannot be interrupted by it, but uses up its time. Address and port are looked up anew for each
// attempt, so a changed setting counts from the next one.
vx::UniqueFd Link::Connect(wire::FrameSplitter &splitter)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_options->disconnectMs.load());
    in_addr address{};
    if (!ResolveIPv4(m_host, address))
        return {};
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(LookupPort(m_host));
    sa.sin_addr = address;

    vx::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return {};
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS || !WaitFd(fd.Get(), POLLOUT, deadline))
            return {};
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
            return {};
    }
    // Sends small frames at once instead of holding them back to be merged.
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    auto hello = wire::Encode(wire::Hello{});
    size_t sent = 0;
    while (hello && sent < hello->size()) {
        // May take only part of the frame, hence the offset. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd.Get(), hello->data() + sent, hello->size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFd(fd.Get(), POLLOUT, deadline))
                return {};
        } else {
            return {};
        }
    }

    for (;;) {
        std::string body;
        // The splitter is asked before the socket is read, so a welcome that came in pieces is
        // taken as soon as it is complete. Anything behind it stays in the splitter for Serve.
        const auto r = splitter.Next(body);
        if (r == wire::FrameSplitter::Result::Bad)
            return {};
        if (r == wire::FrameSplitter::Result::Frame) {
            auto m = wire::Decode(body);
            auto *w = m ? std::get_if<wire::Welcome>(&*m) : nullptr;
            if (!w || w->magic != wire::kMagic || w->version != wire::kVersion)
                return {};
            return fd;
        }
        if (!WaitFd(fd.Get(), POLLIN, deadline))
            return {};
        char buf[4096];
        const ssize_t n = ::recv(fd.Get(), buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return {};
        if (n > 0)
            splitter.Feed(std::span<const char>(buf, static_cast<size_t>(n)));
    }
}

// Setting the flag and queuing the subscriptions under one lock puts them ahead of any write on
// this connection, since Write queues nothing until the flag is set.
void Link::OnConnected()
{
    std::lock_guard lock(m_mutex);
    m_connected = true;
    for (const auto &[id, sub] : m_subs)
        if (auto frame = wire::Encode(wire::Subscribe{id, sub->path}))
            EnqueueLocked(*frame);
}

void Link::OnDisconnected()
{
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        // Unsent frames belong to the old connection. Kept, they would repeat the subscriptions
        // that OnConnected queues again.
        m_out.clear();
        // Entries are only marked here; the waiting Write reads the result and erases them.
        for (auto &[id, pending] : m_pending) {
            if (!pending.done) {
                pending.done = true;
                pending.result = SIREL_E_DISCONNECTED;
            }
        }
    }
    m_cv.notify_all();
}

// Tells each subscription once per outage: toldDown keeps the repeated attempts silent until
// Handle clears it. One added during the outage is told after the next failed attempt.
void Link::ReportDown(const Loss &loss)
{
    std::vector<std::shared_ptr<Subscription>> told;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[id, sub] : m_subs) {
            if (!sub->toldDown) {
                sub->toldDown = true;
                told.push_back(sub);
            }
        }
    }
    // The calls are made from a copied list without the lock, since a receiver may change m_subs.
    // Deliver tests live again, so one removed by an earlier receiver is skipped.
    for (const auto &sub : told)
        if (sub->options.notifications & SIREL_NOTIFY_STATUS)
            Deliver(sub, [&] { sub->receiver->OnStatus(sub->cookie, loss.code, loss.result, 0); });
}

// Runs one connection until it is lost, breaks the protocol, falls silent or the link stops. Only
// this thread touches tx, so sending needs no lock; other threads append to m_out.
Link::Loss Link::Serve(int fd, wire::FrameSplitter &splitter)
{
    const Loss lost{SIREL_STATUS_LINK_LOST, SIREL_E_DISCONNECTED};
    const Loss broken{SIREL_STATUS_LINK_LOST, SIREL_E_PROTOCOL};
    std::string tx;
    size_t txOffset = 0;
    auto lastReceived = Clock::now();
    bool pingOut = false;
    Clock::time_point pingSent;

    // False means a bad frame, an undecodable one or a kind that Handle refuses. The connection is
    // then given up, and Run makes a new one.
    auto handleFrames = [&]() -> bool {
        std::string body;
        for (;;) {
            const auto r = splitter.Next(body);
            if (r == wire::FrameSplitter::Result::NeedMore)
                return true;
            if (r == wire::FrameSplitter::Result::Bad)
                return false;
            auto message = wire::Decode(body);
            if (!message || !Handle(*message))
                return false;
            if (m_stopping)
                return true;
        }
    };
    if (!handleFrames()) // what came with the welcome
        return broken;

    while (!m_stopping) {
        // The queue is fetched only when tx is fully sent, which keeps frames whole and in order.
        // Frames queued after the swap leave the wake readable, so the poll below returns at once.
        if (txOffset == tx.size()) {
            tx.clear();
            txOffset = 0;
            std::lock_guard lock(m_mutex);
            tx.swap(m_out);
        }

        const auto now = Clock::now();
        const auto pingAfter = std::chrono::milliseconds(m_options->pingMs.load());
        const auto silentAfter = std::chrono::milliseconds(m_options->disconnectMs.load());
        // With pingMs at 1000 and disconnectMs at 3000, a peer that says nothing is pinged after 1
        // s and given up after 4 s. Both options are read on each turn, so a change needs only a
        // Wake.
        if (!pingOut && now - lastReceived >= pingAfter) {
            if (auto frame = wire::Encode(wire::Ping{++m_pingSeq}))
                tx.append(*frame);
            pingOut = true;
            pingSent = now;
        }
        if (pingOut && now - pingSent >= silentAfter)
            return {SIREL_STATUS_PEER_SILENT, SIREL_E_TIMEOUT};
        const auto deadline = pingOut ? pingSent + silentAfter : lastReceived + pingAfter;

        // POLLOUT is asked for only while something is unsent; an idle socket is nearly always
        // writable and would make the loop spin.
        pollfd p[2] = {{fd, static_cast<short>(POLLIN | (txOffset < tx.size() ? POLLOUT : 0)), 0},
                       {m_wake.Get(), POLLIN, 0}};
        const int n = ::poll(p, 2, RemainingMs(deadline));
        if (n < 0 && errno != EINTR)
            return lost;
        // After a timeout the next turn decides whether a ping is due or the peer has been silent
        // too long.
        if (n <= 0)
            continue;
        if (p[1].revents)
            DrainWake();
        if ((p[0].revents & POLLOUT) && txOffset < tx.size()) {
            const ssize_t w = ::send(fd, tx.data() + txOffset, tx.size() - txOffset, MSG_NOSIGNAL);
            if (w > 0)
                txOffset += static_cast<size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return lost;
        }
        // Hang-ups and errors are read too, so that recv returns the end or the error and the loop
        // can leave.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[16384];
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r == 0)
                return lost;
            if (r < 0) {
                if (errno != EAGAIN && errno != EINTR)
                    return lost;
                continue;
            }
            // Any bytes prove the peer alive, not just the answer to the ping.
            lastReceived = Clock::now();
            pingOut = false;
            splitter.Feed(std::span<const char>(buf, static_cast<size_t>(r)));
            if (!handleFrames())
                return broken;
        }
    }
    return lost;
}

// Runs on the link's thread, so notifications come one after another in frame order. Ids no longer
// known are accepted, because a frame may already have been on its way when Remove was called.
bool Link::Handle(const wire::Message &message)
{
    if (auto *m = std::get_if<wire::Confirm>(&message)) {
        auto sub = Find(m->subId);
        if (!sub)
            return true; // ended meanwhile
        bool restored = false;
        {
            std::lock_guard lock(m_mutex);
            // Reads and clears the mark in one step under the lock, so the repair is reported once
            // per reported loss, and before the confirmation.
            restored = std::exchange(sub->toldDown, false);
        }
        if (restored && (sub->options.notifications & SIREL_NOTIFY_STATUS))
            Deliver(sub, [&] {
                sub->receiver->OnStatus(sub->cookie, SIREL_STATUS_LINK_RESTORED, S_OK, 0);
            });
        if (sub->options.notifications & SIREL_NOTIFY_CONFIRM)
            Deliver(sub, [&] { sub->receiver->OnConfirm(sub->cookie, 0); });
        return true;
    }
    if (auto *m = std::get_if<wire::Data>(&message)) {
        auto sub = Find(m->subId);
        if (!sub || !(sub->options.notifications & SIREL_NOTIFY_DATA))
            return true;
        // Only parts that are both sent and subscribed are passed on. The others arrive as an
        // empty value or 0, and flags tells the receiver which ones count.
        const DWORD flags = m->flags & sub->options.dataParts;
        if (flags == 0)
            return true;
        static const OsdValue kEmpty;
        const OsdValue &value = (flags & SIREL_DATA_VALUE) ? m->value : kEmpty;
        const DWORD status = (flags & SIREL_DATA_STATUS) ? m->status : 0;
        const uint64_t time = (flags & SIREL_DATA_TIME) ? m->time : 0;
        // The time is split into halves, low one first: 0x100000002 is passed as 2 and 1.
        Deliver(sub, [&] {
            sub->receiver->OnData(sub->cookie, flags, value, status, static_cast<DWORD>(time),
                                  static_cast<DWORD>(time >> 32));
        });
        return true;
    }
    if (auto *m = std::get_if<wire::Status>(&message)) {
        auto sub = Find(m->subId);
        if (!sub)
            return true;
        {
            std::lock_guard lock(m_mutex);
            sub->toldDown = false; // the link itself works
        }
        if (sub->options.notifications & SIREL_NOTIFY_STATUS)
            Deliver(sub, [&] { sub->receiver->OnStatus(sub->cookie, m->code, m->result, 0); });
        return true;
    }
    if (auto *m = std::get_if<wire::WriteAck>(&message)) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(m->requestId);
            // The first outcome stands, so a repeated answer does not replace it.
            if (it != m_pending.end() && !it->second.done) {
                it->second.done = true;
                it->second.result = m->result;
            }
        }
        m_cv.notify_all();
        return true;
    }
    // Nothing to do: Serve already cleared pingOut when the bytes came in.
    if (std::holds_alternative<wire::Pong>(message))
        return true;
    return false; // a kind only a library sends
}

} // namespace sirel
