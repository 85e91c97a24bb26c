// Turns a module's bad channel status into one status code per item. The
// module reports a status word S (bit n set: channel n bad) and, read with
// the "O" command, one cause digit per set bit of S, the lowest bad channel's
// digit rightmost. Only the channels in the item's own mask count.
#ifndef VX_SERIAL_BAD_CHANNELS_H
#define VX_SERIAL_BAD_CHANNELS_H

#include <span>
#include <string_view>

#include <hsqapi.h>

class CModule;

// What the module reported for one exchange.
struct VXBadChannelReport {
    WORD statusWord = 0;          // S
    std::string_view causeDigits; // T, one hex digit per set bit of S
    const CModule *module = nullptr; // the device's module description, if any
};

// The item whose status is evaluated.
struct VXBadChannelItem {
    WORD mask = 0;   // M, the hex value of the item's address
    DWORD count = 0; // the item's count
};

// The item's status: 0 when none of its channels is bad; else the channel
// status code (33436 to 33447) or the module-specific error (33486 + n, or
// 33586 + n when some of its channels are good) that the cause digits name.
DWORD BadChannelStatus(const VXBadChannelReport &report, const VXBadChannelItem &item);

// A batch read: the status of each member into memberStatus (same order,
// at most as many as both spans hold); the batch itself answers 33436.
DWORD EvaluateBadChannels(const VXBadChannelReport &report, std::span<const VXBadChannelItem> members,
                          std::span<DWORD> memberStatus);

#endif
