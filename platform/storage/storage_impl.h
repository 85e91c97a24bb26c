// IStorage over a storage element (or the root) of an open compound file,
// and the enumerator of its elements.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "compound_file.h"
#include "platform/storage.h"

namespace vx::storage {

class StorageImpl final : public IStorage {
public:
    // The root storage of a file opened with mode; one reference.
    static IStorage *NewRoot(std::shared_ptr<CompoundFile> file, DWORD mode);

    // node is NULL for the root, which always follows the file's current tree.
    StorageImpl(std::shared_ptr<CompoundFile> file, NodePtr node, DWORD mode);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateStream(const OLECHAR *name, DWORD mode, DWORD reserved1, DWORD reserved2,
                         IStream **out) override;
    HRESULT OpenStream(const OLECHAR *name, void *reserved1, DWORD mode, DWORD reserved2,
                       IStream **out) override;
    HRESULT CreateStorage(const OLECHAR *name, DWORD mode, DWORD reserved1, DWORD reserved2,
                          IStorage **out) override;
    HRESULT OpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB exclude,
                        DWORD reserved, IStorage **out) override;
    HRESULT DestroyElement(const OLECHAR *name) override;
    HRESULT EnumElements(DWORD reserved1, void *reserved2, DWORD reserved3,
                         IEnumSTATSTG **out) override;
    HRESULT Commit(DWORD commitFlags) override;
    HRESULT Revert() override;
    HRESULT Close() override;

private:
    bool IsRoot() const { return node_ == nullptr; }
    Node &Self() const { return IsRoot() ? *file_->root() : *node_; }
    HRESULT CheckAlive() const;
    bool Writable() const;
    // Finds the named child of the given kind: S_OK, STG_E_FILENOTFOUND or
    // the name's error.
    HRESULT FindChild(const OLECHAR *name, Node::Kind kind, NodePtr *out) const;
    // Creates (or with STGM_CREATE replaces) the named child.
    HRESULT MakeChild(const OLECHAR *name, Node::Kind kind, DWORD mode, NodePtr *out);

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<CompoundFile> file_;
    NodePtr node_;
    DWORD mode_;
};

class EnumStatImpl final : public IEnumSTATSTG {
public:
    struct Entry {
        std::u16string name;
        DWORD type;
        ULONGLONG size;
        FILETIME mtime;
        FILETIME ctime;
        CLSID clsid;
    };

    explicit EnumStatImpl(std::vector<Entry> entries);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Next(ULONG celt, STATSTG *rgelt, ULONG *fetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;

private:
    std::atomic<ULONG> refs_{1};
    std::vector<Entry> entries_;
    size_t position_ = 0;
};

}  // namespace vx::storage
