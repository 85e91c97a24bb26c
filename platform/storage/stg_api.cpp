// The file functions: StgCreateDocfile and StgOpenStorage.
#include <climits>
#include <string>

#include "compound_file.h"
#include "element_name.h"
#include "object_support.h"
#include "platform/storage.h"
#include "storage_impl.h"
#include "storage_modes.h"

using vx::storage::CheckMode;
using vx::storage::CompoundFile;
using vx::storage::Guarded;
using vx::storage::ModeWrites;
using vx::storage::StorageImpl;

namespace {

// A caller's UTF-16 path as UTF-8, read up to PATH_MAX units.
HRESULT PathFromOleString(const OLECHAR *name, std::string *out)
{
    if (!name)
        return STG_E_INVALIDNAME;
    size_t n = 0;
    // The scan stops at PATH_MAX units, so a name with no zero in that range is refused rather
    // than read further. The longest name accepted has PATH_MAX - 1 units.
    while (n < PATH_MAX && name[n] != 0)
        ++n;
    if (n == PATH_MAX)
        return STG_E_INVALIDNAME;
    auto path = vx::storage::Utf16ToUtf8(std::u16string_view(name, n));
    if (!path)
        return STG_E_INVALIDNAME;
    *out = std::move(*path);
    return S_OK;
}

// The StgCreateDocfile overloads all end here. *out is cleared before the other arguments are
// checked, so the caller finds null after each later failure.
HRESULT CreateDocfile(const char *path, DWORD mode, DWORD reserved, IStorage **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!path || !*path)
        return STG_E_INVALIDNAME;
    if (reserved != 0)
        return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = CheckMode(mode, true); FAILED(hr))
        return hr;
    // CheckMode accepts read-only access because opening uses it too, but a new file has to be
    // writable: STGM_READ alone passes the check above and fails here.
    if (!ModeWrites(mode))
        return STG_E_INVALIDFLAG;
    // STGM_CREATE concerns the creation itself, so the root storage is given the mode without it.
    return Guarded([&]() -> HRESULT {
        std::shared_ptr<CompoundFile> file;
        if (HRESULT hr = CompoundFile::Create(path, mode, &file); FAILED(hr))
            return hr;
        *out = StorageImpl::NewRoot(std::move(file), mode & ~STGM_CREATE);
        return S_OK;
    });
}

HRESULT OpenStorageFile(const char *path, IStorage *priority, DWORD mode, SNB exclude, DWORD reserved,
                        IStorage **out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!path || !*path)
        return STG_E_INVALIDNAME;
    // A priority storage or an exclusion list is not supported: anything but null is refused
    // before the file is touched.
    if (priority != nullptr || exclude != nullptr || reserved != 0)
        return STG_E_INVALIDPARAMETER;
    // Passing false makes STGM_CREATE an invalid flag here.
    if (HRESULT hr = CheckMode(mode, false); FAILED(hr))
        return hr;
    return Guarded([&]() -> HRESULT {
        std::shared_ptr<CompoundFile> file;
        if (HRESULT hr = CompoundFile::Open(path, mode, &file); FAILED(hr))
            return hr;
        *out = StorageImpl::NewRoot(std::move(file), mode);
        return S_OK;
    });
}

}  // namespace

HRESULT StgCreateDocfile(const OLECHAR *name, DWORD mode, DWORD reserved, IStorage **out)
{
    // The conversion below can fail before CreateDocfile gets to clear *out, so it is cleared here
    // too. A null out is left for CreateDocfile to report, which means that a bad name is reported
    // ahead of it.
    if (out)
        *out = nullptr;
    std::string path;
    if (HRESULT hr = Guarded([&] { return PathFromOleString(name, &path); }); FAILED(hr))
        return hr;
    return CreateDocfile(path.c_str(), mode, reserved, out);
}

HRESULT StgCreateDocfile(const char *path, DWORD mode, DWORD reserved, IStorage **out)
{
    return CreateDocfile(path, mode, reserved, out);
}

HRESULT StgCreateDocfile(const std::string &path, DWORD mode, DWORD reserved, IStorage **out)
{
    return CreateDocfile(path.c_str(), mode, reserved, out);
}

HRESULT StgOpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage **out)
{
    // Cleared early because a name that fails conversion returns without reaching OpenStorageFile.
    if (out)
        *out = nullptr;
    std::string path;
    if (HRESULT hr = Guarded([&] { return PathFromOleString(name, &path); }); FAILED(hr))
        return hr;
    return OpenStorageFile(path.c_str(), priority, mode, exclude, reserved, out);
}

HRESULT StgOpenStorage(const char *path, IStorage *priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage **out)
{
    return OpenStorageFile(path, priority, mode, exclude, reserved, out);
}

HRESULT StgOpenStorage(const std::string &path, IStorage *priority, DWORD mode, SNB exclude,
                       DWORD reserved, IStorage **out)
{
    return OpenStorageFile(path.c_str(), priority, mode, exclude, reserved, out);
}
