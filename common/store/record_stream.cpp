/*
 * Converts a record between an array of VARIANTs and a flat byte stream. Each element is its
 * two-byte VARTYPE followed by the value: nothing for VT_NULL, a four-byte length and the bytes
 * for VT_BSTR, the plain value bytes for fixed-size types. There is no header or element count, so
 * a reader must understand each type to find the next element. Both directions work through a
 * memory buffer, and the public functions return 0 for success and 1 for failure.
 */
#include <common/record_stream.h>

#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include <common/record_access.h>
#include <common/vartypes.h>

// The value bytes of a VARIANT are its own in-memory bytes.
static_assert(std::endian::native == std::endian::little);

namespace {

// Decoded elements, cleared when the list goes.
class VariantList {
public:
    VariantList() = default;
    ~VariantList()
    {
        for (VARIANT &v : m_items)
            VariantClear(&v);
    }
    VariantList(const VariantList &) = delete;
    VariantList &operator=(const VariantList &) = delete;
    // The reference holds until the next Add, which may move the elements. The new item starts as
    // VT_EMPTY, so clearing it is harmless if decoding fails.
    VARIANT &Add()
    {
        VARIANT &v = m_items.emplace_back();
        VariantInit(&v);
        return v;
    }
    std::vector<VARIANT> &Items() { return m_items; }

private:
    std::vector<VARIANT> m_items;
};

// Cursor over the stream's bytes.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    size_t Left() const { return m_bytes.size() - m_pos; }
    bool Take(void *to, size_t n)
    {
        if (n > Left())
            return false;
        if (n)
            std::memcpy(to, m_bytes.data() + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

// The whole stream from offset 0; false when a read fails.
bool ReadAll(IStream *stream, std::vector<uint8_t> *bytes)
{
    if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
        return false;
    uint8_t chunk[4096];
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(chunk, sizeof chunk, &got)))
            return false;
        // Only a read of zero bytes ends the loop; a short read does not.
        if (got == 0)
            return true;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
}

// Decodes one element; false for a decoding error.
bool DecodeElement(Reader &in, VARTYPE vt, VARIANT &out)
{
    if (vt == VT_NULL) {
        out.vt = VT_NULL;
        return true;
    }
    if (vt == VT_BSTR) {
        uint32_t length = 0;
        // The length is checked against the bytes left before allocating, so a damaged length
        // cannot ask for gigabytes.
        if (!in.Take(&length, sizeof length) || length > in.Left())
            return false;
        BSTR text = SysAllocStringByteLen(nullptr, length);
        if (!text)
            return false;
        // out takes the string before its bytes are filled in, so the list frees it whatever
        // happens next.
        out.vt = VT_BSTR;
        out.bstrVal = text;
        return in.Take(text, length);
    }
    const int size = VarTypeSize(vt);
    if (size <= 0 || size_t(size) > sizeof out.llVal)
        return false;
    // The union's value members share one address, so filling llVal sets the member that vt names.
    // A VT_I2 of 5 is stored as 02 00 05 00, and the last two bytes land in iVal.
    if (!in.Take(&out.llVal, size_t(size)))
        return false;
    out.vt = vt;
    return true;
}

void Append(std::vector<uint8_t> &to, const void *from, size_t n)
{
    const auto *p = static_cast<const uint8_t *>(from);
    to.insert(to.end(), p, p + n);
}

// The bytes of one element; false when its VARTYPE cannot be stored.
bool EncodeElement(const VARIANT &v, std::vector<uint8_t> &out)
{
    const VARTYPE vt = v.vt;
    if (vt == VT_NULL) {
        Append(out, &vt, sizeof vt);
        return true;
    }
    if (vt == VT_BSTR) {
        // A null string is stored with length 0 and reads back as an empty, non-null one.
        const uint32_t length = v.bstrVal ? SysStringByteLen(v.bstrVal) : 0;
        Append(out, &vt, sizeof vt);
        Append(out, &length, sizeof length);
        Append(out, v.bstrVal, length);
        return true;
    }
    const int size = VarTypeSize(vt);
    if (size <= 0 || size_t(size) > sizeof v.llVal)
        return false;
    Append(out, &vt, sizeof vt);
    Append(out, &v.llVal, size_t(size));
    return true;
}

} // namespace

DWORD ReadRecordStream(IStream *stream, SAFEARRAY **out)
{
    if (!out)
        return 1;
    *out = nullptr;
    if (!stream)
        return 1;
    try {
        std::vector<uint8_t> bytes;
        if (!ReadAll(stream, &bytes))
            return 1;
        Reader in(bytes);
        VariantList elements;
        // An empty stream gives a record without elements, and a single byte left at the end is
        // ignored.
        while (in.Left() >= sizeof(VARTYPE)) {
            VARTYPE vt = VT_EMPTY;
            in.Take(&vt, sizeof vt);
            if (!DecodeElement(in, vt, elements.Add()))
                return 1;
        }
        std::vector<VARIANT> &items = elements.Items();
        SAFEARRAY *record = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(items.size()));
        if (!record)
            return 1;
        for (LONG i = 0; i < LONG(items.size()); ++i) {
            // SafeArrayPutElement copies the value, strings included, so the list still clears its
            // own items afterwards.
            if (FAILED(SafeArrayPutElement(record, &i, &items[size_t(i)]))) {
                SafeArrayDestroy(record);
                return 1;
            }
        }
        *out = record;
        return 0;
    } catch (const std::bad_alloc &) {
        return 1;
    }
}

DWORD WriteRecordStream(IStream *stream, SAFEARRAY *record)
{
    if (!stream)
        return 1;
    CRecordReader rec(record);
    // A record without elements is refused here, although an empty stream can be read.
    if (!rec.Valid() || rec.Count() < 1)
        return 1;
    try {
        std::vector<uint8_t> bytes;
        // Skipping closes the gap: if the second of three elements cannot be stored, the third
        // reads back at index 1. All encoding is done before the stream is touched, so running out
        // of memory leaves the old content alone.
        for (long i = 0; i < rec.Count(); ++i)
            (void)EncodeElement(*rec.At(i), bytes); // unstorable elements leave no trace
        if (bytes.size() > std::numeric_limits<ULONG>::max())
            return 1;
        if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
            return 1;
        ULONG written = 0;
        if (FAILED(stream->Write(bytes.data(), ULONG(bytes.size()), &written)) || written != bytes.size())
            return 1;
        // A record written over a longer one must not keep its old tail.
        if (FAILED(stream->SetSize(bytes.size())))
            return 1;
        return 0;
    } catch (const std::bad_alloc &) {
        return 1;
    }
}
