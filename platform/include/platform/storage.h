/* Compound-file storage: a small structured-storage layer with the OLE
 * names and results that the configuration store and its readers use.
 *
 * The whole storage tree of an open file lives in memory. Opening reads the
 * file; a save writes the whole tree to a temporary file in the same folder
 * and renames it over the original, so a failed save never damages the old
 * file. A save happens on Commit of the root and, for a root opened for
 * writing in direct mode, when the root is closed (Close, or its final
 * Release) with unsaved changes. Close reports a failed save; Release cannot.
 *
 * An open file is held with an exclusive flock: any second open, in this or
 * another process, gets STG_E_SHAREVIOLATION until the first is closed.
 *
 * Results worth knowing:
 * - a missing file or element: STG_E_FILENOTFOUND; a missing folder:
 *   STG_E_PATHNOTFOUND;
 * - a file that is not a compound file: StgOpenStorage gives
 *   STG_E_FILEALREADYEXISTS (as OLE does); one that carries the compound-file
 *   signature but cannot be read gives STG_E_INVALIDHEADER;
 * - StgCreateDocfile never overwrites a file that is not a compound file
 *   (STG_E_FILEALREADYEXISTS, with or without STGM_CREATE); an empty file
 *   counts as replaceable. Replacing an existing compound file with
 *   STGM_CREATE leaves its old content on disk until the first save;
 * - writing through a read-mode open, or opening a read-only file (one with
 *   no write permission bit) for writing: STG_E_ACCESSDENIED;
 * - element names: 1 to 31 UTF-16 units without \ / : ! and without unpaired
 *   surrogates, else STG_E_INVALIDNAME (never truncated); names compare
 *   case-insensitively (ASCII and Latin-1 letters) and siblings are
 *   enumerated and written in compound-file order: by length, then by
 *   upper-case comparison;
 * - any call on an element after its root was closed, after the element was
 *   destroyed or replaced, or after a transacted root was reverted:
 *   STG_E_REVERTED.
 *
 * Modes: only the access bits (STGM_READ, STGM_WRITE, STGM_READWRITE),
 * STGM_CREATE and STGM_TRANSACTED change behaviour; the share bits are
 * accepted and the file is held exclusively whatever they say. A transacted
 * root writes only on Commit; its Revert goes back to the last saved state
 * and its close drops unsaved changes. Elements below the root are always
 * direct: their changes belong to the root's tree at once.
 *
 * One storage tree (a root and everything opened below it) is used by one
 * thread at a time; separate files may be used on separate threads. */
#ifndef VX_PLATFORM_STORAGE_H
#define VX_PLATFORM_STORAGE_H

#include <string>
#include <utility>

#include "hresult.h"
#include "refptr.h"
#include "wintypes.h"

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_CREATE = 0x1000;
constexpr DWORD STGM_FAILIFTHERE = 0x0;
constexpr DWORD STGM_DIRECT = 0x0;
constexpr DWORD STGM_TRANSACTED = 0x10000;

constexpr DWORD STGC_DEFAULT = 0;

constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2 };

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

typedef OLECHAR **SNB;

/* pwcsName is allocated with CoTaskMemAlloc (oleauto.h); the caller frees it
 * with CoTaskMemFree. Streams carry no times; a storage's ctime is known only
 * for storages created since the file was opened (the file keeps mtime). */
struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type; /* STGTY_STORAGE or STGTY_STREAM */
    ULONGLONG cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

/* Reference-counted interfaces: every object handed out starts with one
 * reference, which its receiver gives back with Release. */

class VX_EXPORT IStream {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    /* Reads up to cb bytes from the current position; fewer at the end of
     * the stream, still S_OK. pcbRead may be NULL. */
    virtual HRESULT Read(void *pv, ULONG cb, ULONG *pcbRead) = 0;
    /* Writes at the current position; a gap past the end is zero-filled. */
    virtual HRESULT Write(const void *pv, ULONG cb, ULONG *pcbWritten) = 0;
    /* STREAM_SEEK_SET/CUR/END; a position before 0 is
     * STG_E_INVALIDFUNCTION and leaves the position. */
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG *newPosition) = 0;
    /* Shortens or zero-extends; the position stays where it is. */
    virtual HRESULT SetSize(ULONGLONG newSize) = 0;
    virtual HRESULT Stat(STATSTG *out, DWORD statFlag) = 0;

protected:
    ~IStream() = default;
};

class VX_EXPORT IEnumSTATSTG {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    /* S_OK when celt elements were returned, S_FALSE for fewer (possibly
     * none). fetched may be NULL only when celt is 1. */
    virtual HRESULT Next(ULONG celt, STATSTG *rgelt, ULONG *fetched) = 0;
    /* S_OK when celt elements were skipped, S_FALSE at the end. */
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;

protected:
    ~IEnumSTATSTG() = default;
};

class VX_EXPORT IStorage {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    /* Existing element without STGM_CREATE: STG_E_FILEALREADYEXISTS; with
     * STGM_CREATE it is replaced, whatever its type. reserved must be 0. */
    virtual HRESULT CreateStream(const OLECHAR *name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream **out) = 0;
    virtual HRESULT OpenStream(const OLECHAR *name, void *reserved1, DWORD mode, DWORD reserved2,
                               IStream **out) = 0;
    virtual HRESULT CreateStorage(const OLECHAR *name, DWORD mode, DWORD reserved1,
                                  DWORD reserved2, IStorage **out) = 0;
    /* priority and exclude are not supported and must be NULL. */
    virtual HRESULT OpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB exclude,
                                DWORD reserved, IStorage **out) = 0;
    /* Removes the element and everything below it. */
    virtual HRESULT DestroyElement(const OLECHAR *name) = 0;
    /* A snapshot of the direct children in compound-file order. */
    virtual HRESULT EnumElements(DWORD reserved1, void *reserved2, DWORD reserved3,
                                 IEnumSTATSTG **out) = 0;
    /* On the root: saves the tree when it changed. Below the root: S_OK. */
    virtual HRESULT Commit(DWORD commitFlags) = 0;
    /* On a transacted root: back to the last saved state. Else S_OK. */
    virtual HRESULT Revert() = 0;
    /* On the root: ends the open now and returns the save's result. A direct
     * root opened for writing saves unsaved changes first; a transacted root
     * drops them. The file is released even when the save failed (the old
     * file then stays as it was). The object itself still needs its Release.
     * Below the root: STG_E_INVALIDFUNCTION. */
    virtual HRESULT Close() = 0;

protected:
    ~IStorage() = default;
};

/* Files. The OLECHAR path is converted to UTF-8; the char overloads take the
 * path's bytes as they are. StgCreateDocfile needs write access in mode and
 * creates the file at once (unless it replaces a compound file, see above);
 * reserved must be 0. */
VX_EXPORT HRESULT StgCreateDocfile(const OLECHAR *name, DWORD mode, DWORD reserved, IStorage **out);
VX_EXPORT HRESULT StgCreateDocfile(const char *path, DWORD mode, DWORD reserved, IStorage **out);
VX_EXPORT HRESULT StgCreateDocfile(const std::string &path, DWORD mode, DWORD reserved,
                                   IStorage **out);
/* priority and exclude are not supported and must be NULL; STGM_CREATE is
 * STG_E_INVALIDFLAG here. */
VX_EXPORT HRESULT StgOpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB exclude,
                                 DWORD reserved, IStorage **out);
VX_EXPORT HRESULT StgOpenStorage(const char *path, IStorage *priority, DWORD mode, SNB exclude,
                                 DWORD reserved, IStorage **out);
VX_EXPORT HRESULT StgOpenStorage(const std::string &path, IStorage *priority, DWORD mode,
                                 SNB exclude, DWORD reserved, IStorage **out);

/* Owning reference to one of the interfaces above. */
template <class T> using StgRef = CRefPtr<T>;

#endif
