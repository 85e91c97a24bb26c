// The simulated Ethernet network module: its TCP service and the handling of
// the session protocol.
#include "ethernet_sim.h"

#include <sirel/osrealt.h>
#include <sirel/ossock.h>
#include <sirel/sirelwire.h>

#include <platform/registry.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace vxethsim {
namespace wire = sirel::wire;

namespace {

constexpr size_t kMaxConnections = 64;
constexpr size_t kMaxSubscriptionsPerConnection = 4096;
// 8 MiB of unsent bytes for one connection; Queue gives the connection up beyond that.
constexpr size_t kMaxQueuedOutput = 8u << 20;
constexpr size_t kMaxWriteLog = 10000;

} // namespace

// One client's state, used under m_mutex. Code that finds a reason to end a connection just sets
// closing; Run erases it after its loop, so no loop over m_connections loses its element midway.
struct EthernetModuleSim::Connection {
    vx::UniqueFd fd;
    wire::FrameSplitter splitter;
    std::string out;
    // Bytes before this offset in out are already sent; Flush resets both once everything is out.
    size_t outOffset = 0;
    std::map<uint32_t, std::string> subs; // subscription id -> canonical item name
    bool greeted = false;
    bool closing = false;
};

EthernetModuleSim::EthernetModuleSim(ModuleDesc networkModule) : m_network(std::move(networkModule))
{
    Rebuild();
}

// The thread uses this object and must be joined before the members go.
EthernetModuleSim::~EthernetModuleSim() { Stop(); }

// Needs m_mutex held, except in the constructor, where no thread runs yet.
void EthernetModuleSim::Rebuild() { m_items.Build(m_network, m_modules, m_version, FileTimeNow()); }

bool EthernetModuleSim::PlaceModule(unsigned position, ModuleDesc module)
{
    if (position < 1 || position > 15)
        return false;
    std::lock_guard lock(m_mutex);
    m_modules[position] = std::move(module);
    Rebuild();
    return true;
}

void EthernetModuleSim::SetFirmwareVersion(std::string version)
{
    std::lock_guard lock(m_mutex);
    // Kept beside the item so that a later Rebuild still has this version.
    m_version = std::move(version);
    if (DataItem *item = m_items.Find("VX\\Control\\Version")) {
        item->value = OsdValue::Ansi(m_version);
        item->time = FileTimeNow();
        Publish("VX\\Control\\Version", *item);
    }
}

std::string EthernetModuleSim::PointName(unsigned position, unsigned point) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_modules.find(position);
    return it == m_modules.end() ? std::string() : ItemTable::PointName(position, it->second, point);
}

bool EthernetModuleSim::Start(const std::string &address, uint16_t port)
{
    // Because of this, a Start that fails leaves the simulator stopped, even if it was running
    // before.
    Stop();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127)
        return false; // loopback only
    vx::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    vx::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!listener || !wake)
        return false;
    const int one = 1;
    ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0 ||
        ::listen(listener.Get(), 16) != 0)
        return false;
    // With port 0 the system has chosen one during bind, and getsockname is how Port() learns it.
    socklen_t len = sizeof sa;
    if (::getsockname(listener.Get(), reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_address = address;
        m_port = ntohs(sa.sin_port);
        m_listen = std::move(listener);
        m_wake = std::move(wake);
        m_stop = false;
    }
    // Started last, since Run uses the descriptors and m_stop set above.
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Can be called repeatedly or without a Start. The join happens without m_mutex because Run needs
// that lock to see m_stop; holding it here would deadlock. The descriptors are closed only after
// the join, as Run polls them outside the lock. Address and port keep their last values.
void EthernetModuleSim::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_connections.clear();
    m_listen.Reset();
    m_wake.Reset();
}

uint16_t EthernetModuleSim::Port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

std::string EthernetModuleSim::Address() const
{
    std::lock_guard lock(m_mutex);
    return m_address;
}

// Makes poll in Run return at once instead of after up to a second. It locks m_mutex, which is not
// recursive, so callers must have released it; Publish, which runs under the lock, writes to
// m_wake itself.
void EthernetModuleSim::Wake()
{
    const uint64_t one = 1;
    std::lock_guard lock(m_mutex);
    if (m_wake)
        (void)!::write(m_wake.Get(), &one, sizeof one);
}

// Needs m_mutex held. A name is returned only if its item exists, so callers use the result of
// Find without a null check.
std::optional<std::string> EthernetModuleSim::Resolve(std::string_view item) const
{
    auto name = m_items.Canonical(item);
    if (!name || !m_items.Find(*name))
        return std::nullopt;
    return name;
}

// Sets the item from the test's side: read-only items and write faults do not stop it, and it does
// not appear in Writes().
bool EthernetModuleSim::SetValue(std::string_view item, const OsdValue &value)
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name || value.IsEmpty())
        return false;
    DataItem *d = m_items.Find(*name);
    d->value = value;
    d->time = FileTimeNow();
    Publish(*name, *d);
    return true;
}

bool EthernetModuleSim::SetStatusBits(std::string_view item, DWORD bits)
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name)
        return false;
    DataItem *d = m_items.Find(*name);
    // Replaces the whole status; bits set earlier are not kept unless passed again.
    d->status = bits;
    d->time = FileTimeNow();
    Publish(*name, *d);
    return true;
}

std::optional<OsdValue> EthernetModuleSim::Value(std::string_view item) const
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name)
        return std::nullopt;
    return m_items.Find(*name)->value;
}

std::optional<uint64_t> EthernetModuleSim::Time(std::string_view item) const
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name)
        return std::nullopt;
    return m_items.Find(*name)->time;
}

void EthernetModuleSim::SetDataPoint(std::string_view name, const OsdValue &value)
{
    std::lock_guard lock(m_mutex);
    const std::string key = "GL\\" + std::string(name);
    DataItem &d = m_items.DataPoint(key);
    // An empty value becomes 0.0, where SetValue would refuse it.
    d.value = value.IsEmpty() ? OsdValue(0.0) : value;
    d.time = FileTimeNow();
    Publish(key, d);
}

// The thread does the closing on its next pass, so ConnectionCount() may still be above 0 right
// after this returns.
void EthernetModuleSim::DropLink()
{
    {
        std::lock_guard lock(m_mutex);
        m_linkDown = true;
    }
    Wake();
}

void EthernetModuleSim::RestoreLink()
{
    std::lock_guard lock(m_mutex);
    m_linkDown = false;
}

// While silent, Publish still queues data for the connections. The wake lets Run rebuild its poll
// set, and after silence ends the next pass reads the waiting input and sends what was queued.
void EthernetModuleSim::SetSilent(bool silent)
{
    {
        std::lock_guard lock(m_mutex);
        m_silent = silent;
    }
    Wake();
}

bool EthernetModuleSim::SetWriteFault(std::string_view item, WriteFault fault)
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name)
        return false;
    m_items.Find(*name)->writeFault = fault;
    return true;
}

// A hidden item answers subscriptions and writes as unknown and sends no updates, but existing
// subscriptions stay and resume when it is shown again. Value() and SetValue() still reach it.
bool EthernetModuleSim::HideItem(std::string_view item, bool hidden)
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name)
        return false;
    m_items.Find(*name)->hidden = hidden;
    return true;
}

// A new subscription is then confirmed without the current value; later changes are still sent.
bool EthernetModuleSim::SetNoFirstData(std::string_view item, bool on)
{
    std::lock_guard lock(m_mutex);
    auto name = Resolve(item);
    if (!name)
        return false;
    m_items.Find(*name)->noFirstData = on;
    return true;
}

bool EthernetModuleSim::SetFirmwareWithoutDeadband(unsigned position, bool on)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_modules.find(position);
    if (it == m_modules.end())
        return false;
    DataItem *item = m_items.Find("VX\\" + ItemTable::DeviceText(position, it->second) + "\\DeadbandConfiguration");
    if (!item)
        return false;
    // A text no ANSI reader can take, as such firmware answers for an item
    // it does not know the form of.
    item->value = on ? OsdValue::Wide(u"\u4E0D") : OsdValue::Ansi(std::string(item->hexLength, '0'));
    item->writeFault = on ? WriteFault::NoEcho : WriteFault::None;
    return true;
}

std::vector<WriteRecord> EthernetModuleSim::Writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void EthernetModuleSim::ClearWrites()
{
    std::lock_guard lock(m_mutex);
    m_writes.clear();
}

size_t EthernetModuleSim::ConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

// Uses Canonical rather than Resolve, so subscriptions to items that a Rebuild removed still
// count. One item subscribed under two ids counts twice.
size_t EthernetModuleSim::SubscriptionCount(std::string_view item) const
{
    std::lock_guard lock(m_mutex);
    std::optional<std::string> name;
    if (!item.empty()) {
        name = m_items.Canonical(item);
        if (!name)
            return 0;
    }
    size_t n = 0;
    for (const auto &c : m_connections)
        for (const auto &[id, sub] : c->subs)
            if (!name || sub == *name)
                ++n;
    return n;
}

// Polls every 5 ms and holds the lock only inside SubscriptionCount, so the thread can go on
// serving. The count is checked before the deadline, so even a timeout of 0 gets one check.
bool EthernetModuleSim::WaitForSubscriptions(size_t count, std::chrono::milliseconds timeout,
                                             std::string_view item) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (SubscriptionCount(item) >= count)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Only appends; sending is left to Flush. A frame that could not be encoded is dropped silently.
void EthernetModuleSim::Queue(Connection &c, const std::optional<std::string> &frame)
{
    if (!frame || c.closing)
        return;
    // Sent bytes do not count: with 5 MiB in out and outOffset at 4 MiB, 1 MiB is pending.
    if (c.out.size() - c.outOffset + frame->size() > kMaxQueuedOutput) {
        c.closing = true; // a peer that does not read
        return;
    }
    c.out.append(*frame);
}

void EthernetModuleSim::SendData(Connection &c, uint32_t subId, const DataItem &item)
{
    Queue(c, wire::Encode(wire::Data{subId, SIREL_DATA_VALUE | SIREL_DATA_STATUS | SIREL_DATA_TIME,
                                     item.value, item.status, item.time}));
}

// Needs m_mutex held and the canonical name, since subscriptions are compared by exact text. A
// connection with several ids for the item gets one message for each.
void EthernetModuleSim::Publish(const std::string &name, const DataItem &item)
{
    if (item.hidden)
        return;
    bool queued = false;
    for (auto &c : m_connections) {
        for (const auto &[id, sub] : c->subs) {
            if (sub == name) {
                SendData(*c, id, item);
                queued = true;
            }
        }
    }
    // Run may be asleep in poll without watching for POLLOUT on these sockets, so it has to be
    // woken to send.
    if (queued && m_wake) {
        const uint64_t one = 1;
        (void)!::write(m_wake.Get(), &one, sizeof one);
    }
}

// Each pass builds the poll set under the lock, waits without it so that tests can call in, then
// handles everything under the lock again. Connections are added and removed on this thread while
// it runs, so the polled sockets stay open during the wait.
void EthernetModuleSim::Run()
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // The listener must stay at index 0 and the wake descriptor at 1, as the code below
            // relies on it.
            fds.push_back({m_listen.Get(), POLLIN, 0});
            fds.push_back({m_wake.Get(), POLLIN, 0});
            // Silent connections are left out, because their unread input would make poll return
            // immediately again and again.
            if (!m_silent)
                for (const auto &c : m_connections)
                    fds.push_back({c->fd.Get(),
                                   static_cast<short>(POLLIN | (c->outOffset < c->out.size() ? POLLOUT : 0)), 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            return;

        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        if (fds[1].revents) {
            uint64_t n = 0;
            // A read resets the eventfd counter to 0 and the next one fails with EAGAIN, ending
            // the loop. Left undrained, it would keep poll from waiting.
            while (::read(m_wake.Get(), &n, sizeof n) > 0) {
            }
        }
        // Comes before the link check so that clients arriving while the link is down are taken
        // off the queue and closed.
        if (fds[0].revents)
            Accept();
        if (m_linkDown) {
            m_connections.clear();
            continue;
        }
        if (m_silent)
            continue;
        // All connections are tried, whatever poll reported: the sockets do not block, so an idle
        // one costs one recv. Serving first lets replies leave in the same pass.
        for (auto &c : m_connections)
            if (!c->closing && Serve(*c))
                Flush(*c);
        std::erase_if(m_connections, [](const auto &c) { return c->closing; });
    }
}

void EthernetModuleSim::Accept()
{
    // Takes all waiting clients; the listener does not block, so accept4 fails once none is left.
    for (;;) {
        vx::UniqueFd fd(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd)
            return;
        if (m_linkDown || m_connections.size() >= kMaxConnections)
            continue; // closed at once
        // Sends small frames at once instead of holding them back to be merged.
        const int one = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = std::move(fd);
        m_connections.push_back(std::move(c));
    }
}

// Reads until the socket is empty and processes each complete frame. The splitter keeps a partial
// frame until more bytes arrive, so a message may span several calls. False means the connection
// is closing and must not be flushed.
bool EthernetModuleSim::Serve(Connection &c)
{
    for (;;) {
        char buf[16384];
        const ssize_t n = ::recv(c.fd.Get(), buf, sizeof buf, 0);
        if (n == 0) {
            c.closing = true;
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            c.closing = true;
            return false;
        }
        c.splitter.Feed(std::span<const char>(buf, static_cast<size_t>(n)));
        std::string body;
        for (;;) {
            const auto r = c.splitter.Next(body);
            if (r == wire::FrameSplitter::Result::NeedMore)
                break;
            if (r == wire::FrameSplitter::Result::Bad) {
                c.closing = true;
                return false;
            }
            Process(c, body);
            // Frames already received behind the one that ended the connection are not processed.
            if (c.closing)
                return false;
        }
    }
    return true;
}

// A full socket buffer is no failure: if 600 of 1000 bytes went out, outOffset is 600, Run asks
// for POLLOUT and the next call resumes there.
bool EthernetModuleSim::Flush(Connection &c)
{
    while (c.outOffset < c.out.size()) {
        // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and could
        // end the test process.
        const ssize_t n = ::send(c.fd.Get(), c.out.data() + c.outOffset, c.out.size() - c.outOffset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            c.closing = true;
            return false;
        }
        c.outOffset += static_cast<size_t>(n);
    }
    c.out.clear();
    c.outOffset = 0;
    return true;
}

// Handles one message. The first must be a matching Hello, and it may come only once; anything
// else before it, or an undecodable body, closes the connection.
void EthernetModuleSim::Process(Connection &c, const std::string &body)
{
    auto message = wire::Decode(body);
    if (!message) {
        c.closing = true;
        return;
    }
    if (auto *m = std::get_if<wire::Hello>(&*message)) {
        if (c.greeted || m->magic != wire::kMagic || m->version != wire::kVersion) {
            c.closing = true;
            return;
        }
        c.greeted = true;
        Queue(c, wire::Encode(wire::Welcome{}));
        return;
    }
    if (!c.greeted) {
        c.closing = true;
        return;
    }
    if (auto *m = std::get_if<wire::Subscribe>(&*message)) {
        auto name = m_items.Canonical(m->name);
        DataItem *item = name ? m_items.Find(*name) : nullptr;
        if (!item || item->hidden || c.subs.size() >= kMaxSubscriptionsPerConnection) {
            Queue(c, wire::Encode(wire::Status{m->subId, SIREL_STATUS_ITEM_UNKNOWN, SIREL_E_UNKNOWNITEM}));
            return;
        }
        // An id already in use is moved to the new item. Confirm is queued before the first data,
        // so the client knows the id when the value arrives.
        c.subs[m->subId] = *name;
        Queue(c, wire::Encode(wire::Confirm{m->subId}));
        if (!item->noFirstData)
            SendData(c, m->subId, *item);
        return;
    }
    if (auto *m = std::get_if<wire::Unsubscribe>(&*message)) {
        c.subs.erase(m->subId);
        return;
    }
    if (auto *m = std::get_if<wire::Write>(&*message)) {
        HRESULT result = S_OK;
        const uint64_t now = FileTimeNow();
        // Entries name items by subscription id, so only items subscribed on this connection can
        // be written. There is no rollback: with a good, a read-only and a bad entry, the first is
        // stored and the ack carries SIREL_E_READONLY, the first failure.
        for (const auto &e : m->entries) {
            HRESULT hr = S_OK;
            auto sub = c.subs.find(e.subId);
            // Also null when the subscription outlived its item after a Rebuild.
            DataItem *item = sub == c.subs.end() ? nullptr : m_items.Find(sub->second);
            const WriteFault fault = item ? item->writeFault : WriteFault::None;
            OsdValue stored;
            if (!item || item->hidden)
                hr = SIREL_E_UNKNOWNITEM;
            else if (fault == WriteFault::Refuse)
                hr = SIREL_E_WRITEREFUSED;
            else if (!item->writable)
                hr = SIREL_E_READONLY;
            else if (fault == WriteFault::NoEcho)
                hr = S_OK;
            else if (!item->Coerce(e.value, stored))
                hr = SIREL_E_BADVALUE;
            else {
                item->value = stored;
                item->time = now;
                if (m_writes.size() >= kMaxWriteLog)
                    m_writes.erase(m_writes.begin());
                m_writes.push_back({sub->second, stored});
                // The writer is subscribed too, so it gets the stored value back, queued ahead of
                // the WriteAck.
                Publish(sub->second, *item);
            }
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        Queue(c, wire::Encode(wire::WriteAck{m->requestId, result}));
        return;
    }
    if (auto *m = std::get_if<wire::Ping>(&*message)) {
        Queue(c, wire::Encode(wire::Pong{m->seq}));
        return;
    }
    c.closing = true; // a kind only a module sends
}

bool RegisterSirelPort(const std::string &host, uint16_t port)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SIREL_HOSTS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // REG_DWORD data is four bytes, so the 16-bit port is widened first.
    const DWORD value = port;
    const LONG rc =
        RegSetValueExA(key, host.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace vxethsim
