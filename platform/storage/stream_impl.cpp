/*
 * Reads and writes the byte vector of one stream node in memory, through a position that belongs
 * to the stream object. The calls check first that the file is open and the node still in the
 * tree; reading, writing and resizing then check the access mode. Changes go straight into the
 * shared node and mark the file as changed, and nothing here writes to disk itself.
 */
#include "stream_impl.h"

#include <cstring>

#include "object_support.h"
#include "storage_modes.h"

namespace vx::storage {
namespace {

// Readers of the format keep stream sizes in 32 bits, and the whole tree is
// in memory: a stream stays below 2 GiB.
constexpr ULONGLONG kMaxStreamSize = 0x7FFFFFFF;

}  // namespace

StreamImpl::StreamImpl(std::shared_ptr<CompoundFile> file, NodePtr node, DWORD mode)
    : file_(std::move(file)), node_(std::move(node)), mode_(mode)
{
}

ULONG StreamImpl::AddRef() { return ++refs_; }

ULONG StreamImpl::Release()
{
    ULONG left = --refs_;
    if (left == 0) {
        std::unique_ptr<StreamImpl> last(this);  // the count owned it
    }
    return left;
}

HRESULT StreamImpl::CheckAlive() const
{
    return file_->closed() || node_->detached ? STG_E_REVERTED : S_OK;
}

HRESULT StreamImpl::Read(void *pv, ULONG cb, ULONG *pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb != 0)
        return STG_E_INVALIDPOINTER;
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    if (!ModeReads(mode_))
        return STG_E_ACCESSDENIED;
    const auto &data = node_->data;
    ULONG n = 0;
    // The test keeps the unsigned subtraction from wrapping when the position is at or past the
    // end; such a read succeeds with 0 bytes. With 10 bytes and position 8, a request for 5 gives
    // 2.
    if (position_ < data.size())
        n = static_cast<ULONG>(std::min<ULONGLONG>(cb, data.size() - position_));
    if (n != 0)
        std::memcpy(pv, data.data() + position_, n);
    position_ += n;
    if (pcbRead)
        *pcbRead = n;
    return S_OK;
}

HRESULT StreamImpl::Write(const void *pv, ULONG cb, ULONG *pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb != 0)
        return STG_E_INVALIDPOINTER;
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    if (!ModeWrites(mode_))
        return STG_E_ACCESSDENIED;
    if (cb == 0)
        return S_OK;
    // The first test keeps the subtraction from wrapping. At position 0x7FFFFFFE there is room for
    // 1 byte, so cb = 2 is refused outright, with no partial write.
    if (position_ > kMaxStreamSize || cb > kMaxStreamSize - position_)
        return STG_E_MEDIUMFULL;
    return Guarded([&] {
        auto &data = node_->data;
        const ULONGLONG end = position_ + cb;
        // Growing comes first, because it may move the buffer and may throw; in that case the
        // data, the position and the changed mark are still as before.
        if (end > data.size())
            data.resize(static_cast<size_t>(end));  // zero-fills a gap
        std::memcpy(data.data() + position_, pv, cb);
        position_ = end;
        file_->MarkChanged();
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    });
}

HRESULT StreamImpl::Seek(LONGLONG move, DWORD origin, ULONGLONG *newPosition)
{
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    ULONGLONG base;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = position_;
        break;
    case STREAM_SEEK_END:
        base = node_->data.size();
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    ULONGLONG target;
    if (move < 0) {
        // Magnitude without overflow, also for the most negative value.
        ULONGLONG back = static_cast<ULONGLONG>(-(move + 1)) + 1;
        // From base 10, a move of -3 lands on 7, while -11 would fall before the start and fails
        // with the position unchanged.
        if (back > base)
            return STG_E_INVALIDFUNCTION;
        target = base - back;
    } else {
        // Only 64-bit overflow is refused. A target past the end is allowed and does not grow the
        // stream; a later Write there does.
        if (static_cast<ULONGLONG>(move) > ~0ULL - base)
            return STG_E_INVALIDFUNCTION;
        target = base + static_cast<ULONGLONG>(move);
    }
    position_ = target;
    if (newPosition)
        *newPosition = target;
    return S_OK;
}

HRESULT StreamImpl::SetSize(ULONGLONG newSize)
{
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    if (!ModeWrites(mode_))
        return STG_E_ACCESSDENIED;
    if (newSize > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    return Guarded([&] {
        // Setting the current size again does not mark the file changed. The position stays put
        // even when the stream shrinks below it, and added bytes are zero.
        if (newSize != node_->data.size()) {
            node_->data.resize(static_cast<size_t>(newSize));
            file_->MarkChanged();
        }
        return S_OK;
    });
}

HRESULT StreamImpl::Stat(STATSTG *out, DWORD statFlag)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    if (statFlag != STATFLAG_DEFAULT && statFlag != STATFLAG_NONAME)
        return STG_E_INVALIDFLAG;
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    // Filled in a local so that *out is untouched on failure. With STATFLAG_NONAME the name stays
    // null; otherwise the caller receives its own copy.
    STATSTG st{};
    if (statFlag == STATFLAG_DEFAULT) {
        st.pwcsName = TaskMemName(node_->name);
        if (!st.pwcsName)
            return STG_E_INSUFFICIENTMEMORY;
    }
    st.type = STGTY_STREAM;
    st.cbSize = node_->data.size();
    st.grfMode = mode_;
    *out = st;
    return S_OK;
}

}  // namespace vx::storage
