/*
 * Serves storage calls on the in-memory tree that the objects of one open file share through its
 * CompoundFile. A call that opens or creates an element checks its arguments, that this object is
 * alive and the mode, then finds or makes a node and wraps it in a new object holding one
 * reference. Edits reach the shared tree at once and mark the file changed, while commit, revert
 * and close act on the file only through the root. Removed nodes are flagged as detached, so
 * objects still open on them answer STG_E_REVERTED. Enumeration works on a copied list.
 */
#include "storage_impl.h"

#include "element_name.h"
#include "object_support.h"
#include "storage_modes.h"
#include "stream_impl.h"

namespace vx::storage {

IStorage *StorageImpl::NewRoot(std::shared_ptr<CompoundFile> file, DWORD mode)
{
    // The count starts at 1, so release() hands that one reference to the caller without an
    // AddRef.
    return std::make_unique<StorageImpl>(std::move(file), nullptr, mode).release();
}

StorageImpl::StorageImpl(std::shared_ptr<CompoundFile> file, NodePtr node, DWORD mode)
    : file_(std::move(file)), node_(std::move(node)), mode_(mode)
{
}

ULONG StorageImpl::AddRef() { return ++refs_; }

ULONG StorageImpl::Release()
{
    // The result is kept in a local because the object, and refs_ with it, may be gone by the time
    // of the return. With an atomic decrement only one thread can see zero.
    ULONG left = --refs_;
    if (left == 0) {
        // The root's last reference ends the open, saving a direct writer's
        // changes; elements still open below it are reverted from then on.
        if (IsRoot())
            (void)file_->Close();
        std::unique_ptr<StorageImpl> last(this);  // the count owned it
    }
    return left;
}

HRESULT StorageImpl::CheckAlive() const
{
    // The root has no node of its own, so IsRoot() must be tested before node_ is followed.
    if (file_->closed() || (!IsRoot() && node_->detached))
        return STG_E_REVERTED;
    return S_OK;
}

// Both the mode of this object and the file itself must allow writing; a read-only storage in a
// writable file still refuses changes.
bool StorageImpl::Writable() const { return ModeWrites(mode_) && file_->writable(); }

HRESULT StorageImpl::FindChild(const OLECHAR *name, Node::Kind kind, NodePtr *out) const
{
    std::u16string key;
    if (HRESULT hr = ReadElementName(name, &key); FAILED(hr))
        return hr;
    auto &children = Self().children;
    auto it = children.find(key);
    // An element of the other kind counts as missing, so opening a stream's name as a storage
    // gives STG_E_FILENOTFOUND.
    if (it == children.end() || it->second->kind != kind)
        return STG_E_FILENOTFOUND;
    *out = it->second;
    return S_OK;
}

HRESULT StorageImpl::MakeChild(const OLECHAR *name, Node::Kind kind, DWORD mode, NodePtr *out)
{
    std::u16string key;
    if (HRESULT hr = ReadElementName(name, &key); FAILED(hr))
        return hr;
    if (!Writable())
        return STG_E_ACCESSDENIED;
    // The new node is built before the old element is touched, so a failed allocation here leaves
    // the tree as it was. It takes a copy of key, which is still needed for the lookup and the
    // insertion.
    auto node = std::make_shared<Node>(kind, key);
    if (kind == Node::Kind::Storage)
        node->ctime = node->mtime = FileTimeNow();
    auto &children = Self().children;
    if (auto it = children.find(key); it != children.end()) {
        // With STGM_CREATE the existing element is replaced whatever its kind, so a new stream can
        // take the place of a storage and everything below it.
        if ((mode & STGM_CREATE) == 0)
            return STG_E_FILEALREADYEXISTS;
        // Objects open on the old element keep its node alive through their own NodePtr, so it has
        // to be flagged before it leaves the map. The erase is needed as well, since emplace does
        // not overwrite an equal key.
        DetachTree(*it->second);
        children.erase(it);
    }
    children.emplace(std::move(key), node);
    file_->MarkChanged();
    *out = std::move(node);
    return S_OK;
}

HRESULT StorageImpl::CreateStream(const OLECHAR *name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStream **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        if (reserved1 != 0 || reserved2 != 0)
            return STG_E_INVALIDPARAMETER;
        if (HRESULT hr = CheckAlive(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckMode(mode, true); FAILED(hr))
            return hr;
        NodePtr node;
        if (HRESULT hr = MakeChild(name, Node::Kind::Stream, mode, &node); FAILED(hr))
            return hr;
        *out = std::make_unique<StreamImpl>(file_, std::move(node), mode & ~STGM_CREATE).release();
        return S_OK;
    });
}

HRESULT StorageImpl::OpenStream(const OLECHAR *name, void *reserved1, DWORD mode, DWORD reserved2,
                                IStream **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        if (reserved1 != nullptr || reserved2 != 0)
            return STG_E_INVALIDPARAMETER;
        if (HRESULT hr = CheckAlive(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckMode(mode, false); FAILED(hr))
            return hr;
        NodePtr node;
        if (HRESULT hr = FindChild(name, Node::Kind::Stream, &node); FAILED(hr))
            return hr;
        // Write access to a child needs a writable parent object; a read-only open passes in
        // either case.
        if (ModeWrites(mode) && !Writable())
            return STG_E_ACCESSDENIED;
        *out = std::make_unique<StreamImpl>(file_, std::move(node), mode).release();
        return S_OK;
    });
}

HRESULT StorageImpl::CreateStorage(const OLECHAR *name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                   IStorage **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        if (reserved1 != 0 || reserved2 != 0)
            return STG_E_INVALIDPARAMETER;
        if (HRESULT hr = CheckAlive(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckMode(mode, true); FAILED(hr))
            return hr;
        NodePtr node;
        if (HRESULT hr = MakeChild(name, Node::Kind::Storage, mode, &node); FAILED(hr))
            return hr;
        *out = std::make_unique<StorageImpl>(file_, std::move(node), mode & ~STGM_CREATE).release();
        return S_OK;
    });
}

HRESULT StorageImpl::OpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB exclude,
                                 DWORD reserved, IStorage **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        if (priority != nullptr || exclude != nullptr || reserved != 0)
            return STG_E_INVALIDPARAMETER;
        if (HRESULT hr = CheckAlive(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckMode(mode, false); FAILED(hr))
            return hr;
        NodePtr node;
        if (HRESULT hr = FindChild(name, Node::Kind::Storage, &node); FAILED(hr))
            return hr;
        if (ModeWrites(mode) && !Writable())
            return STG_E_ACCESSDENIED;
        *out = std::make_unique<StorageImpl>(file_, std::move(node), mode).release();
        return S_OK;
    });
}

HRESULT StorageImpl::DestroyElement(const OLECHAR *name)
{
    return Guarded([&]() -> HRESULT {
        if (HRESULT hr = CheckAlive(); FAILED(hr))
            return hr;
        std::u16string key;
        if (HRESULT hr = ReadElementName(name, &key); FAILED(hr))
            return hr;
        // The name is checked first, so a malformed name is reported as such even on a read-only
        // storage.
        if (!Writable())
            return STG_E_ACCESSDENIED;
        auto &children = Self().children;
        auto it = children.find(key);
        if (it == children.end())
            return STG_E_FILENOTFOUND;
        // Works for both kinds; for a storage the whole subtree is flagged, so objects open at any
        // depth below it stop working.
        DetachTree(*it->second);
        children.erase(it);
        file_->MarkChanged();
        return S_OK;
    });
}

HRESULT StorageImpl::EnumElements(DWORD reserved1, void *reserved2, DWORD reserved3, IEnumSTATSTG **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        if (reserved1 != 0 || reserved2 != nullptr || reserved3 != 0)
            return STG_E_INVALIDPARAMETER;
        if (HRESULT hr = CheckAlive(); FAILED(hr))
            return hr;
        // The entries are copied out of the tree, so the enumerator needs no link to the file and
        // does not see elements added or removed later. They follow the order of the children map.
        std::vector<EnumStatImpl::Entry> entries;
        const auto &children = Self().children;
        entries.reserve(children.size());
        for (const auto &[key, child] : children) {
            bool isStorage = child->kind == Node::Kind::Storage;
            entries.push_back({child->name, isStorage ? DWORD{STGTY_STORAGE} : DWORD{STGTY_STREAM},
                               isStorage ? 0 : child->data.size(), child->mtime, child->ctime,
                               child->clsid});
        }
        *out = std::make_unique<EnumStatImpl>(std::move(entries)).release();
        return S_OK;
    });
}

HRESULT StorageImpl::Commit(DWORD commitFlags)
{
    // STGC_DEFAULT and the OLE flag bits up to STGC_CONSOLIDATE.
    if (commitFlags > 0xF)
        return STG_E_INVALIDFLAG;
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    // A nested storage has nothing of its own to commit, because its edits are already in the
    // shared tree; they are committed through the root.
    return IsRoot() ? Guarded([&] { return file_->Commit(); }) : S_OK;
}

HRESULT StorageImpl::Revert()
{
    if (HRESULT hr = CheckAlive(); FAILED(hr))
        return hr;
    // Only the root reverts, and it does so for the whole file; on a nested storage the call
    // succeeds and leaves the tree alone.
    return IsRoot() ? Guarded([&] { return file_->Revert(); }) : S_OK;
}

HRESULT StorageImpl::Close()
{
    if (!IsRoot())
        return STG_E_INVALIDFUNCTION;
    // There is no CheckAlive here, and the last Release of the root calls file_->Close() again
    // after an explicit Close.
    return Guarded([&] { return file_->Close(); });
}

EnumStatImpl::EnumStatImpl(std::vector<Entry> entries) : entries_(std::move(entries)) {}

ULONG EnumStatImpl::AddRef() { return ++refs_; }

ULONG EnumStatImpl::Release()
{
    ULONG left = --refs_;
    if (left == 0) {
        std::unique_ptr<EnumStatImpl> last(this);  // the count owned it
    }
    return left;
}

HRESULT EnumStatImpl::Next(ULONG celt, STATSTG *rgelt, ULONG *fetched)
{
    if (fetched)
        *fetched = 0;
    // A null fetched is accepted only when one element is asked for, as the return code then tells
    // the whole result. A null rgelt is accepted only for a count of zero.
    if ((!rgelt && celt != 0) || (!fetched && celt != 1))
        return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    // With 5 entries, position_ 3 and celt 4, the loop stops at n = 2; position_ becomes 5 and the
    // result is S_FALSE.
    while (n < celt && position_ + n < entries_.size()) {
        const Entry &e = entries_[position_ + n];
        STATSTG st{};
        // Each name is a separate task memory block that passes to the caller with its STATSTG.
        st.pwcsName = TaskMemName(e.name);
        if (!st.pwcsName) {
            // All or nothing: hand back this batch's names.
            for (ULONG k = 0; k < n; ++k) {
                CoTaskMemFree(rgelt[k].pwcsName);
                rgelt[k].pwcsName = nullptr;
            }
            return STG_E_INSUFFICIENTMEMORY;
        }
        st.type = e.type;
        st.cbSize = e.size;
        st.mtime = e.mtime;
        st.ctime = e.ctime;
        st.clsid = e.clsid;
        rgelt[n++] = st;
    }
    // The position moves only once the whole batch has succeeded, so after a failure the same
    // elements can be asked for again.
    position_ += n;
    if (fetched)
        *fetched = n;
    return n == celt ? S_OK : S_FALSE;
}

HRESULT EnumStatImpl::Skip(ULONG celt)
{
    size_t left = entries_.size() - position_;
    // Clamping to what is left keeps position_ at or below the entry count, which the subtraction
    // above relies on. With 2 left, Skip(4) moves by 2 and returns S_FALSE.
    size_t step = std::min<size_t>(celt, left);
    position_ += step;
    return step == celt ? S_OK : S_FALSE;
}

HRESULT EnumStatImpl::Reset()
{
    position_ = 0;
    return S_OK;
}

}  // namespace vx::storage
