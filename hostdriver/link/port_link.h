// The block's link over the host's port service: asks for the port, sends
// one command at a time with the preliminary frames a module needs, judges
// each reply and retries, and reports to the poll engine.
#ifndef VX_HOSTDRIVER_PORT_LINK_H
#define VX_HOSTDRIVER_PORT_LINK_H

#include <cstdint>
#include <string_view>

#include "block_state.h"

namespace varnx {

enum LinkPhase : int32_t {
    kLinkIdle = 0,
    kLinkRequested = 1,
    kLinkGranted = 2,
    kLinkAwaitCommand = 3,
    kLinkAwaitClearRead = 5,
    kLinkAwaitClearOutput = 6,
    kLinkAwaitQRead = 7,
    kLinkAwaitQOutput = 8,
    kLinkAwaitChannels = 9,
};

// What the link tells the poll engine.
enum LinkEventKind : int32_t { kLinkEventGranted = 0, kLinkEventReply = 1, kLinkEventFailed = 4, kLinkEventReleased = 5 };

struct LinkEvent {
    int32_t kind = kLinkEventGranted;
    uint32_t code = 0;             // failed: the error code
    const char *commandId = "";    // failed: characters 1-4 of the command
    std::string_view data = {};    // reply: the characters after "A"
    uint32_t expectedLength = 0;   // reply
    const uint8_t *grant = nullptr; // granted: NULL when the host could not open the port
};

using LinkReport = void (*)(BlockState &state, const LinkEvent &event);

// Where the link reports; nothing until the poll engine installs itself.
void SetLinkReport(LinkReport report);

// The host's send buffer is this long.
constexpr size_t kSendBufferSize = 256;

// Asks for the port; 0 when the host refuses (the link is idle again).
int32_t LinkRequest(PortLink &link);

// Sends the command (kept by the caller until its result is reported) in
// the mode; statusMask selects the channels whose failures are asked for.
void LinkSend(PortLink &link, int32_t mode, const char *command, uint32_t length, uint32_t expectedLength,
              uint16_t statusMask);

// Gives the port back; only while nothing is outstanding.
void LinkRelease(PortLink &link);

// The host's port events: 0 granted, 1 a reply (length 0 for silence).
int32_t LinkPortEvent(PortLink &link, int32_t event, const uint8_t *data, int32_t length);

} // namespace varnx

#endif
