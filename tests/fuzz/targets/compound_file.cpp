// Configuration files: the compound-file decoder, then the walk the server
// makes through what decoded (the names of every storage below "HSQ\Varnex"
// and the record of each, three levels deep: resources, devices, items).
// libgsf itself is not instrumented; inputs are bounded to 1 MiB.
#include "gsf_codec.h"

#include <common/datastore.h>
#include <common/record_ptr.h>

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMaxInput = 1 << 20;

// The 8-bit names of the storage's elements of one type (names that 8-bit
// text cannot hold are not reachable by the server either).
std::vector<std::string> Names(CDataStore &store, IStorage *storage, DWORD type)
{
    std::vector<std::string> names;
    RecordPtr list;
    if (store.ListNames(storage, list.put(), type) != 0 || !list)
        return names;
    LONG upper = -1;
    (void)SafeArrayGetUBound(list.get(), 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        BSTR name = nullptr;
        if (SafeArrayGetElement(list.get(), &i, &name) != S_OK)
            continue;
        std::string narrow;
        bool fits = true;
        for (UINT k = 0, n = SysStringLen(name); k < n; ++k) {
            fits = fits && name[k] < 256;
            narrow.push_back(static_cast<char>(name[k]));
        }
        SysFreeString(name);
        if (fits)
            names.push_back(std::move(narrow));
    }
    return names;
}

void Walk(CDataStore &store, IStorage *storage, int depth)
{
    (void)Names(store, storage, STGTY_STREAM);
    for (const std::string &name : Names(store, storage, STGTY_STORAGE)) {
        RecordPtr record;
        StgRef<IStorage> child;
        (void)store.ReadRecord(storage, name.c_str(), record.put(), &child);
        if (child && depth < 3)
            Walk(store, child.get(), depth + 1);
    }
}

// One file per process, rewritten for each input.
const std::string &ScratchFile()
{
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/vx-fuzz-compound-" + std::to_string(::getpid()) + ".hsq";
    }();
    return path;
}

// libgsf warns about every damaged file it reads; those are the inputs here.
void QuietLibgsf(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const guint quiet = g_log_set_handler("libgsf:msole", G_LOG_LEVEL_MASK, QuietLibgsf, nullptr);
    (void)quiet;
    if (size > kMaxInput)
        return 0;
    vx::storage::NodePtr root;
    if (FAILED(vx::storage::DecodeCompoundFile(std::span<const uint8_t>(data, size), &root)))
        return 0;

    const std::string &path = ScratchFile();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        std::abort();
    {
        CDataStore store;
        if (store.Open(path.c_str(), 0, CDataStore::kReadMode, CDataStore::kOpenExisting) == 0) {
            (void)Names(store, nullptr, STGTY_STORAGE);
            StgRef<IStorage> hsq, varnex;
            if (store.ReadRecord(nullptr, "HSQ", nullptr, &hsq) == 0 &&
                store.ReadRecord(hsq.get(), "Varnex", nullptr, &varnex) == 0)
                Walk(store, varnex.get(), 1);
            (void)store.Close();
        }
    }
    ::unlink(path.c_str());
    return 0;
}
