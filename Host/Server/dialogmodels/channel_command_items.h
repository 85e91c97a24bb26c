// What the channel dialog's command section, Send and the two "Create Item"
// buttons are made of, free of the dialog: the registers a channel offers,
// their value bounds and masks, the items' addresses, records and names,
// the append to the item tree and the one-write temporary command item.
#ifndef VX_DIALOGMODELS_CHANNEL_COMMAND_ITEMS_H
#define VX_DIALOGMODELS_CHANNEL_COMMAND_ITEMS_H

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <platform/oleauto.h>

#include <common/record_ptr.h>

#include "mis/channel.h"

namespace vx::ui {

// Item types of a channel command and a channel attribute item.
inline constexpr SHORT kChannelCommandItemType = 6;
inline constexpr SHORT kChannelAttributeItemType = 7;

// The name of the item one Send writes through.
inline constexpr char kTempCommandItemName[] = "***temp iopoint***#";

// Unsigned 32-bit bounds of a register's or attribute's value; 0 to 255
// when the value comes from a list of commands or settings.
struct ValueBounds {
    DWORD low = 0;
    DWORD high = 255;
    bool operator==(const ValueBounds &) const = default;
};

// A bounded value spans at most this many one-byte indexes (it must fit 32
// bits), and every index it spans lies below this (a 16-bit mask holds it).
inline constexpr unsigned kMaxBoundedSpan = 4;
inline constexpr unsigned kSelectorSlots = 16;

// The channel's command registers in index order, without those the
// dialog does not offer: one whose span (its kind) reaches index
// kSelectorSlots, and a bounded one of kind 0, of a kind above
// kMaxBoundedSpan or with an index in its span that holds no register.
std::vector<const CCommandReg *> OfferedCommandRegisters(const CChannel &channel);

// A register's value bounds: for a bounded one its kind k one-byte indexes,
// least significant first, each giving the byte bounds of the register at
// index + j; 0 to 255 for one without bounds. Nothing when an index it
// spans holds no register.
std::optional<ValueBounds> CommandBounds(const CChannel &channel, const CCommandReg &reg);

// Bit c for every channel c (0 to 15).
WORD ChannelMask(std::span<const int> channels);
// Bit index + j for j below the kind; one bit (j = 0) for kind 0.
WORD CommandMask(const CCommandReg &reg);
WORD AttributeMask(const CAttribute &attribute);

// "%.4X:%.4X" of the channel mask and the command or attribute mask.
std::string SelectorAddress(WORD channelMask, WORD selectorMask);

// A value typed for a bounded register, read whole as a decimal integer (as
// the dialog's other edits read theirs); nothing for a text that is not
// such a number or lies outside the bounds.
std::optional<DWORD> ParseBoundedValue(std::string_view text, ValueBounds bounds);

// The records of a command item (write, VT_UI4) and an attribute item (read
// and write, on change) for count channels; throws a failed build's status.
RecordPtr CommandItemRecord(LONG count, ValueBounds bounds, std::string_view address, std::string_view device);
RecordPtr AttributeItemRecord(LONG count, ValueBounds bounds, std::string_view address, std::string_view device);

// The name of a created item: "%s @Ch%d" for one channel, "%s @Multi" for
// several; while a name in taken bears it, "%s %u" of that with 0, 1, 2 ...
// The base is cut so that the whole stays within 255 bytes, never the
// suffix.
std::string CreatedItemName(std::string_view base, std::span<const int> channels,
                            std::span<const std::string> taken);

// The item tree of the channel dialog: node 0 is the device, its children
// the device's items.
// Whether tree holds a device node (a device the server does not know yet
// has none).
bool HasItemTree(SAFEARRAY **tree);
// The names of the items under node 0.
std::vector<std::string> ItemNames(SAFEARRAY **tree);
// Appends (name, a copy of record) after the last item under node 0; the
// tree pointer may then hold a new array. 0 or the failure's status.
DWORD AppendItem(SAFEARRAY **tree, const std::string &name, SAFEARRAY *record);

// Sends value to every channel of a command item record through a
// temporary item of the device, which is removed on every path: n 4-byte
// copies in one Write. Throws the failing status.
void SendChannelCommand(const std::string &commName, const std::string &deviceName, RecordPtr record, DWORD value,
                        DWORD count);

} // namespace vx::ui

#endif
