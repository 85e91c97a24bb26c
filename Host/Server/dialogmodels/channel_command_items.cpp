/*
 * Prepares items that address a channel's command registers and attributes, and sends a command
 * directly through a temporary item. Registers fit to offer are picked first; their bounds, a
 * channel mask and a selector mask then become the limits and the address of an item record. The
 * record is either appended to the item tree under a name not yet taken or used for one write.
 * Nothing is kept between calls. Building a record and sending a command throw on a bad status,
 * while parsing returns an empty optional and appending returns a status.
 */
#include "dialogmodels/channel_command_items.h"

#include <algorithm>
#include <cstdio>

#include <common/dnh.h>

#include "core/status.h"
#include "records/record_builders.h"
#include "ui/edit_numbers.h"
#include "ui/name_rules.h"
#include "ui/temp_objects.h"

namespace vx::ui {
namespace {

// Indexes a value of this kind spans (kind 0 is one byte, one bit).
unsigned SpanOf(WORD kind) { return std::max<unsigned>(kind, 1); }

const CCommandReg *RegisterAt(const CChannel &channel, LONG index)
{
    for (const auto &[id, reg] : channel.CommandRegs())
        if (reg.GetIndex() == index)
            return &reg;
    return nullptr;
}

// Sets one bit for each index spanned: index 3 with kind 2 gives bits 3 and 4, 0x0018. Indexes
// outside the selector slots add no bit, so the result can be 0.
WORD SelectorMask(LONG index, WORD kind)
{
    unsigned mask = 0;
    for (unsigned j = 0; j < SpanOf(kind); ++j)
        if (index >= 0 && unsigned(index) + j < kSelectorSlots)
            mask |= 1u << (unsigned(index) + j);
    return WORD(mask);
}

RecordPtr ItemRecord(BYTE access, BOOL onChange, SHORT itemType, LONG count, ValueBounds bounds,
                     std::string_view address, std::string_view device)
{
    constexpr SHORT kUnsigned4 = 19; // VT_UI4
    RecordPtr record;
    if (const DWORD st = BuildIOPointRecord(record.put(), 1, access, onChange, kUnsigned4, kUnsigned4, 100.0, count,
                                            double(bounds.high), double(bounds.low), 0, itemType, address, device,
                                            " "))
        ThrowStatus(st);
    return record;
}

// Attaches to a tree that holds one, without making an empty one.
bool AttachExisting(CDNH &dnh, SAFEARRAY **tree)
{
    // The null checks come before Attach. At least one communication entry is required because the
    // callers go straight to entry 0.
    return tree && *tree && dnh.Attach(tree) == 0 && dnh.GetCommCount() >= 1;
}

} // namespace

// Lists registers in index order. The pointers lead into the channel, which has to outlive the
// list.
std::vector<const CCommandReg *> OfferedCommandRegisters(const CChannel &channel)
{
    std::vector<const CCommandReg *> out;
    const LONG count = LONG(channel.CommandRegs().size());
    for (LONG i = 0; i < count; ++i) {
        const CCommandReg *reg = RegisterAt(channel, i);
        // A register whose span would run past the last selector slot is dropped, as SelectorMask
        // would cut its mask short.
        if (!reg || unsigned(i) + SpanOf(reg->GetKind()) > kSelectorSlots)
            continue;
        const bool unfit = reg->GetKind() == 0 || reg->GetKind() > kMaxBoundedSpan || !CommandBounds(channel, *reg);
        // Only bounded registers can be unfit; one without bounds stays on offer even with kind 0.
        if (reg->HasBounds() && unfit)
            continue;
        out.push_back(reg);
    }
    return out;
}

// Assembles the limits one byte per slot, lowest first. High bounds 0xFF and 0x0F in a register of
// kind 2 give 0x0FFF, or 4095. Masking to a byte keeps one slot from spilling into the next. A gap
// in the slots gives no bounds at all, while a register without bounds gets the default ones.
std::optional<ValueBounds> CommandBounds(const CChannel &channel, const CCommandReg &reg)
{
    if (!reg.HasBounds())
        return ValueBounds{};
    ValueBounds b{0, 0};
    for (unsigned j = 0; j < SpanOf(reg.GetKind()) && j < kMaxBoundedSpan; ++j) {
        const CCommandReg *slot = RegisterAt(channel, reg.GetIndex() + LONG(j));
        if (!slot)
            return std::nullopt;
        b.low |= DWORD(slot->GetLowBound() & 0xFFu) << (8 * j);
        b.high |= DWORD(slot->GetHighBound() & 0xFFu) << (8 * j);
    }
    return b;
}

// Channels 0 and 3 give 0x0009. Numbers out of range are ignored and duplicates set the same bit
// again.
WORD ChannelMask(std::span<const int> channels)
{
    unsigned mask = 0;
    for (int c : channels)
        if (c >= 0 && unsigned(c) < kSelectorSlots)
            mask |= 1u << unsigned(c);
    return WORD(mask);
}

WORD CommandMask(const CCommandReg &reg) { return SelectorMask(reg.GetIndex(), reg.GetKind()); }

WORD AttributeMask(const CAttribute &attribute) { return SelectorMask(attribute.GetIndex(), attribute.GetKind()); }

std::string SelectorAddress(WORD channelMask, WORD selectorMask)
{
    char text[16];
    // Masks 0x0009 and 0x0018 give "0009:0018". Both are 16 bits wide, so the text has nine
    // characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.4X:%.4X", unsigned(channelMask), unsigned(selectorMask));
    return text;
}

std::optional<DWORD> ParseBoundedValue(std::string_view text, ValueBounds bounds)
{
    const std::optional<long long> v = ParseInteger(text);
    if (!v || !(static_cast<long long>(bounds.low) <= *v && *v <= static_cast<long long>(bounds.high)))
        return std::nullopt;
    // The cast loses nothing, because the value lies between two DWORD bounds.
    return DWORD(*v);
}

RecordPtr CommandItemRecord(LONG count, ValueBounds bounds, std::string_view address, std::string_view device)
{
    return ItemRecord(1, FALSE, kChannelCommandItemType, count, bounds, address, device);
}

RecordPtr AttributeItemRecord(LONG count, ValueBounds bounds, std::string_view address, std::string_view device)
{
    return ItemRecord(2, TRUE, kChannelAttributeItemType, count, bounds, address, device);
}

// Base "Start" on channel 3 gives "Start @Ch3"; if that is taken, "Start @Ch3 0" and "Start @Ch3
// 1" follow until a name is free. Several channels, or none, give " @Multi".
std::string CreatedItemName(std::string_view base, std::span<const int> channels,
                            std::span<const std::string> taken)
{
    const std::string place = channels.size() == 1 ? " @Ch" + std::to_string(channels.front()) : " @Multi";
    const auto fit = [&](const std::string &suffix) {
        // Only the base is shortened, so the channel and number that tell names apart survive. The
        // inner minimum keeps the unsigned subtraction from wrapping if a suffix is longer than
        // the limit.
        return std::string(base.substr(0, kMaxNameBytes - std::min(suffix.size(), kMaxNameBytes))) + suffix;
    };
    const auto free = [&](const std::string &name) {
        return std::find(taken.begin(), taken.end(), name) == taken.end();
    };
    std::string name = fit(place);
    for (unsigned n = 0; !free(name); ++n)
        name = fit(place + " " + std::to_string(n));
    return name;
}

bool HasItemTree(SAFEARRAY **tree)
{
    CDNH dnh;
    return AttachExisting(dnh, tree);
}

// Names that cannot be read are skipped, so a position in the result need not be the device's
// position in the tree.
std::vector<std::string> ItemNames(SAFEARRAY **tree)
{
    std::vector<std::string> names;
    CDNH dnh;
    if (!AttachExisting(dnh, tree))
        return names;
    const int count = dnh.GetDeviceCount(0);
    for (int k = 0; k < count; ++k) {
        std::string name;
        if (dnh.GetDeviceName(0, k, name) == 0)
            names.push_back(std::move(name));
    }
    return names;
}

DWORD AppendItem(SAFEARRAY **tree, const std::string &name, SAFEARRAY *record)
{
    CDNH dnh;
    if (!AttachExisting(dnh, tree))
        return CDNH::kFailed;
    const int count = dnh.GetDeviceCount(0);
    if (count < 0)
        return CDNH::kFailed;
    // The count is the index just past the last device, so setting there appends. A negative count
    // has been refused above.
    return dnh.SetDevice(0, count, name.c_str(), record);
}

// Writes count copies of value through a temporary item below the device. The device handle is
// looked up first, so an unknown device throws before an item is made. The item object stays in
// scope until Write has returned.
void SendChannelCommand(const std::string &commName, const std::string &deviceName, RecordPtr record, DWORD value,
                        DWORD count)
{
    HSHandle device = 0;
    if (const DWORD st = GetHandle(commName.c_str(), deviceName.c_str(), nullptr, &device))
        ThrowStatus(st);
    const CTempServerObject item = CTempServerObject::IOPoint(device, kTempCommandItemName, std::move(record));
    const std::vector<DWORD> values(count, value);
    if (const DWORD st = Write(item.Handle(), values.data(), DWORD(values.size() * sizeof(DWORD))))
        ThrowStatus(st);
}

} // namespace vx::ui
