/*
 * Turns the bytes of a compound file into a tree of nodes and back, entirely in memory. Decoding
 * checks the signature, opens the bytes through libgsf and lets ReadChildren fill the tree depth
 * first, copying stream contents so that the tree does not depend on the input buffer. Encoding
 * walks the tree with WriteChildren into a libgsf memory sink and copies the result out once the
 * outer file is closed. Both directions hand over their result only on success. For the root, only
 * the class id and the children are carried across; modification times are kept for nested
 * storages.
 */
#include "gsf_codec.h"

#include <gsf/gsf.h>

#include <array>
#include <cstring>
#include <mutex>
#include <new>

namespace vx::storage {
namespace {

// Deepest nesting accepted from a file; protects the recursion below from a
// directory that loops or nests without end.
constexpr int kMaxDepth = 128;

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// Lets unique_ptr own one GObject reference, so every early return in the functions below releases
// what was opened so far.
struct GObjectUnref {
    void operator()(void *p) const noexcept
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct DateTimeUnref {
    void operator()(GDateTime *p) const noexcept
    {
        if (p)
            g_date_time_unref(p);
    }
};
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeUnref>;

// Called by both decoding and encoding before they use libgsf; call_once makes concurrent first
// calls wait until the initialisation has finished.
void EnsureGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// A class id is kept in the file as a GUID in little-endian order.
CLSID ClsidFromBytes(const std::array<uint8_t, 16> &b)
{
    // The first three fields are assembled by shifts, so the result does not depend on the
    // machine's byte order: bytes 33 22 11 00 give Data1 0x00112233. The last eight bytes have no
    // byte order and are copied as they stand.
    CLSID id{};
    id.Data1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    id.Data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    id.Data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    std::memcpy(id.Data4, b.data() + 8, 8);
    return id;
}

// Exact inverse of ClsidFromBytes; the two must change together, or class ids would not survive a
// save and reload.
std::array<uint8_t, 16> ClsidToBytes(const CLSID &id)
{
    std::array<uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(id.Data1 >> (8 * i));
    b[4] = static_cast<uint8_t>(id.Data2);
    b[5] = static_cast<uint8_t>(id.Data2 >> 8);
    b[6] = static_cast<uint8_t>(id.Data3);
    b[7] = static_cast<uint8_t>(id.Data3 >> 8);
    std::memcpy(b.data() + 8, id.Data4, 8);
    return b;
}

bool IsNullClsid(const CLSID &id)
{
    auto b = ClsidToBytes(id);
    for (uint8_t v : b) {
        if (v != 0)
            return false;
    }
    return true;
}

// A missing date, or one at or before 1601, becomes the all-zero FILETIME, which
// DateTimeFromFileTime in turn reads as no time. One second after the Unix epoch gives 10000000 +
// 116444736000000000 ticks, split into low and high halves.
FILETIME FileTimeFromDateTime(GDateTime *dt)
{
    if (!dt)
        return {};
    int64_t ticks = g_date_time_to_unix(dt) * 10000000LL + g_date_time_get_microsecond(dt) * 10LL +
                    kUnixEpochTicks;
    if (ticks <= 0)
        return {};
    auto u = static_cast<uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

DateTimePtr DateTimeFromFileTime(const FILETIME &ft)
{
    // A value with the top bit set turns negative here and is treated like zero: no date.
    auto ticks = static_cast<int64_t>(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    if (ticks <= 0)
        return nullptr;
    int64_t sinceUnix = ticks - kUnixEpochTicks;
    // Floor division keeps the microseconds non-negative before 1970.
    int64_t secs = sinceUnix / 10000000LL;
    int64_t rest = sinceUnix % 10000000LL;
    // Five ticks before 1970 give secs 0 and rest -5; the adjustment makes them -1 and 9999995,
    // that is 999999 microseconds after the previous second.
    if (rest < 0) {
        rest += 10000000LL;
        --secs;
    }
    DateTimePtr whole(g_date_time_new_from_unix_utc(secs));
    if (!whole)
        return nullptr;
    // GDateTime counts microseconds, so the last decimal digit of the tick count is dropped and a
    // time may come back up to 900 ns earlier.
    return DateTimePtr(g_date_time_add(whole.get(), rest / 10));
}

// Fills parent from dir, recursing into storages. The budget is one counter shared by the whole
// recursion, not one per level. On false, parent may be partly filled, so the caller must discard
// the tree.
bool ReadChildren(GsfInfile *dir, Node &parent, int depth, uint64_t *budget)
{
    if (depth > kMaxDepth)
        return false;
    int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child)
            return false;
        const char *rawName = gsf_input_name(child.get());
        if (!rawName)
            return false;
        auto name = Utf8ToUtf16(rawName);
        // Only length and encoding are checked here; the characters that IsValidElementName
        // refuses are accepted in a name read from a file.
        if (!name || name->empty() || name->size() > kMaxNameUnits)
            return false;
        // A count of zero or more marks a storage, so an empty storage stays a storage; -1 means a
        // stream.
        int grandChildren = GSF_IS_INFILE(child.get()) ? gsf_infile_num_children(GSF_INFILE(child.get())) : -1;
        NodePtr node;
        if (grandChildren >= 0) {
            node = std::make_shared<Node>(Node::Kind::Storage, std::move(*name));
            if (GSF_IS_INFILE_MSOLE(child.get())) {
                std::array<uint8_t, 16> id{};
                if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), id.data()))
                    node->clsid = ClsidFromBytes(id);
            }
            node->mtime = FileTimeFromDateTime(gsf_input_get_modtime(child.get()));
            if (!ReadChildren(GSF_INFILE(child.get()), *node, depth + 1, budget))
                return false;
        } else {
            node = std::make_shared<Node>(Node::Kind::Stream, std::move(*name));
            gsf_off_t size = gsf_input_size(child.get());
            // The streams of a valid file fit in the file together.
            if (size < 0 || static_cast<uint64_t>(size) > *budget)
                return false;
            *budget -= static_cast<uint64_t>(size);
            // Allocates only after the budget check, so a false size in the directory cannot ask
            // for more memory than the file's own length.
            node->data.resize(static_cast<size_t>(size));
            if (size > 0 && !gsf_input_read(child.get(), node->data.size(), node->data.data()))
                return false;
        }
        // The key is a separate copy because the node itself is moved into the map in the same
        // call.
        std::u16string key = node->name;
        if (!parent.children.emplace(std::move(key), std::move(node)).second)
            return false;  // two siblings whose names differ only in case
    }
    return true;
}

// Writes the children of one storage, each finished and closed before the next begins. The first
// failure ends the walk, leaving incomplete output that EncodeCompoundFile does not hand on.
bool WriteChildren(GsfOutfile *dir, const Node &parent)
{
    bool ok = true;
    for (const auto &[key, child] : parent.children) {
        auto name = Utf16ToUtf8(child->name);
        if (!name)
            return false;
        bool isStorage = child->kind == Node::Kind::Storage;
        GPtr<GsfOutput> out;
        DateTimePtr mtime = isStorage ? DateTimeFromFileTime(child->mtime) : nullptr;
        // The time is passed as a property at creation, and the final null ends that property
        // list. Streams, and storages without a time, take the plain call.
        if (mtime)
            out.reset(gsf_outfile_new_child_full(dir, name->c_str(), TRUE, "modtime", mtime.get(), nullptr));
        else
            out.reset(gsf_outfile_new_child(dir, name->c_str(), isStorage ? TRUE : FALSE));
        if (!out)
            return false;
        if (isStorage) {
            if (!IsNullClsid(child->clsid)) {
                auto id = ClsidToBytes(child->clsid);
                ok = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), id.data()) && ok;
            }
            ok = WriteChildren(GSF_OUTFILE(out.get()), *child) && ok;
        } else if (!child->data.empty()) {
            // An empty stream skips the write but has already been created above, so it still
            // appears in the file.
            ok = gsf_output_write(out.get(), child->data.size(), child->data.data()) && ok;
        }
        // The call stands left of the && so that the child is closed even when an earlier step on
        // it failed.
        ok = gsf_output_close(out.get()) && ok;
        if (!ok)
            return false;
    }
    return ok;
}

}  // namespace

bool HasCompoundSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= kSignature.size() &&
           std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

HRESULT DecodeCompoundFile(std::span<const uint8_t> bytes, NodePtr *root)
{
    if (!HasCompoundSignature(bytes))
        return STG_E_FILEALREADYEXISTS;
    try {
        EnsureGsf();
        // FALSE leaves ownership of the bytes with the caller; they need to stay alive only while
        // this function runs.
        GPtr<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
        if (!input)
            return STG_E_INSUFFICIENTMEMORY;
        GError *error = nullptr;
        GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
        // The null result alone decides the outcome, so the error's details are released unread.
        g_clear_error(&error);
        if (!ole)
            return STG_E_INVALIDHEADER;
        auto node = std::make_shared<Node>(Node::Kind::Storage, u"Root Entry");
        std::array<uint8_t, 16> id{};
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), id.data()))
            node->clsid = ClsidFromBytes(id);
        // With a 4096-byte file, a stream of 3000 bytes leaves 1096, and a further stream of 2000
        // is then refused.
        uint64_t budget = bytes.size();
        if (!ReadChildren(ole.get(), *node, 0, &budget))
            return STG_E_INVALIDHEADER;
        *root = std::move(node);
        return S_OK;
    } catch (const std::bad_alloc &) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT EncodeCompoundFile(const Node &root, std::vector<uint8_t> *bytes)
{
    try {
        EnsureGsf();
        // Declared before the compound file, so the sink is destroyed after the object that writes
        // to it.
        GPtr<GsfOutput> memory(gsf_output_memory_new());
        if (!memory)
            return STG_E_INSUFFICIENTMEMORY;
        GPtr<GsfOutfile> ole(gsf_outfile_msole_new(memory.get()));
        if (!ole)
            return STG_E_INSUFFICIENTMEMORY;
        bool ok = true;
        if (!IsNullClsid(root.clsid)) {
            auto id = ClsidToBytes(root.clsid);
            ok = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), id.data());
        }
        // Runs even if setting the class id failed; ok keeps the earlier failure, and the close
        // below still takes place.
        ok = WriteChildren(ole.get(), root) && ok;
        // Closing the compound file closes the memory sink behind it.
        ok = gsf_output_close(GSF_OUTPUT(ole.get())) && ok;
        if (!ok)
            return STG_E_WRITEFAULT;
        gsf_off_t size = gsf_output_size(memory.get());
        const guint8 *data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
        if (size <= 0 || !data)
            return STG_E_WRITEFAULT;
        // The data pointer belongs to the sink, which is released on return, so the bytes are
        // copied out first.
        bytes->assign(data, data + size);
        return S_OK;
    } catch (const std::bad_alloc &) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

}  // namespace vx::storage
