// The serial items' view of one exchange on their port: the buffered link
// and the wire codec under the names the exchanges use.
#ifndef VX_SERIAL_SERIAL_WIRE_H
#define VX_SERIAL_SERIAL_WIRE_H

#include <string>
#include <string_view>

#include "serial/raw_commands.h"
#include "serial/serial_link.h"
#include "serial/wire_codec.h"

class CSerialWire {
public:
    explicit CSerialWire(ISerialPortIO &port) : m_link(port) {}

    DWORD Purge() { return m_link.Purge(VX_PURGE_ALL); }
    DWORD Send(std::string_view frame) { return m_link.Write(frame); }
    DWORD ReadAcknowledge() { return ::ReadAcknowledge(m_link); }
    // Exactly n characters; 32828 with what arrived.
    DWORD ReadChars(size_t n, std::string &out)
    {
        out.assign(n, '\0');
        size_t got = 0;
        const DWORD st = m_link.Read({reinterpret_cast<uint8_t *>(out.data()), n}, got);
        out.resize(got);
        return st;
    }
    // A reply read up to its terminator, bounded by maxLength characters.
    // The acknowledgement and a reply of known length; 33154 leaves the reply
    // filled in for the status field.
    DWORD ReadReply(size_t headLength, size_t dataLength, CWireReply &reply)
    {
        return ::ReadReply(m_link, headLength, dataLength, reply);
    }
    DWORD ReadAckAndTerminator() { return ::ReadAckAndTerminator(m_link); }
    DWORD ReadToTerminator(std::string &out, size_t maxLength) { return ::ReadToTerminator(m_link, out, maxLength); }
    DWORD RawWriteExchange(std::string_view frame) { return ::RawWriteExchange(m_link, frame); }

    // content + checksum of everything after ">" + carriage return.
    static std::string Frame(std::string_view content) { return FinishFrame(content); }
    static DWORD VerifyChecksum(std::string_view reply) { return ::VerifyChecksum(reply); }
    static DWORD CheckTerminator(char c) { return ::CheckTerminator(c); }

private:
    CSerialLink m_link;
};

#endif
