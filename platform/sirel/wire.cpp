// Encoding and decoding of the session wire protocol (see sirelwire.h).
#include <sirel/sirelwire.h>

#include <bit>
#include <cstring>

namespace sirel::wire {
namespace {

// Turns messages into length-prefixed frames and back, and cuts a byte stream into frames. Encode
// lets EncodeVisitor put the kind byte and fields through a Writer, whose Finish fills in the
// length; Decode runs DecodeBody on a Reader over a body without that length, as
// FrameSplitter::Next delivers it. Numbers are little-endian, and each field must be read in the
// order it was written, so a change to one side needs the same change on the other. Limits on
// names, texts, groups and frames are checked in both directions.
class Writer {
public:
    Writer() { m_out.resize(4); } // room for the length

    void U8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    // Low byte first: 0x1234 goes out as 34 12. The wider writers build on this one, so the byte
    // order is the same whatever the host's.
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

    // Writes a 16-bit count of UTF-16 units, then the units. Nothing is written for a name that is
    // too long.
    bool Name(std::u16string_view n)
    {
        if (n.size() > kMaxName)
            return false;
        U16(static_cast<uint16_t>(n.size()));
        Units(n);
        return true;
    }

    // Writes a 16-bit type tag, then the content: one byte for a boolean, eight for a number, or a
    // 32-bit length and the characters for a text. EncodedSize must be kept in step with this
    // layout.
    bool Value(const OsdValue &v)
    {
        if (!IsCarriable(v))
            return false;
        const WORD type = v.Type();
        U16(type);
        switch (type) {
        case OSD_BOOL: {
            bool b = false;
            (void)v.GetBool(b);
            U8(b ? 1 : 0);
            return true;
        }
        case OSD_DOUBLE: {
            double d = 0;
            (void)v.GetDouble(d);
            // The bit pattern is sent unchanged, so NaN, infinities and negative zero arrive as
            // they were.
            U64(std::bit_cast<uint64_t>(d));
            return true;
        }
        case OSD_INTEGER: {
            int64_t i = 0;
            (void)v.GetInteger(i);
            U64(static_cast<uint64_t>(i));
            return true;
        }
        case OSD_ANSI: {
            std::string s;
            (void)v.GetAnsi(s);
            U32(static_cast<uint32_t>(s.size()));
            m_out.append(s);
            return true;
        }
        case OSD_UNICODE: {
            std::u16string w;
            (void)v.GetWide(w);
            U32(static_cast<uint32_t>(w.size()));
            Units(w);
            return true;
        }
        default:
            return true; // empty: the tag alone
        }
    }

    // Completes the frame and gives the buffer away, so the Writer is not to be used afterwards.
    // An empty or oversized body is refused, matching what FrameSplitter accepts.
    std::optional<std::string> Finish()
    {
        const size_t body = m_out.size() - 4;
        if (body == 0 || body > kMaxFrame)
            return std::nullopt;
        // The length excludes its own four bytes: a body of 300 bytes (0x12C) gets the prefix 2C
        // 01 00 00.
        for (int i = 0; i < 4; ++i)
            m_out[i] = static_cast<char>((body >> (8 * i)) & 0xFF);
        return std::move(m_out);
    }

private:
    // The UTF-16 units of a text, without its length.
    void Units(std::u16string_view text)
    {
        for (char16_t c : text)
            U16(c);
    }

    std::string m_out;
};

// Reads fields from a body it does not own, so the bytes must outlive it. A failed read may
// already have moved the position or consumed part of a field; callers give up on the whole
// message then.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    bool U8(uint8_t &v)
    {
        // m_pos never passes the end, so this subtraction cannot wrap.
        if (m_in.size() - m_pos < 1)
            return false;
        v = static_cast<uint8_t>(m_in[m_pos++]);
        return true;
    }
    bool U16(uint16_t &v)
    {
        uint8_t a = 0, b = 0;
        if (!U8(a) || !U8(b))
            return false;
        v = static_cast<uint16_t>(a | (b << 8));
        return true;
    }
    bool U32(uint32_t &v)
    {
        uint16_t a = 0, b = 0;
        if (!U16(a) || !U16(b))
            return false;
        v = a | (static_cast<uint32_t>(b) << 16);
        return true;
    }
    bool U64(uint64_t &v)
    {
        uint32_t a = 0, b = 0;
        if (!U32(a) || !U32(b))
            return false;
        v = a | (static_cast<uint64_t>(b) << 32);
        return true;
    }
    bool I32(int32_t &v)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }

    bool Name(std::u16string &out)
    {
        uint16_t n = 0;
        return U16(n) && n <= kMaxName && Units(n, out);
    }

    bool Value(OsdValue &out)
    {
        uint16_t type = 0;
        if (!U16(type))
            return false;
        switch (type) {
        case OSD_EMPTY:
            out.Clear();
            return true;
        case OSD_BOOL: {
            uint8_t b = 0;
            // Only 0 and 1 are accepted, the two bytes Writer produces.
            if (!U8(b) || b > 1)
                return false;
            out.SetBool(b != 0);
            return true;
        }
        case OSD_DOUBLE: {
            uint64_t bits = 0;
            if (!U64(bits))
                return false;
            out.SetDouble(std::bit_cast<double>(bits));
            return true;
        }
        case OSD_INTEGER: {
            uint64_t bits = 0;
            if (!U64(bits))
                return false;
            out.SetInteger(static_cast<int64_t>(bits));
            return true;
        }
        case OSD_ANSI: {
            uint32_t n = 0;
            // The length comes from the sender, so it is held against both the limit and the bytes
            // really present before anything is copied.
            if (!U32(n) || n > kMaxText || Remaining() < n)
                return false;
            out.SetAnsi(m_in.substr(m_pos, n));
            m_pos += n;
            return true;
        }
        case OSD_UNICODE: {
            uint32_t n = 0;
            std::u16string w;
            // n counts UTF-16 units here, not bytes; Units checks that twice as many bytes are
            // left.
            if (!U32(n) || n > kMaxText || !Units(n, w))
                return false;
            out.SetWide(w);
            return true;
        }
        // The size of an unknown type's content cannot be told, so nothing after it could be read
        // either.
        default:
            return false;
        }
    }

    size_t Remaining() const { return m_in.size() - m_pos; }
    bool AtEnd() const { return m_pos == m_in.size(); }

private:
    // n UTF-16 units; out is set only when all of them are there.
    bool Units(size_t n, std::u16string &out)
    {
        // Halving what remains avoids an overflow in 2 * n, and testing first means a false length
        // never causes a large allocation. With 7 bytes left, 3 units fit and 4 do not.
        if (Remaining() / 2 < n)
            return false;
        std::u16string s(n, u'\0');
        for (auto &c : s) {
            uint16_t u = 0;
            (void)U16(u);
            c = static_cast<char16_t>(u);
        }
        out = std::move(s);
        return true;
    }

    std::string_view m_in;
    size_t m_pos = 0;
};

// The three bits that say which parts a Data message carries: 1 for the value, 2 for the status, 4
// for the time. A new part needs a bit here and a step in both encoder and decoder.
constexpr uint32_t kKnownDataFlags = 0x7;

// One overload per message type; each writes its kind byte first. A false result can leave half a
// message in the Writer, which Encode then discards.
struct EncodeVisitor {
    Writer &w;

    bool operator()(const Hello &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Hello));
        w.U32(m.magic);
        w.U16(m.version);
        return true;
    }
    bool operator()(const Welcome &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Welcome));
        w.U32(m.magic);
        w.U16(m.version);
        return true;
    }
    bool operator()(const Subscribe &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Subscribe));
        w.U32(m.subId);
        return w.Name(m.name);
    }
    bool operator()(const Unsubscribe &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Unsubscribe));
        w.U32(m.subId);
        return true;
    }
    bool operator()(const Write &m)
    {
        // Checked before the count is narrowed to 16 bits. DecodeBody refuses the same empty and
        // oversized groups.
        if (m.entries.empty() || m.entries.size() > kMaxGroup)
            return false;
        w.U8(static_cast<uint8_t>(Kind::Write));
        w.U32(m.requestId);
        w.U16(static_cast<uint16_t>(m.entries.size()));
        for (const auto &e : m.entries) {
            w.U32(e.subId);
            if (!w.Value(e.value))
                return false;
        }
        return true;
    }
    bool operator()(const Ping &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Ping));
        w.U32(m.seq);
        return true;
    }
    bool operator()(const Confirm &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Confirm));
        w.U32(m.subId);
        return true;
    }
    bool operator()(const Data &m)
    {
        if (m.flags & ~kKnownDataFlags)
            return false;
        w.U8(static_cast<uint8_t>(Kind::Data));
        w.U32(m.subId);
        w.U32(m.flags);
        // Parts follow in the fixed order value, status, time, and absent ones take no space.
        // Flags of 5 mean a value directly followed by the time.
        if ((m.flags & 1) && !w.Value(m.value))
            return false;
        if (m.flags & 2)
            w.U32(m.status);
        if (m.flags & 4)
            w.U64(m.time);
        return true;
    }
    bool operator()(const WriteAck &m)
    {
        w.U8(static_cast<uint8_t>(Kind::WriteAck));
        w.U32(m.requestId);
        w.I32(m.result);
        return true;
    }
    bool operator()(const Pong &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Pong));
        w.U32(m.seq);
        return true;
    }
    bool operator()(const Status &m)
    {
        w.U8(static_cast<uint8_t>(Kind::Status));
        w.U32(m.subId);
        w.I32(m.code);
        w.I32(m.result);
        return true;
    }
};

// Reads the kind byte and then that kind's fields. A short or invalid field and an unknown kind
// all end in nullopt; bytes left over are for Decode to notice.
std::optional<Message> DecodeBody(Reader &r)
{
    uint8_t kind = 0;
    if (!r.U8(kind))
        return std::nullopt;
    switch (static_cast<Kind>(kind)) {
    case Kind::Hello: {
        Hello m;
        if (r.U32(m.magic) && r.U16(m.version))
            return m;
        break;
    }
    case Kind::Welcome: {
        Welcome m;
        if (r.U32(m.magic) && r.U16(m.version))
            return m;
        break;
    }
    case Kind::Subscribe: {
        Subscribe m;
        if (r.U32(m.subId) && r.Name(m.name))
            return m;
        break;
    }
    case Kind::Unsubscribe: {
        Unsubscribe m;
        if (r.U32(m.subId))
            return m;
        break;
    }
    case Kind::Write: {
        Write m;
        uint16_t n = 0;
        // The count is bounded before resize, so a message cannot ask for more than kMaxGroup
        // entries.
        if (!r.U32(m.requestId) || !r.U16(n) || n == 0 || n > kMaxGroup)
            break;
        m.entries.resize(n);
        for (auto &e : m.entries)
            if (!r.U32(e.subId) || !r.Value(e.value))
                return std::nullopt;
        return m;
    }
    case Kind::Ping: {
        Ping m;
        if (r.U32(m.seq))
            return m;
        break;
    }
    case Kind::Confirm: {
        Confirm m;
        if (r.U32(m.subId))
            return m;
        break;
    }
    case Kind::Data: {
        Data m;
        // An unknown flag would announce a part of unknown size, so the message is refused, not
        // read in part.
        if (!r.U32(m.subId) || !r.U32(m.flags) || (m.flags & ~kKnownDataFlags))
            break;
        if ((m.flags & 1) && !r.Value(m.value))
            break;
        if ((m.flags & 2) && !r.U32(m.status))
            break;
        if ((m.flags & 4) && !r.U64(m.time))
            break;
        return m;
    }
    case Kind::WriteAck: {
        WriteAck m;
        if (r.U32(m.requestId) && r.I32(m.result))
            return m;
        break;
    }
    case Kind::Pong: {
        Pong m;
        if (r.U32(m.seq))
            return m;
        break;
    }
    case Kind::Status: {
        Status m;
        if (r.U32(m.subId) && r.I32(m.code) && r.I32(m.result))
            return m;
        break;
    }
    }
    return std::nullopt;
}

} // namespace

// Gives the bytes Writer::Value produces, tag included, without encoding: 2 + 1 for a boolean, 2 +
// 8 for a number, 2 + 4 plus the characters for a text. A wide text of three units takes 6 + 2 * 3
// = 12.
size_t EncodedSize(const OsdValue &value)
{
    switch (value.Type()) {
    case OSD_BOOL:
        return 3;
    case OSD_DOUBLE:
    case OSD_INTEGER:
        return 10;
    case OSD_ANSI:
        return 6 + value.TextLength();
    case OSD_UNICODE:
        return 6 + 2 * value.TextLength();
    default:
        return 2;
    }
}

bool IsCarriable(const OsdValue &value) { return value.TextLength() <= kMaxText; }

std::optional<std::string> Encode(const Message &message)
{
    Writer w;
    if (!std::visit(EncodeVisitor{w}, message))
        return std::nullopt;
    return w.Finish();
}

std::optional<Message> Decode(std::string_view body)
{
    Reader r(body);
    auto m = DecodeBody(r);
    // Leftover bytes mean that sender and receiver disagree on the layout, so the message is
    // refused even though its fields could be read.
    if (!m || !r.AtEnd())
        return std::nullopt;
    return m;
}

// Takes the next whole frame from the buffer and puts its body, without the length, into body.
// Call it until it stops returning Frame, since one received block may hold several; body is left
// alone on the other results.
FrameSplitter::Result FrameSplitter::Next(std::string &body)
{
    const size_t avail = m_buffer.size() - m_offset;
    if (avail < 4) {
        // Everything has been consumed, so the buffer can be emptied without moving any bytes.
        if (m_offset > 0 && avail == 0) {
            m_buffer.clear();
            m_offset = 0;
        }
        return Result::NeedMore;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(m_buffer.data() + m_offset);
    const uint32_t len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    // Nothing is skipped on a bad length, as the start of the next frame is then unknown; further
    // calls return Bad again.
    if (len == 0 || len > kMaxFrame)
        return Result::Bad;
    // The length stays in the buffer and is read again once more bytes have come.
    if (avail - 4 < len)
        return Result::NeedMore;
    body.assign(m_buffer, m_offset + 4, len);
    m_offset += 4 + len;
    // Drop what was consumed once it is a good share of the buffer.
    if (m_offset > 65536 && m_offset * 2 > m_buffer.size()) {
        // Erasing moves the rest to the front, so it is put off until it pays: an offset of 70000
        // in a buffer of 100000 is dropped, while the same offset in 200000 is kept.
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    return Result::Frame;
}

} // namespace sirel::wire
