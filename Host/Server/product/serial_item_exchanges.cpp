// Serial items: one exchange of a command and its reply on the port (reads,
// writes, raw commands, resends and the bad channel codes).
#include "product/serial_items.h"

#include <bit>
#include <cstring>

#include "core/status.h"
#include "product/item_types.h"
#include "product/serial_item_helpers.h"
#include "serial/serial_wire.h"

using vxserial::FrameAddressOf;

DWORD CVXSerialIOPoint::StatusField(CSerialWire &wire, std::string_view statusText)
{
    if (statusText.empty())
        return 0; // replies of attribute reads carry no status field
    const DWORD st = CheckStatusWord(statusText);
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
    if (readStatus != 0 && readStatus != VX_BAD_TERMINATOR)
        return readStatus;
    const DWORD status = StatusField(wire, reply.status);
    if (status != 0 && status != VX_BAD_CHANNEL_STATUS)
        return status;
    if (decode) {
        std::string_view rest = reply.data;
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
    if (m_replyHeadLength < 0) {
        std::string text;
        if (DWORD st = wire.ReadToTerminator(text, size_t(size) + 4); st != 0)
            return st;
        // The body without its checksum and terminator; the leading "A" is gone.
        const size_t n = text.size() >= 3 ? text.size() - 3 : 0;
        std::memcpy(buffer, text.data(), std::min<size_t>(n, size));
        m_replyDataLength = short(std::min<size_t>(n, 0x7FFF));
        return 0;
    }
    CWireReply reply;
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

DWORD CVXSerialIOPoint::ResendRead(CSerialWire &wire, uint8_t *buffer, DWORD size)
{
    if (DWORD st = wire.Send(CSerialWire::Frame(m_readFrame.substr(0, 3) + "!c")); st != 0)
        return st;
    return m_raw ? RawReadReply(wire, buffer, size) : ReadReply(wire, buffer, size);
}

DWORD CVXSerialIOPoint::ReadBadChannelCodes(CSerialWire &wire, std::string_view statusText)
{
    const size_t n = size_t(std::popcount(m_statusWord));
    const std::string frame = BuildFrame(FrameAddressOf(m_device.get()), 'O', statusText);
    // A damaged reply is answered by asking again, not by a resend: a resend
    // would repeat the reply of the data command.
    DWORD st = 0;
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
