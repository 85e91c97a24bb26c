// The configuration file store. A configuration file is a compound file:
// root -> "HSQ" -> "Varnex" -> one storage per communication resource -> one
// per device -> one per item, each named by its object and, below "Varnex",
// holding the object's record in a stream "att" (record_stream.h).
//
// Names and paths are 8-bit text (ISO-8859-1); names are converted to UTF-16
// for every storage call and are refused, never cut, when the storage layer
// does not take them. Results are HRESULTs; 1 stands for a failure without an
// HRESULT of its own, so callers test for 0, not with SUCCEEDED.
#ifndef VX_COMMON_DATASTORE_H
#define VX_COMMON_DATASTORE_H

#include <string_view>

#include <platform/oleauto.h>
#include <platform/storage.h>

// Storage helpers: one storage call each on the converted name (the
// open-or-create pair opens, and creates on STG_E_FILENOTFOUND).
HRESULT OpenChildStorage(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStorage> *out);
HRESULT OpenChildStream(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStream> *out);
HRESULT CreateChildStorage(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStorage> *out);
HRESULT CreateChildStream(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStream> *out);
HRESULT OpenOrCreateStorage(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStorage> *out);
HRESULT OpenOrCreateStream(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStream> *out);

// The three ways of opening a file. Creating never replaces a file.
HRESULT CreateStorageFile(const char *path, DWORD mode, StgRef<IStorage> *out);
HRESULT OpenStorageFile(const char *path, DWORD mode, StgRef<IStorage> *out);
HRESULT OpenOrCreateStorageFile(const char *path, DWORD mode, StgRef<IStorage> *out);

// *out becomes a one-dimensional VT_BSTR array (lower bound 0) of the UTF-16
// names of the storage's elements of this STGTY type, in the storage's
// order. On failure *out is NULL and the failing HRESULT is returned.
HRESULT ListNames(IStorage *storage, SAFEARRAY **out, DWORD type);

class CDataStore {
public:
    enum OpenKind : int { kOpenOrCreate = 0, kCreateNew = 1, kOpenExisting = 2 };
    // Read and write, nobody else: the program's mode.
    static constexpr DWORD kReadWriteMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    // Read only, nobody else: what a reader of the file uses.
    static constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

    CDataStore() = default;
    // An open file is released; a direct writer's changes reach the file.
    virtual ~CDataStore();
    CDataStore(const CDataStore &) = delete;
    CDataStore &operator=(const CDataStore &) = delete;

    // 1 when a file is already open, STG_E_INVALIDPARAMETER for a NULL path,
    // else the result of opening. The reserved argument is not read. The
    // mode is the root's; storages and streams below are opened for reading
    // and writing, or only for reading when the root does not write.
    HRESULT Open(const char *path, DWORD reserved, DWORD mode, int kind);
    // Ends the open; a failed save of a writer is returned (the old file then
    // stays as it was). 1 when nothing is open.
    HRESULT Close();

    // Opens the existing storage `name` of parent (NULL: the root) into *out
    // (which may be NULL) and, when record is given, decodes its stream into
    // *record. 1 without an open file or when a step fails; *out stays set
    // once the storage was opened.
    HRESULT ReadRecord(IStorage *parent, const char *name, SAFEARRAY **record, StgRef<IStorage> *out,
                       const char *streamName = "att");
    // The same, opening or creating the storage and the stream, and encoding
    // the record into the stream; a NULL record only opens or creates the
    // storage.
    HRESULT WriteRecord(IStorage *parent, const char *name, SAFEARRAY *record, StgRef<IStorage> *out,
                        const char *streamName = "att");
    // ListNames of parent (NULL: the root); 1 without an open file.
    HRESULT ListNames(IStorage *parent, SAFEARRAY **out, DWORD type);
    // Destroys an element of the root with everything below it.
    HRESULT DestroyElement(const char *name);

    bool IsOpen() const { return bool(m_root); }
    IStorage *Root() const { return m_root.get(); }
    DWORD ChildMode() const { return m_childMode; }

private:
    IStorage *ParentOrRoot(IStorage *parent) const { return parent ? parent : m_root.get(); }

    StgRef<IStorage> m_root;
    DWORD m_childMode = kReadWriteMode;
};

// The store of the server library, which only reads.
class CServerDataStore : public CDataStore {};

#endif
