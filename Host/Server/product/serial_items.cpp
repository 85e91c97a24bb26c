/*
 * Turns serial items into ASCII command frames, exchanges them with a module over RS-232 and
 * converts between reply text and typed values. Creating an item parses its address and prepares
 * its read and write frames; ReadData and WriteData later run them in a loop of attempt,
 * ClassifyAttempt and CountAttempt. Before normal traffic a pending device is identified, which
 * also fills the scaling table that analog values need. CombineTasks merges due advise tasks of
 * one item type into a single batch read, and the batch's Complete cuts the reply back into one
 * share per member. The item keeps the status word and bad channel codes of its last exchange,
 * from which each affected task gets its own status.
 */
#include "product/serial_items.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/commrs232.h"
#include "core/completion.h"
#include "core/registries.h"
#include "core/status.h"
#include <common/vartypes.h>
#include "mis/hexcodec.h"
#include "mis/settings_attrib.h"
#include "product/item_types.h"
#include "product/scaling.h"
#include "product/serial_wire.h"
#include "serial/bad_channels.h"

namespace {

// Upper limit for the retry count taken from the device. The first attempt is not a retry, so an
// item at this limit makes up to eleven ordinary attempts.
constexpr WORD kMaxRetries = 10;

// Signs, blanks and the empty string fail, so std::stoi can run on an accepted text without a
// parse error. The length is not limited here; callers must bound it themselves to keep std::stoi
// in range.
bool IsDecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Hex4(unsigned v)
{
    // The mask keeps the output at exactly four digits, which the fixed-width fields of the frames
    // rely on: 0x1F gives "001F" and 0x12345 gives "2345".
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.4X", v & 0xFFFFu);
    return buf;
}

// The i-th lowest set bit of mask, or -1.
int NthLowestBit(WORD mask, DWORD i)
{
    // For mask 0012, i = 0 gives bit 1, i = 1 gives bit 4 and i = 2 gives -1. Callers that index a
    // table with the result must test for -1 first.
    for (int b = 0; b < 16; ++b)
        if ((mask >> b) & 1u) {
            if (i == 0)
                return b;
            --i;
        }
    return -1;
}

// The frame address of the item's device (0 to 249, checked on creation).
BYTE FrameAddressOf(const CDevice *device)
{
    // The unchecked cast is valid because ParseAddress has already confirmed the device type by
    // the time a frame is built.
    return BYTE(static_cast<const CVXSerialDevice *>(device)->AddressNumber());
}

} // namespace

// ---- device -------------------------------------------------------------------

namespace {
int CheckedAddressNumber(const std::string &address)
{
    // The order matters: digits and length are tested first, so std::stoi only sees one to three
    // digits and cannot throw. "249" passes, "250" and "1a" do not.
    if (!IsDecimal(address) || address.size() > 3 || std::stoi(address) > 249)
        ThrowStatus(HS_UNKNOWN_ERROR);
    return std::stoi(address);
}
} // namespace

CVXSerialDevice::CVXSerialDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record,
                                 DWORD extra)
    : CVXDevice(std::move(resource), std::move(name), record, extra), m_addressNumber(CheckedAddressNumber(m_address))
{
}

// Undoes the collecting part of CombineTasks when no batch can be made. Starts at 1 because
// members[0] is the caller's own task, which was neither unlisted nor cancelled and is still going
// to be read. The others lost their place in the list, so without Resubmit they would not be read
// again.
void CVXSerialDevice::ReturnMembers(const std::vector<std::shared_ptr<CTask>> &members)
{
    for (size_t i = 1; i < members.size(); ++i) {
        const auto &m = members[i];
        m->UnreserveSlot();
        {
            std::lock_guard lock(m->ObjectLock());
            Stamp(m->WriteSlot().delivered);
        }
        m->Finish();
        Resubmit(m);
    }
}

// Returns either the task itself or a batch task that stands in for it and for other due tasks of
// the same type. For example, analog tasks with masks 0003 and 0006 become one read of mask 0007
// with three values. A failure to build the batch is not reported; the task is then simply read
// alone.
std::shared_ptr<CTask> CVXSerialDevice::CombineTasks(std::shared_ptr<CTask> task)
{
    auto *item = dynamic_cast<CVXSerialIOPoint *>(task->Item().get());
    // A batch is described by a type and a combined channel mask only. Raw items have a free-form
    // command, and commands and attributes also depend on a selector, so neither can be merged
    // this way.
    if (!task->IsAdvise() || !item || item->ItemType() == VX_CHANNEL_COMMAND ||
        item->ItemType() == VX_CHANNEL_ATTRIBUTE || item->IsRaw())
        return task;

    std::vector<std::shared_ptr<CTask>> members{task};
    WORD mask = item->Mask();
    {
        std::lock_guard lock(m_taskListLock);
        const int64_t now = CounterNow();
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            auto t = it->lock();
            if (!t) {
                ++it; // a task on its way out; the worker unlists it
                continue;
            }
            auto *ti = dynamic_cast<CVXSerialIOPoint *>(t->Item().get());
            // Only live advise tasks that are already due are taken, and only of the same item
            // type, since the type fixes both the command and the layout of the reply.
            if (!t->IsAdvise() || t->Done() || t->TimeUntilDue(now) > 0 || !ti || ti->IsRaw() ||
                ti->ItemType() != item->ItemType()) {
                ++it;
                continue;
            }
            mask = WORD(mask | ti->Mask());
            // Only a task whose slot could be reserved joins the batch. It leaves the task list
            // and is cancelled at the resource, so it is not also run on its own. Unlist supplies
            // the next iterator because the current entry is gone.
            if (t->ReserveSlot() == 0) {
                members.push_back(t);
                it = Unlist(it, t.get());
                m_resource->Cancel(t.get());
            } else {
                ++it;
            }
        }
    }
    if (members.size() == 1)
        return task;

    std::shared_ptr<CVXSerialIOPoint> temp;
    std::shared_ptr<CVXBatchReadTask> batch;
    try {
        const WORD type = item->ItemType();
        // A discrete read returns one word for all its channels, hence a count of 1; the other
        // types return one value per channel. The buffer gets four bytes per value, so mask 0007
        // on an analog type means 3 values and 12 bytes.
        const DWORD count = type <= VX_DISCRETE_OUTPUT ? 1 : DWORD(std::popcount(mask));
        temp = CHSObjectMgr::Create<CVXSerialIOPoint>(m_resource->Name(), m_name, Hex4(mask), count, type);
        batch = CHSObjectMgr::Create<CVXBatchReadTask>(temp, nullptr, count * 4);
        if (batch->ReserveSlot() != 0)
            ThrowStatus(HS_TASK_OVERFLOW);
    } catch (...) {
        // The original task is returned after this, so it still gets its read; the other members
        // are handed back, and whatever was created so far is discarded.
        ReturnMembers(members);
        if (batch)
            CHSObjectMgr::Discard(batch->Handle());
        if (temp)
            CHSObjectMgr::Discard(temp->Handle());
        return task;
    }
    for (const auto &m : members)
        batch->AddMember(m);
    {
        std::lock_guard lock(task->ObjectLock());
        // The batch takes over the start time of the leading task; Complete later copies the
        // batch's value to each member.
        batch->WriteSlot().ioStart = task->WriteSlot().ioStart;
    }
    return batch;
}

// ---- batch ------------------------------------------------------------------

DWORD CVXBatchReadTask::Complete()
{
    // Hands each member its part of the batch reply, under the batch's own data status and result.
    // The parts are found by comparing the member's mask with the combined mask of the temporary
    // item.
    auto *item = dynamic_cast<CVXSerialIOPoint *>(m_item.get());
    if (!item)
        return HS_GENERAL_ERROR;
    const WORD batchMask = item->Mask();
    TaskSlot &slot = WriteSlot();
    const std::vector<uint8_t> data(slot.data, slot.data + slot.size);
    auto members = std::move(m_members);
    const CDeliveryBurst burst;
    for (const auto &member : members) {
        auto *mi = dynamic_cast<CVXSerialIOPoint *>(member->Item().get());
        if (!mi)
            continue;
        const WORD m = mi->Mask();
        DWORD status = slot.status;
        // A bad channel concerns only some members. EvaluateBadChannels has already stored an
        // individual status in each member's slot, so that one is used in place of the batch's
        // general code.
        if (status == VX_BAD_CHANNEL_STATUS) {
            std::lock_guard lock(member->ObjectLock());
            status = member->WriteSlot().status;
        }
        {
            std::lock_guard lock(member->ObjectLock());
            member->WriteSlot().ioStart = slot.ioStart;
        }
        const DWORD unit = DWORD(VarTypeSize(mi->NativeType()));
        if (mi->ItemType() <= VX_DISCRETE_OUTPUT) {
            WORD value = 0;
            if (data.size() >= 2)
                std::memcpy(&value, data.data(), 2);
            value = WORD(value & m);
            if (mi->ChannelCount() == 1)
                value = value ? 1 : 0;
            member->SetResult(status, slot.dataStatus, &value, sizeof value, slot.result);
        } else if (mi->ItemType() <= VX_COUNT_OUTPUT) {
            // Batch values lie in order of ascending channel, so the offset advances for each
            // channel of the batch, whether or not the member wants it. With batch mask 0007,
            // member mask 0005 and 4-byte values, the member gets bytes 0 to 3 and 8 to 11. Values
            // beyond the end of the data are left out, which makes the share shorter.
            std::vector<uint8_t> share;
            size_t offset = 0;
            for (int b = 0; b < 16; ++b) {
                if (!((batchMask >> b) & 1u))
                    continue;
                if ((m >> b) & 1u && offset + unit <= data.size())
                    share.insert(share.end(), data.begin() + long(offset), data.begin() + long(offset + unit));
                offset += unit;
            }
            member->SetResult(status, slot.dataStatus, share.data(), DWORD(share.size()), slot.result);
        }
    }
    // CombineTasks created the temporary item and this batch for a single read, so both are
    // discarded here, after the last member has its result.
    CHSObjectMgr::Discard(m_item->Handle());
    CHSObjectMgr::Discard(Handle());
    return 0;
}

// ---- item: construction -------------------------------------------------------

CVXSerialIOPoint::CVXSerialIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra)
    : CVXIOPoint(std::move(device), std::move(name), record, extra)
{
    // Parsing at construction means that a bad address throws and the item never comes into being;
    // later code can rely on a checked mask, selector and frame.
    ParseAddress();
}

CVXSerialIOPoint::CVXSerialIOPoint(const std::string &commName, const std::string &deviceName, std::string address,
                                   DWORD count, DWORD itemType)
    : CVXIOPoint(commName, deviceName, std::move(address), count, itemType)
{
    ParseAddress();
}

// Accepts three address forms: "*dddd*command" for raw items, a four-digit hex channel mask, and
// "mask:selector" for channel commands and attributes. It throws on anything else, and then builds
// the frames that the item's access allows.
void CVXSerialIOPoint::ParseAddress()
{
    if (m_address.empty() || m_requestedType == VT_ERROR || m_count < 1)
        ThrowStatus(HS_INVALID_ITEM_DEFINITION);
    m_statusWord = 0;
    auto *device = dynamic_cast<CVXSerialDevice *>(m_device.get());
    if (!device)
        ThrowStatus(HS_UNKNOWN_ERROR);
    m_retryCount = std::min<WORD>(device->RetryCount(), kMaxRetries);

    if (m_address[0] == '*') {
        // "*dddd*..." or "*????*...": the reply body length, then the command.
        const std::string_view len = std::string_view(m_address).substr(1, 4);
        // Seven characters are the minimum: two asterisks, four length characters and at least one
        // character of command.
        if (m_address.size() < 7 || m_address[5] != '*' || (len != "????" && !IsDecimal(len)))
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
        // -1 marks a reply of unknown length, which makes RawReadReply read up to the terminator
        // instead of counting characters.
        m_replyHeadLength = len == "????" ? short(-1) : short(std::stoi(std::string(len)));
        // Leaves the second asterisk in front, so "*0004*X" becomes "*X". Both frame builders skip
        // it with substr(1).
        m_address.erase(0, 5);
        m_replyDataLength = 0;
        m_raw = true;
    } else {
        if (!device->Module() || device->Module()->IsNetworkModule() || !IsChannelItemType(m_itemType))
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
        const bool selector = m_itemType == VX_CHANNEL_COMMAND || m_itemType == VX_CHANNEL_ATTRIBUTE;
        std::optional<DWORD> mask, sel;
        if (selector) {
            if (m_address.size() != 9 || m_address[4] != ':')
                ThrowStatus(HS_INVALID_ITEM_DEFINITION);
            mask = ParseHexNumber(std::string_view(m_address).substr(0, 4));
            sel = ParseHexNumber(std::string_view(m_address).substr(5, 4));
            // A command or attribute selector names at most four bytes.
            if (!sel || *sel == 0 || std::popcount(*sel) > 4)
                ThrowStatus(HS_INVALID_ITEM_DEFINITION);
            // At most four bits are set here. Each one stands for one byte of a channel's value,
            // so the value fits the DWORD that DecodeValues and EncodeValues work with.
            m_selector = WORD(*sel);
        } else {
            if (m_address.size() != 4)
                ThrowStatus(HS_INVALID_ITEM_DEFINITION);
            mask = ParseHexNumber(m_address);
        }
        if (!mask || *mask == 0)
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
        m_mask = WORD(*mask);
        m_channelCount = WORD(std::popcount(m_mask));
        const bool perChannel = m_itemType >= VX_ANALOG_INPUT && m_itemType <= VX_COUNT_OUTPUT;
        // Element i of the values belongs to the i-th lowest channel, so both numbers must agree:
        // mask 0005 needs a count of 2. Discrete items are exempt because one word carries all
        // their channels. The range test relies on the order of the item type constants.
        if ((perChannel || selector) && m_count != m_channelCount)
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
    }
    // Both builders set m_replyHeadLength, and for a read/write item the write builder runs last.
    // They must therefore agree for each type, as they do now: 4 for values, 0 for attributes.
    if (m_access == VX_ACCESS_READ || m_access == VX_ACCESS_READ_WRITE)
        BuildReadFrame();
    if (m_access == VX_ACCESS_WRITE || m_access == VX_ACCESS_READ_WRITE)
        BuildWriteFrame();
}

DWORD CVXSerialIOPoint::GetFirstChannel() const
{
    const int b = NthLowestBit(m_mask, 0);
    // An empty mask also yields 0, so the result alone does not tell channel 0 from no channel.
    return b < 0 ? 0 : DWORD(b);
}

// Builds the complete, framed read command once and records how long the status and data parts of
// the reply will be. ReadReply depends on these lengths to know how many characters to expect.
void CVXSerialIOPoint::BuildReadFrame()
{
    std::string content = ">" + ::AddressDigits(FrameAddressOf(m_device.get()));
    if (m_raw) {
        m_readFrame = CSerialWire::Frame(content + m_address.substr(1));
        return;
    }
    const std::string first4 = m_address.substr(0, 4);
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT:
        content += "!K";
        m_replyDataLength = 4;
        m_replyHeadLength = 4;
        break;
    case VX_CHANNEL_COMMAND:
        // Ends the case by throwing; no break separates it from the next one. As a result a
        // channel command item with read or read/write access cannot be created.
        ThrowStatus(HS_ITEM_WRITE_ONLY);
    case VX_CHANNEL_ATTRIBUTE: {
        const std::string last4 = m_address.substr(5, 4);
        content += "!E" + first4;
        // The selector and a "0" are repeated once per channel: mask 0003 with selector 0100 gives
        // "!E0003" followed by "01000" twice. The reply has two hex digits for each selector bit
        // and channel, so here 2 * 1 * 2 = 4 characters.
        for (DWORD i = 0; i < m_count; ++i)
            content += last4 + "0";
        m_replyDataLength = short(m_count * DWORD(std::popcount(m_selector)) * 2);
        m_replyHeadLength = 0;
        break;
    }
    default:
        content += "!G" + m_address;
        // Four hex digits per channel, preceded by a four-character status field.
        m_replyDataLength = short(m_count * 4);
        m_replyHeadLength = 4;
        break;
    }
    m_readFrame = CSerialWire::Frame(content);
}

// Unlike the read frame, this one stays open: it is stored without the final framing because
// WriteData appends the values first. For commands and attributes it ends with the first selector,
// which EncodeValues reads back from the tail.
void CVXSerialIOPoint::BuildWriteFrame()
{
    m_writeFrame = ">" + ::AddressDigits(FrameAddressOf(m_device.get()));
    if (m_raw) {
        m_writeFrame += m_address.substr(1);
        return;
    }
    const std::string first4 = m_address.substr(0, 4);
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT:
        m_writeFrame += "!M" + m_address;
        m_replyHeadLength = 4;
        break;
    case VX_CHANNEL_COMMAND:
        m_writeFrame += "!n" + first4 + m_address.substr(5, 4);
        m_replyHeadLength = 0;
        break;
    case VX_CHANNEL_ATTRIBUTE:
        m_writeFrame += "!D" + first4 + m_address.substr(5, 4) + "0";
        m_replyHeadLength = 0;
        break;
    default:
        m_writeFrame += "!I" + m_address;
        m_replyHeadLength = 4;
        break;
    }
}

// ---- item: values -------------------------------------------------------------

DWORD CVXSerialIOPoint::DecodeValues(std::string_view data, CVXSerialDevice &device, uint8_t *buffer,
                                     DWORD size) const
{
    // A value that would not fit the buffer is dropped silently, so a buffer that is too small
    // gets fewer values but is not overrun.
    auto put = [&](DWORD index, const auto &value) {
        if ((index + 1) * sizeof value <= size)
            std::memcpy(buffer + index * sizeof value, &value, sizeof value);
    };
    // Takes the last four characters of what is left.
    auto takeLast4 = [&data]() -> std::string_view {
        if (data.size() < 4)
            return {};
        auto v = data.substr(data.size() - 4);
        data.remove_suffix(4);
        return v;
    };
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT: {
        const WORD v = WORD(ParseHexNumber(data.substr(0, 4)).value_or(0) & m_mask);
        put(0, WORD(m_channelCount == 1 ? (v ? 1 : 0) : v));
        return 0;
    }
    case VX_ANALOG_INPUT:
    case VX_ANALOG_OUTPUT:
        // The text starts with the highest channel while the array starts with the lowest, so
        // fields are taken from the end. With mask 0005 and "10002000", element 0 (channel 0) gets
        // "2000" and element 1 (channel 2) gets "1000". The raw number is then scaled by the entry
        // of that channel, not of the element. A field beginning with '?' is delivered as 0.
        for (DWORD i = 0; i < m_count; ++i) {
            const int c = NthLowestBit(m_mask, i);
            const auto field = takeLast4();
            float value = 0.0f;
            if (c >= 0 && !field.empty() && field[0] != '?') {
                const auto raw = ParseHexNumber(field);
                const auto &scale = device.Scaling()[size_t(c)];
                value = raw ? float(RawToScaled(scale.low, scale.high, WORD(*raw))) : 0.0f;
            }
            put(i, value);
        }
        return 0;
    case VX_COUNT_INPUT:
    case VX_COUNT_OUTPUT:
        for (DWORD i = 0; i < m_count; ++i)
            put(i, WORD(ParseHexNumber(takeLast4()).value_or(0)));
        return 0;
    case VX_CHANNEL_ATTRIBUTE: {
        const int bytes = std::popcount(m_selector);
        // Here the text is read from the front, so the array is filled from its last element down.
        // The bytes of a value come highest first: with two selector bits "12AB" becomes 0x12 *
        // 256 + 0xAB = 4779.
        for (DWORD k = m_count; k-- > 0;) {
            DWORD value = 0;
            for (int b = 0; b < bytes; ++b) {
                value = value * 256 + ParseHexNumber(data.substr(0, 2)).value_or(0);
                // Limited to what is left, since removing more than the view holds is undefined
                // for a short reply.
                data.remove_prefix(std::min<size_t>(2, data.size()));
            }
            put(k, value);
        }
        return 0;
    }
    case VX_CHANNEL_COMMAND:
        return HS_ITEM_WRITE_ONLY;
    default:
        return HS_UNKNOWN_ERROR;
    }
}

// The counterpart of DecodeValues, with the same pairing of elements and channels. The text it
// makes is appended to m_writeFrame by WriteData. In contrast to the decoder, a buffer with too
// few values is an error, so no partial command goes out.
DWORD CVXSerialIOPoint::EncodeValues(std::string &text, CVXSerialDevice &device, const uint8_t *buffer,
                                     DWORD size) const
{
    auto get = [&](DWORD index, auto &value) {
        if ((index + 1) * sizeof value > size)
            return false;
        std::memcpy(&value, buffer + index * sizeof value, sizeof value);
        return true;
    };
    text.clear();
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_ANALOG_INPUT:
    case VX_COUNT_INPUT:
        return HS_ITEM_READ_ONLY;
    case VX_DISCRETE_OUTPUT: {
        WORD v = 0;
        if (!get(0, v))
            return HS_CONVERSION_FAILED;
        // With a single channel any nonzero value switches it on, so the caller need not know the
        // channel's bit position. With several channels the word is sent as given, each bit at its
        // channel's place.
        text = m_channelCount == 1 ? (v ? "FFFF" : "0000") : Hex4(v);
        return 0;
    }
    case VX_ANALOG_OUTPUT:
        // Element i belongs to the i-th lowest channel, as in the decoder; the
        // highest channel's value leads the text.
        for (DWORD i = 0; i < m_count; ++i) {
            float value = 0;
            const int c = NthLowestBit(m_mask, i);
            if (!get(i, value) || c < 0)
                return HS_CONVERSION_FAILED;
            const auto &scale = device.Scaling()[size_t(c)];
            long raw = 0;
            // A value that cannot be converted stops the write here, before its command is sent.
            if (DWORD st = ScaledToRaw(scale.low, scale.high, value, raw); st != 0)
                return st;
            text = Hex4(unsigned(raw)) + text;
        }
        return 0;
    case VX_COUNT_OUTPUT:
        for (DWORD i = 0; i < m_count; ++i) {
            WORD v = 0;
            if (!get(i, v))
                return HS_CONVERSION_FAILED;
            // Prepending puts the highest channel first: the values 1 and 2 give "00020001".
            text = Hex4(v) + text;
        }
        return 0;
    case VX_CHANNEL_COMMAND:
    case VX_CHANNEL_ATTRIBUTE: {
        // Length of the selector at the end of m_writeFrame: four digits for a command, five for
        // an attribute because of the "0" after them. It must match what BuildWriteFrame appended
        // last.
        const size_t lead = m_itemType == VX_CHANNEL_COMMAND ? 4 : 5;
        const std::string selector = m_writeFrame.substr(m_writeFrame.size() - lead);
        const int bytes = std::popcount(m_selector);
        // Goes from the highest channel down and puts the selector before each value. For an
        // attribute with selector 0100 and the values 1 and 2 this gives "01000" "02" "01000"
        // "01"; the first selector is then cut off.
        for (DWORD k = m_count; k-- > 0;) {
            DWORD v = 0;
            if (!get(k, v))
                return HS_CONVERSION_FAILED;
            text += selector;
            for (int b = bytes; b-- > 0;)
                PutHexByte(text, (v >> (8 * b)) & 0xFFu);
        }
        text.erase(0, lead); // the frame already ends with the first selector
        return 0;
    }
    default:
        return HS_UNKNOWN_ERROR;
    }
}

// ---- item: exchanges ----------------------------------------------------------

DWORD CVXSerialIOPoint::StatusField(CSerialWire &wire, std::string_view statusText)
{
    if (statusText.empty())
        return 0; // replies of attribute reads carry no status field
    const DWORD st = CheckStatusWord(statusText);
    // Learning which channels are bad takes a second exchange on the wire. If that one fails, its
    // error replaces the bad channel status, since the codes would be unusable.
    if (st == VX_BAD_CHANNEL_STATUS) {
        if (DWORD codes = ReadBadChannelCodes(wire, statusText); codes != 0)
            return codes;
    }
    return st;
}

// What follows reading a reply of known length: a bad terminator is reported
// only after the status field was evaluated and, for reads, the values were
// decoded.
DWORD CVXSerialIOPoint::ReplyTail(CSerialWire &wire, DWORD readStatus, const CWireReply &reply, uint8_t *buffer,
                                  DWORD size, bool decode)
{
    // With any other read error the fields of the reply cannot be relied on, so neither status nor
    // data is evaluated.
    if (readStatus != 0 && readStatus != VX_BAD_TERMINATOR)
        return readStatus;
    const DWORD status = StatusField(wire, reply.status);
    if (status != 0 && status != VX_BAD_CHANNEL_STATUS)
        return status;
    if (decode) {
        std::string_view rest = reply.data;
        // The decoder takes its fields from the end, so extra characters behind the last value
        // would shift every channel. Attributes are read from the front and need no trimming.
        if (m_itemType != VX_CHANNEL_COMMAND && m_itemType != VX_CHANNEL_ATTRIBUTE)
            rest = rest.substr(0, m_count * 4);
        DecodeValues(rest, *static_cast<CVXSerialDevice *>(m_device.get()), buffer, size);
    }
    if (readStatus != 0)
        return readStatus;
    return status;
}

DWORD CVXSerialIOPoint::ReadReply(CSerialWire &wire, uint8_t *buffer, DWORD size)
{
    CWireReply reply;
    const DWORD st = wire.ReadReply(size_t(m_replyHeadLength), size_t(m_replyDataLength), reply);
    return ReplyTail(wire, st, reply, buffer, size, true);
}

DWORD CVXSerialIOPoint::ReadExchange(CSerialWire &wire, uint8_t *buffer, DWORD size)
{
    if (DWORD st = wire.Send(m_readFrame); st != 0)
        return st;
    return ReadReply(wire, buffer, size);
}

DWORD CVXSerialIOPoint::RawReadReply(CSerialWire &wire, uint8_t *buffer, DWORD size)
{
    // For a reply of unknown length, the limit adds four characters to the buffer size: the
    // leading "A" and the three of checksum and terminator.
    if (m_replyHeadLength < 0) {
        std::string text;
        if (DWORD st = wire.ReadToTerminator(text, size_t(size) + 4); st != 0)
            return st;
        // The body without its checksum and terminator; the leading "A" is gone.
        const size_t n = text.size() >= 3 ? text.size() - 3 : 0;
        std::memcpy(buffer, text.data(), std::min<size_t>(n, size));
        // Records the true length of the body, even if the buffer took less of it, limited to the
        // largest value a short can hold.
        m_replyDataLength = short(std::min<size_t>(n, 0x7FFF));
        return 0;
    }
    CWireReply reply;
    // The whole body is requested as the status part, with no data part. It is passed on as it
    // came, without being checked as a status word.
    const DWORD st = wire.ReadReply(size_t(m_replyHeadLength), 0, reply);
    if (st != 0 && st != VX_BAD_TERMINATOR)
        return st;
    // Handed over even when the terminator is wrong.
    std::memcpy(buffer, reply.status.data(), std::min<size_t>(reply.status.size(), size));
    return st;
}

DWORD CVXSerialIOPoint::RawReadExchange(CSerialWire &wire, uint8_t *buffer, DWORD size)
{
    if (DWORD st = wire.Send(m_readFrame); st != 0)
        return st;
    return RawReadReply(wire, buffer, size);
}

// Asks the module to repeat its last reply instead of running the command again. The first three
// characters of the frame, ">" and the two address digits, are reused. The repeated reply has the
// format of the original and is read the same way.
DWORD CVXSerialIOPoint::ResendRead(CSerialWire &wire, uint8_t *buffer, DWORD size)
{
    if (DWORD st = wire.Send(CSerialWire::Frame(m_readFrame.substr(0, 3) + "!c")); st != 0)
        return st;
    return m_raw ? RawReadReply(wire, buffer, size) : ReadReply(wire, buffer, size);
}

DWORD CVXSerialIOPoint::ReadBadChannelCodes(CSerialWire &wire, std::string_view statusText)
{
    // One code character is expected per bit set in the status word, followed by three characters
    // of checksum and terminator. For status word 0005 that means reading 5 characters and keeping
    // 2.
    const size_t n = size_t(std::popcount(m_statusWord));
    const std::string frame = BuildFrame(FrameAddressOf(m_device.get()), 'O', statusText);
    // A damaged reply is answered by asking again, not by a resend: a resend
    // would repeat the reply of the data command.
    DWORD st = 0;
    // Only a wrong checksum leads to another round; a failed send or read returns at once. The
    // loop makes up to m_retryCount + 1 attempts of its own, apart from those counted in ReadData
    // and WriteData.
    for (WORD attempt = 0; attempt <= m_retryCount; ++attempt) {
        wire.Purge();
        if ((st = wire.Send(frame)) != 0)
            return st;
        if ((st = wire.ReadAcknowledge()) != 0)
            return st;
        std::string reply;
        if ((st = wire.ReadChars(n + 3, reply)) != 0)
            return st;
        st = CSerialWire::VerifyChecksum(reply);
        if (st == 0) {
            m_badChannelCodes = reply.substr(0, n);
            return 0;
        }
    }
    return st;
}

DWORD CVXSerialIOPoint::WriteReply(CSerialWire &wire)
{
    CWireReply reply;
    const DWORD st = wire.ReadReply(size_t(m_replyHeadLength), 0, reply);
    // A write reply has a status but no values. The null buffer is not touched because decoding is
    // off.
    return ReplyTail(wire, st, reply, nullptr, 0, false);
}

DWORD CVXSerialIOPoint::WriteExchange(CSerialWire &wire, const std::string &frame)
{
    if (DWORD st = wire.Send(frame); st != 0)
        return st;
    // Channel commands and attributes are answered by the acknowledgement alone.
    if (m_itemType == VX_CHANNEL_COMMAND || m_itemType == VX_CHANNEL_ATTRIBUTE)
        return wire.ReadAcknowledge();
    return WriteReply(wire);
}

DWORD CVXSerialIOPoint::RawWriteExchange(CSerialWire &wire, const std::string &frame)
{
    return wire.RawWriteExchange(frame);
}

DWORD CVXSerialIOPoint::ResendWrite(CSerialWire &wire)
{
    if (DWORD st = wire.Send(CSerialWire::Frame(m_writeFrame.substr(0, 3) + "!c")); st != 0)
        return st;
    return WriteReply(wire);
}

// ---- item: identification -----------------------------------------------------

DWORD CVXSerialIOPoint::CheckModuleId(CSerialWire &wire, CVXSerialDevice &device)
{
    // Compares the type code the module reports with the one configured for the device. A reply
    // that is not a hex number counts as a mismatch too.
    if (DWORD st = wire.Send(BuildFrame(BYTE(device.AddressNumber()), 'A')); st != 0)
        return st;
    CWireReply reply;
    if (DWORD st = wire.ReadReply(0, 4, reply); st != 0)
        return st;
    const auto id = ParseHexNumber(reply.data);
    return id && *id == device.ModuleTypeId() ? 0 : VX_MODULE_IDENTIFY_ERROR;
}

// Asks the module for the range of each point and stores the matching limits in the device's
// scaling table. DecodeValues and EncodeValues use that table for analog values, so this has to
// run before them.
DWORD CVXSerialIOPoint::ReadChannelRanges(CSerialWire &wire, CVXSerialDevice &device)
{
    const int n = std::min<int>(device.PointCount(), 16);
    if (n == 0 || !device.Module())
        return 0;
    // Every point: attribute mask 0000 and range flag 1.
    std::string request = Hex4((1u << n) - 1);
    // For four points the request is "000F" followed by "00001" four times, and the reply has two
    // characters per point, 8 in all.
    for (int p = 0; p < n; ++p)
        request += "00001";
    if (DWORD st = wire.Send(BuildFrame(BYTE(device.AddressNumber()), 'E', request)); st != 0)
        return st;
    CWireReply reply;
    if (DWORD st = wire.ReadReply(0, size_t(2 * n), reply); st != 0)
        return st;
    CVXAttrib attrib;
    if (!attrib.ParseReply(request, reply.data))
        return VX_BAD_CHECKSUM; // a reply that does not parse counts as damaged
    const CModule &module = *device.Module();
    for (int p = n - 1; p >= 0; --p) {
        const CChannel *channel = module.FindChannel(module.GetPointType(p));
        const CRange *range = channel ? channel->FindRange(attrib.GetRange(p)) : nullptr;
        // A point without a known channel or range keeps its previous scaling entry.
        if (!range)
            continue;
        device.Scaling()[size_t(p)] = {range->GetEncoding() > 3 ? 1u : 0u, range->GetMin(), range->GetMax(),
                                       range->GetEncoding()};
    }
    return 0;
}

DWORD CVXSerialIOPoint::ArmWatchdogOnUse(CSerialWire &wire, CVXSerialDevice &device)
{
    // Copy what the search needs while the registry lock is held.
    const int networkAddress = device.AddressNumber() - device.AddressNumber() % 10;
    // The network address is the device address rounded down to a multiple of ten, so device 37
    // looks for a device at 30 on the same resource. The delay is copied out because the sending
    // below happens after the search is over.
    bool found = false;
    bool foundSerial = false;
    DWORD networkDelayMs = 0;
    DeviceRegistry().ForEachDeviceOf(device.CommMgr().get(), [&](const std::shared_ptr<CDevice> &d) {
        if (found || d->Address() != std::to_string(networkAddress))
            return;
        found = true;
        if (auto *serial = dynamic_cast<CVXSerialDevice *>(d.get())) {
            foundSerial = true;
            networkDelayMs = serial->WatchdogDelayMs();
        }
    });
    auto exchange = [&wire](const std::string &frame) -> DWORD {
        if (DWORD st = wire.Send(frame); st != 0)
            return st;
        return wire.ReadAckAndTerminator();
    };
    const bool onUse = device.WatchdogMode() == 2;
    if (onUse) {
        if (DWORD st = exchange(BuildFrame(BYTE(device.AddressNumber()), 'Q', "0014")); st != 0)
            return st;
    }
    if (!found)
        return 0;
    if (!foundSerial)
        return HS_UNKNOWN_ERROR;
    // The delay goes out in units of ten milliseconds as four hex digits: 5000 ms becomes 500,
    // sent as "01F4". Larger values are held at FFFF.
    if (onUse)
        return exchange(BuildFrame(BYTE(networkAddress), 'Q', Hex4(std::min<DWORD>(networkDelayMs / 10, 0xFFFF))));
    return 0;
}

// Runs three steps in a fixed order and stops at the first failure. The module type comes first
// because the range lookup uses the channel tables of the configured module. Raw items skip all of
// it. The caller clears the pending flag, so a failed identification is tried again later.
DWORD CVXSerialIOPoint::Identify(CSerialWire &wire, CTask &task, CVXSerialDevice &device)
{
    wire.Purge();
    if (m_raw)
        return 0;
    DWORD st = CheckModuleId(wire, device);
    if (st == 0)
        st = ReadChannelRanges(wire, device);
    if (st == 0)
        st = ArmWatchdogOnUse(wire, device);
    if (st != 0) {
        task.SetDataStatus(DATA_BAD);
        return st;
    }
    wire.Purge();
    return 0;
}

// ---- item: bad channels -------------------------------------------------------

DWORD CVXSerialIOPoint::BadChannelStatus(CTask &task, const CVXSerialIOPoint &memberItem)
{
    // Narrows the report of the last exchange to the channels of one item and stores the outcome
    // in that item's task. For a batch, this item did the exchange while memberItem supplies only
    // the mask and count.
    auto *device = static_cast<CVXSerialDevice *>(m_device.get());
    const VXBadChannelReport report{m_statusWord, m_badChannelCodes, device->Module().get()};
    const DWORD status = ::BadChannelStatus(report, {memberItem.Mask(), memberItem.Count()});
    std::lock_guard lock(task.ObjectLock());
    task.WriteSlot().status = status;
    return status;
}

// For a batch the individual status goes to each member, while the batch keeps the general code.
// Complete looks for exactly that code to know that it must use the members' own statuses.
DWORD CVXSerialIOPoint::EvaluateBadChannels(CTask &task)
{
    if (auto *batch = dynamic_cast<CVXBatchReadTask *>(&task)) {
        for (const auto &member : batch->Members())
            if (auto *mi = dynamic_cast<CVXSerialIOPoint *>(member->Item().get()))
                BadChannelStatus(*member, *mi);
        return VX_BAD_CHANNEL_STATUS;
    }
    return BadChannelStatus(task, *this);
}

// ---- item: read and write -----------------------------------------------------

bool CVXSerialIOPoint::CountAttempt(AttemptCounter &n, bool counted, bool retry, DWORD code, DWORD result) const
{
    // Two budgets are kept apart: one extra attempt after a module power-up and m_retryCount for
    // everything else. With a retry count of 3, the fourth ordinary failure ends the loop, as does
    // the second power-up. A raw item also charges timeouts and watchdog errors to the power-up
    // budget.
    if (counted) {
        const bool powerUp = m_raw ? (code == VX_POWER_UP_CLEAR_EXPECTED || code == VX_MODULE_WATCHDOG_TIMEOUT ||
                                      result == HS_TIMEOUT)
                                   : result == VX_POWER_UP_CLEAR_SENT;
        (powerUp ? n.powerUp : n.general)++;
    }
    return retry && n.general <= m_retryCount && n.powerUp <= 1;
}

// Decides what follows an attempt: done, repeat the command, ask for the reply again, or give up.
// Some outcomes are moved from code to result and code is set to 0, so callers must look at both.
// Reads and writes differ for a power-up and for a wrong module type.
CVXSerialIOPoint::AttemptOutcome CVXSerialIOPoint::ClassifyAttempt(DWORD &code, DWORD &result, bool reading,
                                                                  CTask &task, CVXSerialDevice &device,
                                                                  CSerialWire &wire)
{
    AttemptOutcome out;
    switch (code) {
    case 0:
        break;
    case HS_TIMEOUT: // the module may have changed: identify it again
        device.SetIdentificationPending(true);
        result = HS_TIMEOUT;
        code = 0;
        out.retry = true;
        break;
    case VX_POWER_UP_CLEAR_EXPECTED:
        wire.Purge();
        out.retry = true;
        // For a non-raw write the notice is moved to result, which lets CountAttempt charge the
        // power-up budget. In the other cases the code stays as it is.
        if (!reading && !m_raw) {
            result = VX_POWER_UP_CLEAR_SENT;
            code = 0;
        }
        break;
    case VX_MODULE_CHECKSUM_ERROR: // the module saw a damaged command
    case VX_MODULE_WATCHDOG_TIMEOUT: // communications watchdog
        out.retry = true;
        break;
    case VX_BAD_CHECKSUM: // a damaged reply: ask for it again
        out.retry = true;
        out.resend = true;
        break;
    case VX_MODULE_IDENTIFY_ERROR:
        // Final for a write, whose loop does not identify the module again. A read sets the
        // pending flag, and its next attempt starts with Identify.
        if (!reading) {
            out.fail = true;
            break;
        }
        device.SetIdentificationPending(true);
        result = VX_MODULE_IDENTIFY_ERROR;
        out.retry = true;
        break;
    case VX_BAD_CHANNEL_STATUS:
        result = EvaluateBadChannels(task);
        code = 0;
        break;
    default:
        out.fail = true;
        break;
    }
    return out;
}

DWORD CVXSerialIOPoint::ReadData(CCommMgr &resource, CTask &task)
{
    auto *device = dynamic_cast<CVXSerialDevice *>(m_device.get());
    auto *port = dynamic_cast<CCommRS232Mgr *>(&resource);
    TaskSlot &slot = task.WriteSlot();
    if (!device || !port) {
        task.SetDataStatus(DATA_BAD);
        return HS_UNKNOWN_ERROR;
    }
    // Cleared before the first attempt, so a failed read does not leave values of an earlier one
    // in the slot.
    if (slot.data)
        std::memset(slot.data, 0, slot.size);
    if (m_access == VX_ACCESS_WRITE) {
        task.SetDataStatus(DATA_BAD);
        return HS_ITEM_WRITE_ONLY;
    }
    CSerialWire wire(*port);
    AttemptCounter n;
    bool resend = false;
    DWORD code = 0;
    DWORD result = 0;
    for (;;) {
        // Reset on every pass, so the returned result describes the last attempt and not an
        // earlier one that was overcome.
        result = 0;
        bool retry = false;
        bool classify = true;
        wire.Purge();
        if (resend) {
            code = ResendRead(wire, slot.data, slot.size);
        } else if (m_raw) {
            code = RawReadExchange(wire, slot.data, slot.size);
            // A raw item repeats a command refused after power-up at once, within the same
            // attempt; only a second refusal is classified and counted.
            if (code == VX_POWER_UP_CLEAR_EXPECTED)
                code = RawReadExchange(wire, slot.data, slot.size);
        } else if (device->IdentificationPending()) {
            code = Identify(wire, task, *device);
            if (code == 0) {
                device->SetIdentificationPending(false);
                code = ReadExchange(wire, slot.data, slot.size);
            } else if (code == VX_POWER_UP_CLEAR_EXPECTED) {
                // The power-up notice met during identification bypasses ClassifyAttempt. Setting
                // result here makes CountAttempt charge the power-up budget, and since the pending
                // flag is still set, the next pass identifies again.
                result = VX_POWER_UP_CLEAR_SENT;
                wire.Purge();
                retry = true;
                classify = false;
            }
        } else {
            code = ReadExchange(wire, slot.data, slot.size);
        }
        if (classify) {
            const auto outcome = ClassifyAttempt(code, result, true, task, *device, wire);
            if (outcome.fail) {
                task.SetDataStatus(DATA_BAD);
                return code >= 32768 && code <= 33792 ? code : DWORD(HS_UNKNOWN_ERROR);
            }
            retry = outcome.retry;
            resend = outcome.resend;
        }
        // A pass that succeeded is not counted. Testing code alone would not do, because a timeout
        // has its code set to 0 as well and shows only in retry.
        if (!CountAttempt(n, !(classify && code == 0 && !retry), retry, code, result))
            break;
    }
    task.SetDataStatus(code == 0 ? DATA_GOOD : DATA_BAD);
    // The result goes first, since ClassifyAttempt moves timeouts and bad channel statuses there
    // and clears the code.
    return result != 0 ? result : code;
}

DWORD CVXSerialIOPoint::WriteData(CCommMgr &resource, CTask &task)
{
    auto *device = dynamic_cast<CVXSerialDevice *>(m_device.get());
    auto *port = dynamic_cast<CCommRS232Mgr *>(&resource);
    if (!device || !port) {
        task.SetDataStatus(DATA_BAD);
        return HS_UNKNOWN_ERROR;
    }
    CSerialWire wire(*port);
    TaskSlot &slot = task.WriteSlot();
    // Works on a copy: m_writeFrame must stay without values and framing, because EncodeValues
    // takes the selector from its end and the next write starts from it again.
    std::string frame = m_writeFrame;
    DWORD result = 0;
    if (!m_raw) {
        // Identification comes before EncodeValues because it loads the scaling that analog values
        // are converted with. After a power-up notice it is repeated once, and the notice stays in
        // result, to be returned if the write itself then succeeds.
        if (device->IdentificationPending()) {
            DWORD st = Identify(wire, task, *device);
            if (st == VX_POWER_UP_CLEAR_EXPECTED) {
                result = VX_POWER_UP_CLEAR_SENT;
                st = Identify(wire, task, *device);
                if (st == VX_POWER_UP_CLEAR_EXPECTED)
                    st = 0;
            }
            if (st != 0)
                return st;
        }
        device->SetIdentificationPending(false);
        std::string data;
        if (DWORD st = EncodeValues(data, *device, slot.data, slot.size); st != 0) {
            task.SetDataStatus(DATA_BAD);
            return st;
        }
        frame += data;
    }
    // Framing is done last so that it encloses the appended values. The finished frame is reused
    // unchanged for each repeated attempt.
    frame = CSerialWire::Frame(frame);

    AttemptCounter n;
    bool resend = false;
    bool lastTimedOut = false;
    DWORD code = 0;
    for (;;) {
        bool retry = false;
        wire.Purge();
        // After a damaged reply only the reply is requested again, so a command the module has
        // already carried out is not sent twice. Other retries send the whole frame.
        code = resend ? ResendWrite(wire) : m_raw ? RawWriteExchange(wire, frame) : WriteExchange(wire, frame);
        resend = false;
        // Must be noted before ClassifyAttempt, which sets the code of a timeout to 0.
        lastTimedOut = code == HS_TIMEOUT;
        const auto outcome = ClassifyAttempt(code, result, false, task, *device, wire);
        if (outcome.fail) {
            task.SetDataStatus(DATA_BAD);
            return code;
        }
        retry = outcome.retry;
        resend = outcome.resend;
        if (!CountAttempt(n, retry, retry, code, result))
            break;
    }
    // The result belongs to the last attempt: a write that timed out and then
    // went through is a success, one that timed out every time a failure.
    if (lastTimedOut)
        code = HS_TIMEOUT;
    else if (result == HS_TIMEOUT)
        result = 0;
    task.SetDataStatus(code == 0 ? DATA_GOOD : DATA_BAD);
    return code != 0 ? code : result;
}
