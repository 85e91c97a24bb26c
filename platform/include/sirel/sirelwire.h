// The wire protocol between the session library and a network module (or its
// simulator), over one TCP connection per session and host.
//
// Framing: every message is a frame of a 32-bit little-endian body length L
// (1 <= L <= kMaxFrame) followed by L body bytes. A length of 0 or above
// kMaxFrame, a body that does not decode, or bytes left over after a message
// are protocol errors: the receiver closes the connection.
//
// Body: one kind byte, then the fields of that kind, all little-endian:
//   u8/u16/u32/u64/i32  fixed-width integers
//   name   u16 n (n <= kMaxName), then n UTF-16 code units
//   value  u16 type tag (osdynam.h), then by type:
//            OSD_EMPTY    nothing
//            OSD_BOOL     u8 0 or 1
//            OSD_DOUBLE   u64 IEEE-754 bits
//            OSD_INTEGER  u64 two's complement
//            OSD_ANSI     u32 n (n <= kMaxText), n bytes
//            OSD_UNICODE  u32 n (n <= kMaxText), n UTF-16 code units
//
// Library -> module:
//   0x01 Hello        u32 kMagic, u16 version      first frame of a connection
//   0x02 Subscribe    u32 subscription id, name    the item name after the host,
//                                                  e.g. "VX\1\00" or "GL\Flow"
//   0x03 Unsubscribe  u32 subscription id
//   0x04 Write        u32 request id, u16 n (1 <= n <= kMaxGroup),
//                     n x (u32 subscription id, value)
//   0x05 Ping         u32 sequence
// Module -> library:
//   0x81 Welcome      u32 kMagic, u16 version      answer to Hello
//   0x82 Confirm      u32 subscription id          the item exists
//   0x83 Data         u32 subscription id, u32 flags (SIREL_DATA_* bits only),
//                     value if bit 0, u32 status bits if bit 1,
//                     u64 FILETIME if bit 2
//   0x84 WriteAck     u32 request id, i32 HRESULT  first failure of the
//                                                  request's writes, or S_OK
//   0x85 Pong         u32 sequence                 answer to Ping
//   0x86 Status       u32 subscription id, i32 code, i32 HRESULT
//                                                  e.g. an unknown item
//
// A module confirms each subscription, then sends the item's value (flags 7),
// then every change; a write that changes an item is echoed as Data to every
// subscription of the item. Frames of unknown kinds are protocol errors.
#ifndef VX_SIREL_SIRELWIRE_H
#define VX_SIREL_SIRELWIRE_H

#include <sirel/osdynam.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sirel::wire {

inline constexpr uint32_t kMagic = 0x4C524953; // "SIRL"
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kMaxFrame = 65536;
inline constexpr size_t kMaxText = 16384;
inline constexpr size_t kMaxName = 255;
inline constexpr size_t kMaxGroup = 256;

enum class Kind : uint8_t {
    Hello = 0x01,
    Subscribe = 0x02,
    Unsubscribe = 0x03,
    Write = 0x04,
    Ping = 0x05,
    Welcome = 0x81,
    Confirm = 0x82,
    Data = 0x83,
    WriteAck = 0x84,
    Pong = 0x85,
    Status = 0x86,
};

struct Hello {
    uint32_t magic = kMagic;
    uint16_t version = kVersion;
};
struct Welcome {
    uint32_t magic = kMagic;
    uint16_t version = kVersion;
};
struct Subscribe {
    uint32_t subId = 0;
    std::u16string name;
};
struct Unsubscribe {
    uint32_t subId = 0;
};
struct WriteEntry {
    uint32_t subId = 0;
    OsdValue value;
};
struct Write {
    uint32_t requestId = 0;
    std::vector<WriteEntry> entries;
};
struct Ping {
    uint32_t seq = 0;
};
struct Confirm {
    uint32_t subId = 0;
};
struct Data {
    uint32_t subId = 0;
    uint32_t flags = 0;
    OsdValue value;
    uint32_t status = 0;
    uint64_t time = 0;
};
struct WriteAck {
    uint32_t requestId = 0;
    int32_t result = 0;
};
struct Pong {
    uint32_t seq = 0;
};
struct Status {
    uint32_t subId = 0;
    int32_t code = 0;
    int32_t result = 0;
};

using Message = std::variant<Hello, Welcome, Subscribe, Unsubscribe, Write, Ping, Confirm, Data,
                             WriteAck, Pong, Status>;

// Bytes that one value takes on the wire (type tag included).
size_t EncodedSize(const OsdValue &value);
// A value the protocol can carry: a text of at most kMaxText characters.
bool IsCarriable(const OsdValue &value);

// The whole frame (length prefix included); nullopt when the message breaks a
// limit (a name, text or group too long, a frame too big).
std::optional<std::string> Encode(const Message &message);
// One frame body; nullopt for anything that is not exactly one valid message.
std::optional<Message> Decode(std::string_view body);

// Cuts a byte stream into frame bodies.
class FrameSplitter {
public:
    enum class Result { NeedMore, Frame, Bad };
    void Feed(std::span<const char> bytes) { m_buffer.append(bytes.data(), bytes.size()); }
    // Frame: body holds the next frame's body. Bad: a length outside the limits
    // came; the stream cannot be trusted any longer.
    Result Next(std::string &body);
    size_t Buffered() const { return m_buffer.size() - m_offset; }

private:
    std::string m_buffer;
    size_t m_offset = 0;
};

} // namespace sirel::wire

#endif
