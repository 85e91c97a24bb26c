/*
 * Simulates Ethernet modules that are found, configured and upgraded over the network, using real
 * sockets and one background thread. UDP datagrams are logged and, if valid, offered to each
 * module, whose answer passes through the faults injected for it. An upgrade starts with a UDP
 * command that records the sender; then a TCP connection to the module's address delivers a header
 * and the image, while the block acknowledgements go back over UDP to that sender. Test code
 * injects faults and reads copies of the state from its own thread, so a mutex guards the modules
 * and the log.
 */
#include "config_sim.h"

#include <ethconfig/config_packet.h>
#include <platform/unique_fd.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vxecfgsim {

using vxecfg::ConfigPacket;

namespace {

// Image bytes per acknowledged block; the last block of an image may be shorter.
constexpr size_t kBlockSize = 65536;

// Reads errno at the call, so nothing that may change it can come between the failing call and
// this one.
[[noreturn]] void ThrowErrno(const char *what) { throw std::system_error(errno, std::generic_category(), what); }

// Returns a non-blocking socket bound to the configuration port on all local addresses, so a
// single socket serves every simulated module. ReadDatagrams relies on the non-blocking mode to
// end its loop.
vx::UniqueFd BoundSocket(int type)
{
    vx::UniqueFd fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        ThrowErrno("socket");
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // IP_PKTINFO makes recvmsg report the address a datagram was sent to. Without it ReadDatagrams
    // would see destination 0 and Handle couldn't tell the modules apart.
    if (type == SOCK_DGRAM && (::setsockopt(fd.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
                               ::setsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0))
        ThrowErrno("setsockopt");
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(vxecfg::kConfigPort);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0)
        ThrowErrno("bind");
    if (type == SOCK_STREAM && ::listen(fd.Get(), 4) != 0)
        ThrowErrno("listen");
    return fd;
}

// Also builds the other block answers: BlockDone passes its own command in place of the default.
ConfigPacket AckPacket(const uint8_t (&mac)[6], uint8_t command = vxecfg::kAck)
{
    ConfigPacket packet;
    vxecfg::InitPacket(packet);
    packet.command = command;
    std::memcpy(packet.mac, mac, sizeof packet.mac);
    return packet;
}

ConfigPacket StatePacket(const CEthernetCfg &state)
{
    ConfigPacket packet =
        vxecfg::RequestPacket(vxecfg::kQueryReply, state, vxecfg::PacketContent::kAddressesAndComment);
    packet.flags = uint8_t((state.locked ? vxecfg::kFlagLocked : 0) | (state.configured ? vxecfg::kFlagConfigured : 0));
    // Low byte first: version 0x0102 is sent as 02 01, and the serial number below follows the
    // same order.
    packet.firmwareVersion[0] = uint8_t(state.firmwareVersion);
    packet.firmwareVersion[1] = uint8_t(state.firmwareVersion >> 8);
    for (int i = 0; i < 4; ++i)
        packet.serial[i] = uint8_t(state.serial >> (8 * i));
    return packet;
}

// Copies only what a client may set. The MAC, serial number, firmware version and the locked and
// configured marks of the target stay as they are.
void CopySettings(const CEthernetCfg &from, CEthernetCfg &to)
{
    to.ipAddress = from.ipAddress;
    to.subnetMask = from.subnetMask;
    to.gateway = from.gateway;
    to.dnsServer = from.dnsServer;
    to.historyServer = from.historyServer;
    to.timeServer = from.timeServer;
    std::memcpy(to.comment, from.comment, sizeof to.comment);
}

} // namespace

// The thread running Run does all the socket work. m_lock protects m_modules and m_log, which the
// public calls also use; m_connections needs no lock because Stop touches it only after the join.
class CConfigSimulator::CImpl {
public:
    explicit CImpl(std::vector<SimModule> modules)
    {
        for (auto &m : modules)
            m_modules.push_back(ModuleState{m, 0, {}, {}, {}, {}});
    }
    ~CImpl() { Stop(); }

    // The sockets are bound before the thread starts, so datagrams sent right after Start returns
    // wait in the kernel's queue. If a step throws, no thread exists and Stop has nothing to do.
    void Start()
    {
        m_udp = BoundSocket(SOCK_DGRAM);
        m_listener = BoundSocket(SOCK_STREAM);
        m_wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_wake)
            ThrowErrno("eventfd");
        m_thread = std::thread([this] { Run(); });
    }

    void Stop()
    {
        // Makes Stop harmless before Start, and lets the destructor call it again after an
        // explicit Stop.
        if (!m_thread.joinable())
            return;
        const uint64_t one = 1;
        // Makes the eventfd readable, which wakes the ppoll in Run, where no timeout is set.
        [[maybe_unused]] const ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
        m_thread.join();
        m_connections.clear();
    }

    // Sets one bit per fault, so injecting the same fault twice before it is used has a single
    // effect. An index out of range throws std::out_of_range.
    void Inject(size_t module, SimFault fault, std::string text)
    {
        std::lock_guard lock(m_lock);
        auto &m = m_modules.at(module);
        m.faults |= Bit(fault);
        if (fault == SimFault::kFailReason)
            m.failText = std::move(text);
    }

    SimModule Module(size_t module) const
    {
        std::lock_guard lock(m_lock);
        return m_modules.at(module).module;
    }

    std::vector<SimDatagram> Received() const
    {
        std::lock_guard lock(m_lock);
        return m_log;
    }

    // Empty until an upgrade connection is accepted. During a transfer the copy holds the bytes
    // received so far, so compare data.size() with length before treating it as complete.
    std::optional<SimImage> Image(size_t module) const
    {
        std::lock_guard lock(m_lock);
        return m_modules.at(module).image;
    }

private:
    struct ModuleState {
        SimModule module;
        unsigned faults = 0;
        std::string failText;
        // Settings from kSetConfig, held back until a commit arrives at their new address.
        std::optional<CEthernetCfg> pending;
        std::optional<sockaddr_in> upgradePeer; // where command 15 came from
        std::optional<SimImage> image;
    };
    struct Connection {
        vx::UniqueFd fd;
        // Index into m_modules, which stays valid because that vector doesn't change after
        // construction.
        size_t module = 0;
        // Header bytes received, 0 to 6; image data starts only after the sixth.
        size_t headerCount = 0;
        size_t blockFill = 0;
        unsigned blocks = 0;
        bool stopReading = false;
        bool failFirst = false;
        bool ackFirst = false;
        // Set once a final answer has been chosen; data arriving later is read and dropped.
        bool finished = false;
    };

    static unsigned Bit(SimFault fault) { return 1u << unsigned(fault); }
    // Reads and clears the bit in one step, so each injected fault strikes once. The caller holds
    // m_lock.
    static bool Take(ModuleState &m, SimFault fault)
    {
        const bool set = m.faults & Bit(fault);
        m.faults &= ~Bit(fault);
        return set;
    }

    // A connection that no longer reads ends when its peer gives up.
    static bool Stopped(const Connection &c) { return c.stopReading && c.headerCount == 6; }

    void Run()
    {
        for (;;) {
            // Slots 0 to 2 are the wake event, UDP and the listener; connection i is at slot 3 +
            // i. The list is rebuilt each round, and the loop at the end runs backwards so that
            // erasing a connection doesn't shift those still to be checked.
            std::vector<pollfd> fds = {{m_wake.Get(), POLLIN, 0}, {m_udp.Get(), POLLIN, 0},
                                       {m_listener.Get(), POLLIN, 0}};
            for (const auto &c : m_connections)
                fds.push_back({c.fd.Get(), short(Stopped(c) ? 0 : POLLIN), 0});
            if (::ppoll(fds.data(), fds.size(), nullptr, nullptr) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents)
                return;
            if (fds[1].revents)
                ReadDatagrams();
            if (fds[2].revents)
                Accept();
            // Only those polled; Accept may have added one behind them.
            for (size_t i = fds.size() - 3; i-- > 0;)
                if (fds[3 + i].revents && (Stopped(m_connections[i]) || !ReadConnection(m_connections[i])))
                    m_connections.erase(m_connections.begin() + ptrdiff_t(i));
        }
    }

    void Send(std::span<const uint8_t> bytes, const sockaddr_in &to)
    {
        ::sendto(m_udp.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to);
    }

    // A reply of the module, as its pending faults shape it. m_lock is held.
    void Reply(ModuleState &m, ConfigPacket packet, const sockaddr_in &to)
    {
        // Returns before any Take, so a module that doesn't answer keeps its faults pending.
        if (!m.module.answers)
            return;
        // Sends an extra acknowledgement ahead of the real reply, with the last MAC byte inverted
        // (0x12 becomes 0xED), so it appears to come from another module.
        if (Take(m, SimFault::kStaleAck)) {
            ConfigPacket stale = AckPacket(m.module.state.mac);
            stale.mac[5] ^= 0xFF;
            Send(std::span(reinterpret_cast<const uint8_t *>(&stale), sizeof stale), to);
        }
        // Drops the real reply only: a stale acknowledgement has already gone out, and the faults
        // checked below stay pending for the next reply.
        if (Take(m, SimFault::kSilence))
            return;
        size_t length = sizeof packet;
        if (Take(m, SimFault::kShortDatagram))
            length = sizeof packet - 1;
        if (Take(m, SimFault::kBadMagic))
            packet.magic[0] = 'X';
        const auto bytes = std::span(reinterpret_cast<const uint8_t *>(&packet), length);
        Send(bytes, to);
        // The second copy is identical to the first, including a shortened length or changed
        // magic.
        if (Take(m, SimFault::kDuplicateAnswer))
            Send(bytes, to);
    }

    // Drains the socket until recvmsg fails, which is normally EAGAIN on an empty queue.
    void ReadDatagrams()
    {
        for (;;) {
            uint8_t buffer[2048];
            alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
            sockaddr_in from{};
            iovec iov{buffer, sizeof buffer};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(m_udp.Get(), &msg, 0);
            if (n < 0)
                return;
            uint32_t destination = 0;
            for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info;
                    // Copied out because CMSG_DATA isn't guaranteed to be aligned for in_pktinfo.
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    destination = info.ipi_addr.s_addr;
                }
            const auto datagram = std::span(buffer, size_t(n));
            // Held through Handle and Reply, which therefore must not lock m_lock themselves.
            std::lock_guard lock(m_lock);
            // Logged before the validity check, so Received also returns datagrams that no module
            // handles.
            m_log.push_back({std::chrono::steady_clock::now(), destination, {datagram.begin(), datagram.end()}});
            if (vxecfg::IsValidPacket(datagram)) {
                ConfigPacket packet;
                std::memcpy(&packet, datagram.data(), sizeof packet);
                Handle(packet, destination, from);
            }
        }
    }

    // Offers the packet to each module in turn, so a broadcast query can bring several answers. A
    // query needs only a matching destination; the commands that change something also need the
    // module's MAC.
    void Handle(const ConfigPacket &packet, uint32_t destination, const sockaddr_in &from)
    {
        const bool broadcast = destination == vxecfg::kBroadcast;
        for (auto &m : m_modules) {
            CEthernetCfg &state = m.module.state;
            const bool mine = vxecfg::IsSameMac(packet, state);
            const bool toMe = broadcast || destination == state.ipAddress;
            switch (packet.command) {
            case vxecfg::kQuery:
                if (toMe)
                    Reply(m, StatePacket(state), from);
                break;
            case vxecfg::kSetConfig:
                if (mine && toMe) {
                    CEthernetCfg settings{};
                    vxecfg::RecordFromPacket(packet, settings);
                    // Stored before the reply, so the settings are pending even if a fault
                    // suppresses the acknowledgement. A repeated request replaces them.
                    m.pending = settings;
                    Reply(m, AckPacket(state.mac), from);
                }
                break;
            // The order of the tests matters: kDropCommit is used up only by a commit carrying
            // this module's MAC. A commit sent to the old address, or by broadcast, is ignored and
            // leaves the settings pending.
            case vxecfg::kCommitConfig:
                // The new settings hold once the commit reaches the new address.
                if (mine && !Take(m, SimFault::kDropCommit) && m.pending && destination == m.pending->ipAddress) {
                    CopySettings(*m.pending, state);
                    state.configured = TRUE;
                    m.pending.reset();
                    Reply(m, AckPacket(state.mac), from);
                }
                break;
            case vxecfg::kFactoryReset:
                if (mine && toMe) {
                    CopySettings(CEthernetCfg{}, state);
                    state.configured = FALSE;
                    m.pending.reset();
                    Reply(m, AckPacket(state.mac), from);
                }
                break;
            // Gets no reply. It records where the block answers will go, and Accept turns away
            // connections to a module that hasn't had this command.
            case vxecfg::kPrepareUpgrade:
                if (mine && destination == state.ipAddress)
                    m.upgradePeer = from;
                break;
            default:
                break;
            }
        }
    }

    void Accept()
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        vx::UniqueFd fd(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        // The listener covers all local addresses, so the local end of the connection tells which
        // module the client meant.
        if (!fd || ::getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&local), &length) != 0)
            return;
        std::lock_guard lock(m_lock);
        for (size_t i = 0; i < m_modules.size(); ++i) {
            ModuleState &m = m_modules[i];
            // If no module matches, fd still owns the socket and closes it on return.
            if (m.module.state.ipAddress != local.sin_addr.s_addr || !m.upgradePeer)
                continue;
            Connection c;
            c.fd = std::move(fd);
            c.module = i;
            // These faults are taken here and kept in the connection, so they must be injected
            // before the client connects.
            c.stopReading = Take(m, SimFault::kStopReading);
            c.failFirst = Take(m, SimFault::kFailReason);
            c.ackFirst = Take(m, SimFault::kAckAfterFirstBlock);
            // Starts an empty image, discarding one from an earlier upgrade. ReadConnection relies
            // on it being set.
            m.image = SimImage{};
            m_connections.push_back(std::move(c));
            return;
        }
    }

    // False when the connection is over.
    bool ReadConnection(Connection &c)
    {
        // The header alone first, so a connection told to stop reading
        // after it leaves everything else unread.
        std::vector<uint8_t> buffer(c.headerCount < 6 ? 6 - c.headerCount : kBlockSize);
        const ssize_t n = ::recv(c.fd.Get(), buffer.data(), buffer.size(), 0);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        if (n == 0)
            return false;
        std::span<const uint8_t> chunk(buffer.data(), size_t(n));
        std::lock_guard lock(m_lock);
        ModuleState &m = m_modules[c.module];
        SimImage &image = *m.image;
        if (c.headerCount < 6) {
            // TCP may split the header: after 4 bytes have arrived, the next read asks for the
            // remaining 2.
            const size_t take = std::min(chunk.size(), 6 - c.headerCount);
            std::memcpy(image.header.data() + c.headerCount, chunk.data(), take);
            c.headerCount += take;
            chunk = chunk.subspan(take);
            if (c.headerCount < 6)
                return true;
            const auto &h = image.header;
            // Both fields are low byte first: 02 01 gives version 0x0102, and 00 00 01 00 gives
            // length 65536.
            image.version = uint16_t(h[0] | h[1] << 8);
            image.length = uint32_t(h[2]) | uint32_t(h[3]) << 8 | uint32_t(h[4]) << 16 | uint32_t(h[5]) << 24;
            // An empty image has no data to trigger BlockDone in the loop below, so it is answered
            // as soon as the header is complete.
            if (image.length == 0)
                BlockDone(c, m);
        }
        // Each pass stops at the end of the chunk, the block or the image, whichever comes first.
        // A length of 70000 gives one block of 65536 bytes and one of 4464. The finished test is
        // needed as well: with the image full, take would be 0 and the loop wouldn't end.
        while (!chunk.empty() && !c.finished) {
            const size_t take =
                std::min({chunk.size(), kBlockSize - c.blockFill, size_t(image.length) - image.data.size()});
            image.data.insert(image.data.end(), chunk.begin(), chunk.begin() + ptrdiff_t(take));
            chunk = chunk.subspan(take);
            c.blockFill += take;
            if (c.blockFill == kBlockSize || image.data.size() == image.length) {
                c.blockFill = 0;
                BlockDone(c, m);
            }
        }
        return true;
    }

    // Answers one block. An injected failure on the first block goes before an acknowledgement,
    // and kBlockReceived is sent only while more data is expected. An image of 70000 bytes gets
    // kBlockReceived, then kAck; one of exactly 65536 bytes gets a single kAck.
    void BlockDone(Connection &c, ModuleState &m)
    {
        const bool first = c.blocks++ == 0;
        const bool complete = m.image->data.size() == m.image->length;
        uint8_t command = vxecfg::kBlockReceived;
        if (first && c.failFirst)
            command = vxecfg::kUpgradeFailed;
        else if (complete || (first && c.ackFirst))
            command = vxecfg::kAck;
        c.finished = command != vxecfg::kBlockReceived;
        ConfigPacket reply = AckPacket(m.module.state.mac, command);
        // Text longer than the comment field is cut to its size.
        if (command == vxecfg::kUpgradeFailed)
            std::memcpy(reply.comment, m.failText.data(), std::min(m.failText.size(), sizeof reply.comment));
        // upgradePeer is set here because Accept requires it. The answer goes through Reply, so
        // the datagram faults can strike block answers too.
        Reply(m, reply, *m.upgradePeer);
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex m_lock;
    std::vector<ModuleState> m_modules;
    std::vector<SimDatagram> m_log;
    vx::UniqueFd m_udp;
    vx::UniqueFd m_listener;
    vx::UniqueFd m_wake;
    std::vector<Connection> m_connections; // the simulator's thread only
    std::thread m_thread;
};

CConfigSimulator::CConfigSimulator(std::vector<SimModule> modules)
    : m_impl(std::make_unique<CImpl>(std::move(modules)))
{
}

// Defined here, where CImpl is complete, as unique_ptr needs for the deletion. Destroying CImpl
// stops the thread before its members go.
CConfigSimulator::~CConfigSimulator() = default;

void CConfigSimulator::Start() { m_impl->Start(); }
void CConfigSimulator::Stop() { m_impl->Stop(); }
void CConfigSimulator::Inject(size_t module, SimFault fault, std::string text)
{
    m_impl->Inject(module, fault, std::move(text));
}
// Returns a snapshot; later configuration commands don't show in it, so call again after each
// exchange.
SimModule CConfigSimulator::Module(size_t module) const { return m_impl->Module(module); }
std::vector<SimDatagram> CConfigSimulator::Received() const { return m_impl->Received(); }
std::optional<SimImage> CConfigSimulator::Image(size_t module) const { return m_impl->Image(module); }

} // namespace vxecfgsim
