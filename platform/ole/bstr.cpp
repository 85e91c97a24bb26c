// BSTR allocation. Memory layout: a 32-bit byte count, the data, then zero
// padding. The pointer handed out points at the data. Byte BSTRs may have odd
// lengths, so the padding is three bytes: the two terminator bytes right after
// the data, plus one more so that a UTF-16 scan of an odd-length string still
// ends on a zero unit inside the block.
#include "ole_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kPadding = 3;
// Keeps the 32-bit prefix and every size computation below clear of overflow.
constexpr uint64_t kMaxBytes = 0x7FFFFFF0u;

uint32_t *Header(BSTR bstr) { return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(bstr) - kPrefix); }

// A zero-filled BSTR of byteLen bytes, or NULL when the size is refused or
// memory runs out.
BSTR AllocBytes(uint64_t byteLen)
{
    if (byteLen > kMaxBytes)
        return nullptr;
    void *block = std::calloc(1, kPrefix + static_cast<size_t>(byteLen) + kPadding);
    if (!block)
        return nullptr;
    const auto len32 = static_cast<uint32_t>(byteLen);
    std::memcpy(block, &len32, sizeof len32);
    return reinterpret_cast<BSTR>(static_cast<char *>(block) + kPrefix);
}

UINT Utf16Length(const OLECHAR *psz)
{
    UINT n = 0;
    while (psz[n] != 0)
        ++n;
    return n;
}

} // namespace

namespace vx::ole {

BSTR CopyBstr(BSTR src, bool &ok)
{
    ok = true;
    if (!src)
        return nullptr;
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char *>(src), SysStringByteLen(src));
    ok = copy != nullptr;
    return copy;
}

} // namespace vx::ole

extern "C" {

BSTR SysAllocString(const OLECHAR *psz)
{
    if (!psz)
        return nullptr;
    return SysAllocStringLen(psz, Utf16Length(psz));
}

BSTR SysAllocStringLen(const OLECHAR *str, UINT cch)
{
    BSTR bstr = AllocBytes(uint64_t{cch} * sizeof(OLECHAR));
    if (bstr && str)
        std::memcpy(bstr, str, size_t{cch} * sizeof(OLECHAR));
    return bstr;
}

BSTR SysAllocStringByteLen(const char *psz, UINT len)
{
    BSTR bstr = AllocBytes(len);
    if (bstr && psz)
        std::memcpy(bstr, psz, len);
    return bstr;
}

int SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT cch)
{
    if (!pbstr)
        return FALSE;
    // A new block first: psz may point into the old string.
    BSTR fresh = AllocBytes(uint64_t{cch} * sizeof(OLECHAR));
    if (!fresh)
        return FALSE;
    const size_t bytes = size_t{cch} * sizeof(OLECHAR);
    if (psz)
        std::memcpy(fresh, psz, bytes);
    else if (*pbstr) {
        // Resizing without a source keeps what fits of the old contents.
        const size_t old = SysStringByteLen(*pbstr);
        std::memcpy(fresh, *pbstr, old < bytes ? old : bytes);
    }
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(Header(bstr));
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t len = 0;
    std::memcpy(&len, Header(bstr), sizeof len);
    return len;
}

} // extern "C"
