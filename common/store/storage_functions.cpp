// Storage helpers of the store and the listing of element names.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <common/datastore.h>
#include "store_guard.h"
#include <common/text_convert.h>

namespace {

using vx::store::Guarded;

// Creates only when the open says that nothing is there. Other errors, such as denied access, go
// back to the caller, so an element that exists but cannot be opened is not replaced.
template <class Open, class Create> HRESULT OpenOrCreate(Open open, Create create)
{
    const HRESULT hr = open();
    return hr == STG_E_FILENOTFOUND ? create() : hr;
}

// Frees the names of a batch of STATSTG entries.
struct BatchNames {
    STATSTG *entries;
    ULONG count = 0;
    // Runs at the end of each round, and also when a round is left by a return or an exception.
    // count starts at 0, so nothing is freed if the batch was never filled.
    ~BatchNames()
    {
        for (ULONG i = 0; i < count; ++i)
            CoTaskMemFree(entries[i].pwcsName);
    }
};

} // namespace

HRESULT OpenChildStorage(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStorage> *out)
{
    if (!parent || !out)
        return STG_E_INVALIDPOINTER;
    // The name is converted inside the guarded call, so the conversion's failures are covered too.
    // The wide text is a temporary that lives until OpenStorage returns.
    return Guarded([&] { return parent->OpenStorage(ToWide(name).c_str(), nullptr, mode, nullptr, 0, out->put()); });
}

HRESULT OpenChildStream(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStream> *out)
{
    if (!parent || !out)
        return STG_E_INVALIDPOINTER;
    return Guarded([&] { return parent->OpenStream(ToWide(name).c_str(), nullptr, mode, 0, out->put()); });
}

HRESULT CreateChildStorage(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStorage> *out)
{
    if (!parent || !out)
        return STG_E_INVALIDPOINTER;
    return Guarded([&] { return parent->CreateStorage(ToWide(name).c_str(), mode, 0, 0, out->put()); });
}

HRESULT CreateChildStream(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStream> *out)
{
    if (!parent || !out)
        return STG_E_INVALIDPOINTER;
    return Guarded([&] { return parent->CreateStream(ToWide(name).c_str(), mode, 0, 0, out->put()); });
}

// The same mode serves both attempts, so it has to suit creating as well as opening.
HRESULT OpenOrCreateStorage(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStorage> *out)
{
    return OpenOrCreate([&] { return OpenChildStorage(parent, name, mode, out); },
                        [&] { return CreateChildStorage(parent, name, mode, out); });
}

HRESULT OpenOrCreateStream(IStorage *parent, std::string_view name, DWORD mode, StgRef<IStream> *out)
{
    return OpenOrCreate([&] { return OpenChildStream(parent, name, mode, out); },
                        [&] { return CreateChildStream(parent, name, mode, out); });
}

HRESULT CreateStorageFile(const char *path, DWORD mode, StgRef<IStorage> *out)
{
    if (!path || !out)
        return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = StgCreateDocfile(path, mode, 0, out->put()); FAILED(hr))
        return hr;
    // The commit saves the new, still empty storage at once. If it fails, the reference is
    // dropped, so the caller never holds a root together with an error.
    if (HRESULT hr = (*out)->Commit(STGC_DEFAULT); FAILED(hr)) {
        out->reset();
        return hr;
    }
    return S_OK;
}

HRESULT OpenStorageFile(const char *path, DWORD mode, StgRef<IStorage> *out)
{
    if (!path || !out)
        return STG_E_INVALIDPARAMETER;
    return StgOpenStorage(path, nullptr, mode, nullptr, 0, out->put());
}

HRESULT OpenOrCreateStorageFile(const char *path, DWORD mode, StgRef<IStorage> *out)
{
    const HRESULT hr = OpenOrCreate([&] { return OpenStorageFile(path, mode, out); },
                                    [&] { return CreateStorageFile(path, mode, out); });
    // A create killed before its first save leaves an empty file: it holds
    // nothing to lose, so it is made anew (the create checks again under its
    // lock that the file is still empty or a compound file).
    struct stat st {};
    // Reached with a null path too, because the open has already reported that as an error; hence
    // the test before stat. STGM_CREATE is needed since a plain create refuses a file that exists.
    // A damaged file with content has a size above 0 and keeps its error.
    if (FAILED(hr) && path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        return CreateStorageFile(path, mode | STGM_CREATE, out);
    return hr;
}

HRESULT ListNames(IStorage *storage, SAFEARRAY **out, DWORD type)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!storage)
        return STG_E_INVALIDPOINTER;
    return Guarded([&]() -> HRESULT {
        StgRef<IEnumSTATSTG> elements;
        if (HRESULT hr = storage->EnumElements(0, nullptr, 0, elements.put()); FAILED(hr))
            return hr;
        std::vector<std::u16string> names;
        constexpr ULONG kBatch = 100;
        STATSTG batch[kBatch];
        for (;;) {
            // Made anew in each round, so one batch's names are freed before the next is fetched
            // into the same entries.
            BatchNames owned{batch};
            const HRESULT hr = elements->Next(kBatch, batch, &owned.count);
            if (FAILED(hr))
                return hr;
            for (ULONG i = 0; i < owned.count; ++i) {
                // Copied, since the entry's own name is freed at the end of the round. type picks
                // storages or streams.
                if (batch[i].type == type)
                    names.emplace_back(batch[i].pwcsName ? batch[i].pwcsName : u"");
            }
            // Next returns S_OK only for a full batch. With 250 elements the third call brings 50
            // and ends the loop; with exactly 200 it brings none and does the same.
            if (hr != S_OK)
                break; // the last, short batch
        }
        // When nothing matches, the caller gets an empty array and S_OK, not null.
        SAFEARRAY *list = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
        if (!list)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < LONG(names.size()); ++i) {
            const std::u16string &name = names[size_t(i)];
            // These strings hold UTF-16, unlike the byte strings inside records, so ByteBstrText
            // does not suit them.
            BSTR text = SysAllocStringLen(name.data(), UINT(name.size()));
            const HRESULT hr = text ? SafeArrayPutElement(list, &i, text) : E_OUTOFMEMORY;
            // The array keeps its own copy, so text is freed on success as well as on failure. A
            // null text is allowed here.
            SysFreeString(text);
            if (FAILED(hr)) {
                // Destroying the array also frees the names already put into it, and out stays
                // null.
                SafeArrayDestroy(list);
                return hr;
            }
        }
        *out = list;
        return S_OK;
    });
}
