/*
 * Keeps one root storage open and reads, writes, lists and deletes named records below it. Open
 * must succeed before records can be used, and it fixes the mode in which children are opened
 * later. A record is a child storage with the values in a stream inside it. Many failures come
 * back as 1, which SUCCEEDED accepts as success, so callers must compare results with S_OK.
 */
#include <common/datastore.h>

#include <common/record_stream.h>
#include "store_guard.h"
#include <common/text_convert.h>

namespace {

using vx::store::Guarded;

// Reading is the absence of both bits, as STGM_READ is 0, so it cannot be tested for directly.
bool ModeWrites(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

} // namespace

CDataStore::~CDataStore()
{
    // A store that goes away without Close drops its uncommitted changes.
    if (m_root)
        (void)m_root->Revert();
}

HRESULT CDataStore::Open(const char *path, DWORD, DWORD mode, int kind)
{
    if (m_root)
        return 1;
    if (!path)
        return STG_E_INVALIDPARAMETER;
    // Below a root that does not write, nothing can be opened for writing.
    m_childMode = ModeWrites(mode) ? kReadWriteMode : kReadMode;
    // Opened into a local first, so a failed attempt leaves the store closed and Open can be
    // called again.
    StgRef<IStorage> root;
    HRESULT hr;
    switch (kind) {
    case kCreateNew:
        hr = CreateStorageFile(path, mode, &root);
        break;
    case kOpenExisting:
        hr = OpenStorageFile(path, mode, &root);
        break;
    default:
        hr = OpenOrCreateStorageFile(path, mode, &root);
        break;
    }
    if (FAILED(hr))
        return hr;
    m_root = std::move(root);
    return S_OK;
}

HRESULT CDataStore::Close()
{
    if (!m_root)
        return 1;
    // The root is let go even when closing fails, so there is no second try. Other success codes
    // become S_OK, because 1 already means that nothing was open.
    const HRESULT hr = m_root->Close();
    m_root.reset();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDataStore::ReadRecord(IStorage *parent, const char *name, SAFEARRAY **record, StgRef<IStorage> *out,
                               const char *streamName)
{
    if (!m_root)
        return 1;
    if (!name || !streamName)
        return STG_E_INVALIDPARAMETER;
    if (record)
        *record = nullptr;
    return Guarded([&]() -> HRESULT {
        StgRef<IStorage> local;
        // The child storage goes to the caller if asked for, else it lasts until the end of this
        // call. It stays in out even when reading the stream fails afterwards.
        StgRef<IStorage> &storage = out ? *out : local;
        if (FAILED(OpenChildStorage(ParentOrRoot(parent), name, m_childMode, &storage)))
            return 1;
        if (!record)
            return S_OK;
        StgRef<IStream> stream;
        if (FAILED(OpenChildStream(storage.get(), streamName, m_childMode, &stream)))
            return 1;
        return ReadRecordStream(stream.get(), record) == 0 ? S_OK : 1;
    });
}

HRESULT CDataStore::WriteRecord(IStorage *parent, const char *name, SAFEARRAY *record, StgRef<IStorage> *out,
                                const char *streamName)
{
    if (!m_root)
        return 1;
    if (!name || !streamName)
        return STG_E_INVALIDPARAMETER;
    return Guarded([&]() -> HRESULT {
        StgRef<IStorage> local;
        StgRef<IStorage> &storage = out ? *out : local;
        if (FAILED(OpenOrCreateStorage(ParentOrRoot(parent), name, m_childMode, &storage)))
            return 1;
        // Without a record, just the storage is opened or made, which is enough for a parent of
        // other records.
        if (!record)
            return S_OK;
        StgRef<IStream> stream;
        if (FAILED(OpenOrCreateStream(storage.get(), streamName, m_childMode, &stream)))
            return 1;
        return WriteRecordStream(stream.get(), record) == 0 ? S_OK : 1;
    });
}

HRESULT CDataStore::ListNames(IStorage *parent, SAFEARRAY **out, DWORD type)
{
    if (out)
        *out = nullptr;
    // Unlike the record calls, listing works on a given parent even when no root is open.
    if (!parent && !m_root)
        return 1;
    return ::ListNames(ParentOrRoot(parent), out, type);
}

HRESULT CDataStore::DestroyElement(const char *name)
{
    if (!m_root)
        return 1;
    if (!name)
        return STG_E_INVALIDPARAMETER;
    return Guarded([&] { return m_root->DestroyElement(ToWide(name).c_str()); });
}
