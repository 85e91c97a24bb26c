/*
 * Finds, configures, resets and upgrades modules by exchanging fixed-size ConfigPacket datagrams,
 * with a COperation letting one user-level call run at a time. Open must succeed first, since
 * sending and receiving fail without the socket. A request leaves through SendPacket, which first
 * empties the receive queue, and answers are then read through Receive, by way of ReceivePacket,
 * WaitForAck or the upgrade loop. An upgrade uses two transports: the image travels over TCP while
 * the module's replies come back as datagrams. Pauses and reply waits pass through m_clock.Scaled.
 */
#include <ethconfig/config_engine.h>

#include <ethconfig/econfig_strings.h>
#include <ethconfig/fd_wait.h>

#include "firmware_file.h"
#include "net/tcp_stream.h"
#include "net/udp_socket.h"

#include <poll.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vxecfg {

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

constexpr milliseconds kWriteWait{1000};
// DiscoverModules casts this to whole seconds and the cast drops fractions, so 1500 here would
// wait only 1 s. QueryModule does the same with kReplyWait.
constexpr milliseconds kDiscoveryWait{1000};
constexpr milliseconds kReplyWait{4000};
constexpr milliseconds kBlockWait{10000};
constexpr milliseconds kSettle{1000};
constexpr milliseconds kFinish{200};
constexpr size_t kBlockSize = 65536;
// A peer that keeps sending cannot keep a flush going for ever.
constexpr int kFlushLimit = 4096;

std::span<const uint8_t> Bytes(const ConfigPacket &packet)
{
    // The object's memory is sent as it stands, so the layout of ConfigPacket is the wire format.
    // The span is valid only as long as the packet.
    return std::span(reinterpret_cast<const uint8_t *>(&packet), sizeof packet);
}

// The progress window of one operation, closed on every way out.
class CProgress {
public:
    // If one of the calls below throws, the destructor does not run, and only the unique_ptr frees
    // the window.
    CProgress(IConfigUi &ui, UINT textId, int lower, int upper) : m_window(ui.CreateProgressWindow())
    {
        m_window->Start(textId);
        m_window->SetRange(lower, upper);
        m_window->SetStep(1);
    }
    ~CProgress()
    {
        // An exception leaving a destructor would end the program.
        try {
            Close();
        } catch (...) { // the interface reports its own failures; the operation's result stands
        }
    }
    CProgress(const CProgress &) = delete;
    CProgress &operator=(const CProgress &) = delete;

    void StepIt()
    {
        if (m_window)
            m_window->StepIt();
    }
    void Close()
    {
        // Moving the pointer out first makes a second call, such as the destructor's after an
        // explicit Close, do nothing, even if the window's own Close throws.
        if (auto window = std::move(m_window))
            window->Close();
    }

private:
    std::unique_ptr<IProgressWindow> m_window;
};

} // namespace

// One user-level operation at a time: the progress window and the pauses
// handle events, through which a second operation could be started.
class CConfigEngine::COperation {
public:
    // A nested operation finds m_busy set and tests false, and its destructor then leaves the flag
    // to the outer one. Each caller has to test the object before it does anything else.
    explicit COperation(CConfigEngine &engine) : m_engine(engine), m_entered(!engine.m_busy)
    {
        if (m_entered) {
            m_engine.m_busy = true;
            m_engine.m_networkErrorShown = false;
        }
    }
    ~COperation()
    {
        if (m_entered)
            m_engine.m_busy = false;
    }
    COperation(const COperation &) = delete;
    COperation &operator=(const COperation &) = delete;
    explicit operator bool() const { return m_entered; }

private:
    CConfigEngine &m_engine;
    bool m_entered;
};

CConfigEngine::CConfigEngine(IConfigUi &ui, CConfigClock clock) : m_ui(ui), m_clock(clock) {}

CConfigEngine::~CConfigEngine() = default;

bool CConfigEngine::Open()
{
    // Opened in a local, so a failed reopen leaves the socket in use untouched.
    auto socket = std::make_unique<CUdpSocket>();
    if (!socket->Open()) {
        ShowNetworkError();
        return false;
    }
    m_socket = std::move(socket);
    return true;
}

void CConfigEngine::Close() { m_socket.reset(); }

bool CConfigEngine::IsOpen() const { return m_socket != nullptr; }

void CConfigEngine::Pause(milliseconds time) { m_ui.Pause(m_clock.Scaled(time)); }

void CConfigEngine::ShowLibraryMessage(UINT id)
{
    m_ui.MessageBox(EConfigText(id), EConfigText(kIdsLibraryTitle), MessageIcon::kNone, nullptr);
}

int CConfigEngine::UpgradeFailed(HWND owner, std::string_view text)
{
    m_ui.MessageBox(text, EConfigText(kIdsUpgradeCaption), MessageIcon::kWarning, owner);
    return kResultFailed;
}

void CConfigEngine::ShowNetworkError()
{
    // Once per operation: a peer sending short datagrams into a wait must not
    // stack message boxes.
    if (m_busy && m_networkErrorShown)
        return;
    // Outside an operation this stores false, so errors raised there show each time.
    m_networkErrorShown = m_busy;
    ShowLibraryMessage(kIdsNetworkError);
}

int CConfigEngine::SendPacket(const ConfigPacket &packet, uint32_t destination)
{
    CWaitCursorScope cursor(m_ui);
    // Drops what an earlier exchange left in the queue, so that a late answer is not taken for the
    // reply to this request.
    FlushReceived();
    if (!m_socket || WaitForFd(m_socket->Fd(), POLLOUT, m_clock.Deadline(kWriteWait)) != WaitResult::kReady ||
        m_socket->SendTo(Bytes(packet), destination, kConfigPort) != ssize_t(sizeof packet)) {
        ShowNetworkError();
        return kResultFailed;
    }
    return kResultOk;
}

CConfigEngine::Received CConfigEngine::Receive(ConfigPacket &buffer, milliseconds wait)
{
    if (!m_socket)
        return Received::kFailed;
    // Fixed once, before the loop, so a retry after an empty read uses up the same wait instead of
    // starting a new one.
    const auto deadline = CConfigClock::Clock::now() + m_clock.Scaled(wait);
    for (;;) {
        switch (WaitForFd(m_socket->Fd(), POLLIN, deadline)) {
        case WaitResult::kTimedOut:
            return Received::kSilence;
        case WaitResult::kFailed:
            return Received::kFailed;
        case WaitResult::kReady:
            break;
        }
        const ssize_t n = m_socket->Receive(std::span(reinterpret_cast<uint8_t *>(&buffer), sizeof buffer));
        // The receive cuts a longer datagram to the buffer, so an oversized one also counts as a
        // packet. Only the size is judged here; callers check the content with IsValidPacket.
        if (n >= ssize_t(sizeof buffer))
            return Received::kPacket;
        // Zero belongs here too: on a datagram socket it means an empty datagram, not the end of a
        // stream.
        if (n >= 0)
            return Received::kShort;
        // The descriptor polled readable but held nothing to read, so the loop waits again; other
        // errors end it.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Received::kFailed;
    }
}

int CConfigEngine::ReceivePacket(ConfigPacket &buffer, seconds wait)
{
    switch (Receive(buffer, wait)) {
    case Received::kPacket:
        return kResultOk;
    case Received::kSilence:
        return kResultNoAnswer;
    case Received::kShort:
    case Received::kFailed:
        break;
    }
    ShowNetworkError();
    return kResultFailed;
}

void CConfigEngine::FlushReceived()
{
    if (!m_socket)
        return;
    uint8_t discard[sizeof(ConfigPacket)];
    // The socket is non-blocking, so an empty queue returns -1 and ends the loop, as does any
    // other error. Each call removes a whole datagram, whatever its length.
    for (int i = 0; i < kFlushLimit && m_socket->Receive(discard) >= 0; ++i) {
    }
}

int CConfigEngine::DiscoverModules(std::list<CEthernetCfg> &modules)
{
    COperation operation(*this);
    if (!operation)
        return kResultFailed;
    CProgress progress(m_ui, kIdsBrowsing, 1, 2);
    ConfigPacket packet;
    InitPacket(packet);
    packet.command = kQuery;
    if (SendPacket(packet, kBroadcast) != kResultOk)
        return kResultFailed;
    bool found = false;
    // The number of modules is not known beforehand, so replies are collected until a wait brings
    // no valid query reply; silence for kDiscoveryWait is the normal end. Every reply starts a new
    // wait, and a reply that arrives later is not seen.
    for (;;) {
        ConfigPacket reply;
        if (ReceivePacket(reply, std::chrono::duration_cast<seconds>(kDiscoveryWait)) != kResultOk ||
            !IsValidPacket(reply) || reply.command != kQueryReply) {
            progress.StepIt();
            break;
        }
        CEthernetCfg record{};
        RecordFromPacket(reply, record);
        // The last module to answer comes first in the list. Records already in it are kept and
        // not compared, so a caller wanting a fresh list passes an empty one.
        modules.push_front(record);
        found = true;
    }
    Pause(kFinish);
    progress.Close();
    return found ? kResultOk : kResultNoAnswer;
}

int CConfigEngine::QueryModule(CEthernetCfg *record)
{
    COperation operation(*this);
    if (!operation || !record)
        return kResultFailed;
    CWaitCursorScope cursor(m_ui);
    ConfigPacket packet;
    InitPacket(packet);
    packet.command = kQuery;
    if (SendPacket(packet, kBroadcast) != kResultOk)
        return kResultFailed;
    // The query is a broadcast, so other modules answer as well. Their replies are skipped by MAC
    // address, and each one skipped starts the full wait again. The record supplies the MAC to
    // look for and is overwritten only by the matching reply.
    for (;;) {
        ConfigPacket reply;
        if (const int r = ReceivePacket(reply, std::chrono::duration_cast<seconds>(kReplyWait)); r != kResultOk)
            return r;
        if (IsValidPacket(reply) && reply.command == kQueryReply && IsSameMac(reply, *record)) {
            RecordFromPacket(reply, *record);
            return kResultOk;
        }
    }
}

int CConfigEngine::WaitForAck(const CEthernetCfg &record)
{
    // Reads until the module with the record's MAC acknowledges. Each stray, invalid or short
    // datagram restarts the full kReplyWait, so the total time has no fixed bound. Failures are
    // shown here, and callers only pass the result on.
    for (;;) {
        ConfigPacket reply;
        switch (Receive(reply, kReplyWait)) {
        case Received::kPacket:
            if (IsValidPacket(reply) && reply.command == kAck && IsSameMac(reply, record))
                return kResultOk;
            continue;
        case Received::kShort:
            ShowNetworkError();
            continue;
        case Received::kFailed: // a broken socket would fail every wait at once
            ShowNetworkError();
            return kResultFailed;
        case Received::kSilence:
            ShowLibraryMessage(kIdsNoResponse);
            return kResultNoAnswer;
        }
    }
}

int CConfigEngine::ConfigureModule(CEthernetCfg &record)
{
    COperation operation(*this);
    if (!operation)
        return kResultFailed;
    CProgress progress(m_ui, kIdsConfiguring, 0, 3);
    // Kept in a variable because the commit below sends the same addresses and comment under
    // another command. The first request is broadcast, while the commit goes to the address in the
    // record.
    ConfigPacket packet = RequestPacket(kSetConfig, record, PacketContent::kAddressesAndComment);
    if (SendPacket(packet, kBroadcast) != kResultOk)
        return kResultFailed;
    // An acknowledgement that arrives during the pause stays queued in the socket until WaitForAck
    // reads it.
    Pause(kSettle);
    progress.StepIt();
    if (const int r = WaitForAck(record); r != kResultOk)
        return r;
    // The module takes its new address only once this reaches it there.
    packet.command = kCommitConfig;
    progress.StepIt();
    if (SendPacket(packet, record.ipAddress) != kResultOk)
        return kResultFailed;
    if (const int r = WaitForAck(record); r != kResultOk)
        return r;
    progress.StepIt();
    Pause(kFinish);
    ShowLibraryMessage(kIdsConfigConfirmed);
    return kResultOk;
}

int CConfigEngine::ResetModule(CEthernetCfg &record)
{
    COperation operation(*this);
    if (!operation)
        return kResultFailed;
    CProgress progress(m_ui, kIdsResetting, 0, 2);
    // Sent by broadcast, so the MAC in the packet is what names the module.
    if (SendPacket(RequestPacket(kFactoryReset, record, PacketContent::kAddresses), kBroadcast) != kResultOk)
        return kResultFailed;
    progress.StepIt();
    Pause(kSettle);
    if (const int r = WaitForAck(record); r != kResultOk)
        return r;
    progress.StepIt();
    Pause(kFinish);
    return kResultOk;
}

int CConfigEngine::UpgradeFirmware(HWND owner, CEthernetCfg *record)
{
    COperation operation(*this);
    if (!operation || !record)
        return kResultFailed;
    CWaitCursorScope cursor(m_ui);
    const auto refuse = [&](UINT id) { return UpgradeFailed(owner, EConfigText(id)); };
    // The state is checked before the file chooser opens, so the user does not pick a file in
    // vain. It comes from the record as last filled in; the module is not asked again.
    if (record->locked)
        return refuse(kIdsMustBeUnlocked);
    if (!record->configured)
        return refuse(kIdsMustBeConfigured);
    const auto path = m_ui.ChooseOpenFile("vxf", FileChooserFilter(EConfigText(kIdsFirmwareFilter)), owner);
    // No file was chosen: the result is a failure, but no message is shown.
    if (!path)
        return kResultFailed;
    // A name without four hexadecimal digits gives 0, and the upgrade goes on with that version.
    const uint16_t version = FirmwareVersionFromName(*path);
    std::vector<uint8_t> image;
    switch (LoadFirmwareImage(*path, image)) {
    case ImageLoad::kLoaded:
        break;
    case ImageLoad::kNotAvailable:
        return refuse(kIdsFileNotAvailable);
    case ImageLoad::kNoMemory:
        return refuse(kIdsNoMemoryForImage);
    }
    return SendImage(owner, *record, version, image);
}

int CConfigEngine::SendImage(HWND owner, const CEthernetCfg &record, uint16_t version,
                             std::span<const uint8_t> image)
{
    // One step for each block, counting a partial last one: 70000 bytes give 70000 / 65536 + 1 =
    // 2. An exact multiple gets one step more than it has blocks.
    CProgress progress(m_ui, kIdsUpgrading, 0, int(image.size() / kBlockSize + 1));
    if (SendPacket(RequestPacket(kPrepareUpgrade, record, PacketContent::kMacOnly), record.ipAddress) !=
        kResultOk)
        return kResultFailed;
    // Gives the module time to act on the request before the connection is tried.
    Pause(kSettle);

    CTcpStream stream;
    if (!stream.Create()) {
        ShowNetworkError();
        return kResultSetupFailed;
    }
    switch (stream.ConnectTo(record.ipAddress, kConfigPort, m_clock.Deadline(kBlockWait))) {
    case CTcpStream::Connect::kConnected:
        break;
    case CTcpStream::Connect::kTimedOut:
    case CTcpStream::Connect::kRefused:
        ShowLibraryMessage(kIdsNoResponse);
        return kResultFailed;
    case CTcpStream::Connect::kWaitFailed:
        ShowNetworkError();
        return kResultFailed;
    }
    const auto send = [&](std::span<const uint8_t> data) {
        // The limit is on time without progress, not on the whole send, so a slow but moving
        // transfer is not cut off.
        if (stream.SendAll(data, m_clock.Scaled(kBlockWait)) == CTcpStream::Send::kSent)
            return true;
        ShowNetworkError();
        return false;
    };
    const size_t length = image.size();
    // Version and length go low byte first, whatever the host's byte order: version 0x0123 and
    // length 70000 (0x11170) become 23 01 70 11 01 00. LoadFirmwareImage refuses files whose
    // length would not fit the four bytes.
    const uint8_t header[6] = {uint8_t(version), uint8_t(version >> 8), uint8_t(length), uint8_t(length >> 8),
                               uint8_t(length >> 16), uint8_t(length >> 24)};
    if (!send(header))
        return kResultFailed;

    std::span<const uint8_t> rest = image;
    // Each turn sends at most one block over TCP and then waits for one datagram, so the module's
    // replies set the pace. With 70000 bytes the blocks are 65536 and 4464. Once the rest is
    // empty, further turns only wait for the final verdict.
    for (;;) {
        if (!rest.empty()) {
            const auto block = rest.first(std::min(rest.size(), kBlockSize));
            rest = rest.subspan(block.size());
            if (!send(block))
                return kResultFailed;
        }
        ConfigPacket reply;
        const Received received = Receive(reply, kBlockWait);
        if (received == Received::kFailed) { // a broken socket would fail every wait at once
            ShowNetworkError();
            return kResultFailed;
        }
        // An unreadable reply does not stop the transfer: it counts as a step, and the next turn
        // goes on with the next block.
        if (received == Received::kShort || (received == Received::kPacket && !IsValidPacket(reply))) {
            if (received == Received::kShort)
                ShowNetworkError();
            progress.StepIt();
            continue;
        }
        if (received == Received::kPacket && reply.command == kBlockReceived) {
            progress.StepIt();
            continue;
        }
        // Every path from here returns, so the window is closed before a message box opens.
        progress.Close();
        // Has to come before the switch, because after silence the reply holds no received data.
        if (received == Received::kSilence)
            return UpgradeFailed(owner, EConfigText(kIdsNoResponse));
        switch (reply.command) {
        case kAck:
            // An acknowledgement means success only after the last block has gone out; with data
            // left it is reported as a failure.
            if (rest.empty()) {
                ShowLibraryMessage(kIdsRevisionSuccessful);
                return kResultOk;
            }
            return UpgradeFailed(owner, std::string(EConfigText(kIdsRevisionFailed)) + std::string(kAckTooSoon));
        case kUpgradeFailed:
            // The module's reason comes in the comment field, which may fill all its bytes without
            // a terminating zero, so it is read through BoundedText.
            return UpgradeFailed(owner, std::string(EConfigText(kIdsRevisionFailed)) +
                                            std::string(BoundedText(reply.comment)) + ".");
        default:
            return UpgradeFailed(owner, EConfigText(kIdsNoResponse));
        }
    }
}

} // namespace vxecfg
