/*
 * Runs one command at a time over a host port and carries it through the extra frames that go
 * before or after it. LinkRequest asks for the port, the grant comes in through LinkPortEvent, and
 * LinkSend then starts a command. Replies also enter at LinkPortEvent, where Parse either sends
 * the next frame of the chain or reports the data. The phase and send mode in PortLink hold the
 * place in that chain between events. Results leave through one report callback, and LinkRelease
 * works only when the phase is back at granted.
 */
#include "link/port_link.h"

#include <cstring>
#include <span>

#include "alarms.h"
#include "link/link_codec.h"
#include "osworks.h"

namespace varnx {

namespace {

LinkReport g_report = nullptr;

void Report(PortLink &link, const LinkEvent &event) {
    if (g_report)
        g_report(*link.state, event);
}

std::string_view Command(const PortLink &link) { return {link.command, link.commandLength}; }

void Transmit(PortLink &link) {
    const Services &h = Host();
    uint8_t *buffer = h.sendBuffer(link.port);
    if (!buffer)
        return;
    switch (link.sendMode) {
    case kSendCommand: link.phase = kLinkAwaitCommand; break;
    // An output reply has 4 data characters whatever length the caller gave LinkSend. Setting it
    // here also covers the return to this mode after a clear or Q frame.
    case kSendOutput: link.phase = kLinkAwaitCommand; link.expectedLength = 4; break;
    case kSendClearRead: link.phase = kLinkAwaitClearRead; break;
    case kSendClearOutput: link.phase = kLinkAwaitClearOutput; break;
    case kSendQRead: link.phase = kLinkAwaitQRead; break;
    case kSendQOutput: link.phase = kLinkAwaitQOutput; break;
    default: link.phase = kLinkAwaitChannels; break;
    }
    const size_t n = BuildFrame(std::span(reinterpret_cast<char *>(buffer), kSendBufferSize), link.sendMode,
                                Command(link), link.failingMask);
    h.send(link.port, buffer, static_cast<int32_t>(n), 1);
}

// The phase goes back to granted before the report, so the receiver can release the port or send
// again from inside the callback. The data is passed on as a view, not a copy.
void ReplyDone(PortLink &link, std::string_view data) {
    link.phase = kLinkGranted;
    LinkEvent e{kLinkEventReply};
    e.data = data;
    e.expectedLength = link.expectedLength;
    Report(link, e);
}

// The channel status answer: the digits, the channel alarm, then the saved reply.
uint32_t ChannelAnswer(PortLink &link, std::string_view data, unsigned device) {
    BlockState &s = *link.state;
    char text[kAlarmTextSize] = {};
    if (!DecodeChannelDigits(data, link.failingMask, device, text, sizeof text))
        return kLinkBadLength;
    if (text[0]) {
        s.channelError[device] = 1;
        RaiseChannelAlarm(s, kLinkFailingChannels, text);
    } else {
        s.channelError[device] = 0;
        // This device has no failing channel now, but the alarm is cleared only when no other
        // device of the block still has an error.
        bool any = false;
        for (uint32_t d = 0; d < kDeviceCount && !any; ++d)
            any = s.channelError[d] != 0;
        if (!any)
            ClearChannelAlarm(s);
    }
    // The receiver gets the data of its own command, not the digits of the query.
    ReplyDone(link, {reinterpret_cast<const char *>(link.savedReply), link.savedReplyLength});
    return kLinkOk;
}

// Keeps the reply's data while the failing channels are asked for.
bool SaveReply(PortLink &link, std::string_view data) {
    const Services &h = Host();
    if (link.savedReply)
        h.free(link.savedReply);
    // The extra byte holds the closing zero. When no memory is given, Parse leaves out the channel
    // query and reports the reply at once.
    link.savedReply = static_cast<uint8_t *>(h.alloc(static_cast<uint32_t>(data.size()) + 1));
    if (!link.savedReply)
        return false;
    std::memcpy(link.savedReply, data.data(), data.size());
    link.savedReply[data.size()] = 0;
    link.savedReplyLength = static_cast<uint32_t>(data.size());
    return true;
}

} // namespace

void SetLinkReport(LinkReport report) { g_report = report; }

int32_t LinkRequest(PortLink &link) {
    // Set before the call, so that a grant delivered from inside requestPort would not be
    // overwritten afterwards.
    link.phase = kLinkRequested;
    if (!Host().requestPort(link.port)) {
        link.phase = kLinkIdle;
        return 0;
    }
    return 1;
}

void LinkSend(PortLink &link, int32_t mode, const char *command, uint32_t length, uint32_t expectedLength,
              uint16_t statusMask) {
    // With retries at 2 a frame can go out three times. The count is set once for each command, so
    // the preliminary frames and the channel query draw on the same tries.
    link.triesLeft = link.retries + 1;
    link.sendMode = mode;
    // Only the pointer is stored; later frames of the chain and retries read the command text
    // again.
    link.command = const_cast<char *>(command);
    link.commandLength = length;
    link.expectedLength = expectedLength;
    link.statusMask = statusMask;
    link.failingMask = 0;
    Transmit(link);
}

void LinkRelease(PortLink &link) {
    if (link.phase != kLinkGranted)
        return;
    link.phase = kLinkIdle;
    Host().releasePort(link.port);
    Report(link, LinkEvent{kLinkEventReleased});
}

namespace {

// Judges one reply by the mode; the code, kLinkOk when the link went on.
ReplyVerdict Parse(PortLink &link, std::string_view reply) {
    BlockState &s = *link.state;
    MakeCommandId(Command(link), link.commandId);
    ReplyVerdict v = CheckReply(reply, link.sendMode, link.expectedLength, link.statusMask);
    const int device = CommandDevice(Command(link));
    const unsigned d = device < 0 ? 0 : static_cast<unsigned>(device);
    if (v.failed) {
        if (v.code == kLinkPowerFail) {
            // A power loss reported by one device resets the mark of its whole group of ten:
            // device 37 resets 30 to 39.
            const DeviceRange r = TensOf(d);
            for (unsigned i = r.first; i <= r.last; ++i)
                s.powerUpCleared[i] = 0;
        }
        return v;
    }
    const std::string_view data = reply.substr(v.answer + 1);
    switch (link.sendMode) {
    case kSendClearRead:
    case kSendClearOutput:
        s.powerUpCleared[d] = 1;
        // Relies on the numbering of SendMode. Mode 2 goes to 4 when a Q frame is due and
        // otherwise to the command at 0; mode 3 goes to 5 or 1, so the kind of command is kept.
        link.sendMode = s.sendQ[d] ? link.sendMode + 2 : link.sendMode - 2;
        Transmit(link);
        break;
    case kSendQRead:
    case kSendQOutput:
        s.sendQ[d] = 0;
        link.sendMode -= 4;
        Transmit(link);
        break;
    case kSendChannelQuery:
        v.code = ChannelAnswer(link, data, d);
        v.failed = v.code != kLinkOk;
        break;
    default:
        if (v.failingMask && SaveReply(link, data.substr(0, link.expectedLength))) {
            link.failingMask = v.failingMask;
            link.sendMode = kSendChannelQuery;
            Transmit(link);
        } else {
            ReplyDone(link, data.substr(0, link.expectedLength));
        }
        break;
    }
    return v;
}

} // namespace

int32_t LinkPortEvent(PortLink &link, int32_t event, const uint8_t *data, int32_t length) {
    if (event == 0) {
        link.phase = kLinkGranted;
        LinkEvent e{kLinkEventGranted};
        e.grant = data;
        Report(link, e);
    } else if (event == 1) {
        // A null pointer or a length of 0 becomes an empty text, which CheckReply judges as
        // kLinkNoReply, so silence is retried like other failures.
        const std::string_view reply(reinterpret_cast<const char *>(data), data && length > 0 ? size_t(length) : 0);
        const ReplyVerdict v = Parse(link, reply);
        // After a success nothing here touches the link, since the report made inside Parse can
        // already have started another command.
        if (v.failed) {
            link.lastError = v.code;
            link.phase = kLinkGranted;
            // A code that is not retried uses up no try. Transmit builds from the current mode, so
            // a failed preliminary frame or query is repeated by itself and the chain does not
            // start over.
            if (IsRetried(v.code) && --link.triesLeft > 0) {
                Transmit(link);
            } else {
                LinkEvent e{kLinkEventFailed};
                e.code = v.code;
                e.commandId = link.commandId;
                Report(link, e);
            }
        }
    }
    return 0;
}

} // namespace varnx
