#include "core/server_init.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include <common/datastore.h>
#include <common/record_ptr.h>
#include <common/text_convert.h>

#include "core/product_hooks.h"
#include "core/status.h"

namespace {

// The 8-bit names of the storages below parent, in the store's order; a
// name that 8-bit text cannot hold names no object and is left out. False
// when the storages cannot be listed.
bool StorageNames(CDataStore &store, IStorage *parent, std::vector<std::string> *names)
{
    RecordPtr list;
    if (store.ListNames(parent, list.put(), STGTY_STORAGE) != 0 || !list)
        return false;
    const auto *cells = static_cast<const BSTR *>(list->pvData);
    for (ULONG i = 0; cells && i < list->rgsabound[0].cElements; ++i) {
        std::string name;
        if (ToNarrow(WideBstrText(cells[i]), &name) == S_OK)
            names->push_back(std::move(name));
    }
    return true;
}

// One stored object: its storage and its record.
struct StoredObject {
    StgRef<IStorage> storage;
    RecordPtr record;
};

bool ReadObject(CDataStore &store, IStorage *parent, const std::string &name, StoredObject *out)
{
    return store.ReadRecord(parent, name.c_str(), out->record.put(), &out->storage) == 0 && out->record;
}

// Visits every object of the listed names below parent whose storage and
// record can be read; the others are skipped with everything below them.
template <class Visit>
void ForEachStoredObject(CDataStore &store, IStorage *parent, const std::vector<std::string> &names, Visit visit)
{
    for (const std::string &name : names) {
        StoredObject stored;
        if (ReadObject(store, parent, name, &stored))
            visit(name, stored);
    }
}

// The same for every object stored below parent; nothing when the names
// cannot be listed.
template <class Visit> void ForEachStoredObject(CDataStore &store, IStorage *parent, Visit visit)
{
    std::vector<std::string> names;
    if (!StorageNames(store, parent, &names))
        return;
    ForEachStoredObject(store, parent, names, visit);
}

// Objects the factories cannot make are skipped with everything below them;
// the factories' statuses are not reported.
void LoadItems(CDataStore &store, IStorage *parent, const std::shared_ptr<CDevice> &device)
{
    ForEachStoredObject(store, parent, [&](const std::string &name, StoredObject &stored) {
        std::shared_ptr<CIOPoint> item;
        (void)ProductHooks().CreateConfiguredIOPoint(device, name.c_str(), stored.record.get(), 0, &item);
    });
}

void LoadDevices(CDataStore &store, IStorage *parent, const std::shared_ptr<CCommMgr> &resource)
{
    ForEachStoredObject(store, parent, [&](const std::string &name, StoredObject &stored) {
        std::shared_ptr<CDevice> device;
        (void)ProductHooks().CreateDevice(resource, name.c_str(), stored.record.get(), 0, &device);
        stored.record.reset();
        if (device)
            LoadItems(store, stored.storage.get(), device);
    });
}

void LoadResources(CDataStore &store, IStorage *server, const std::vector<std::string> &names)
{
    ForEachStoredObject(store, server, names, [&](const std::string &name, StoredObject &stored) {
        std::shared_ptr<CCommMgr> resource;
        (void)ProductHooks().CreateCommResource(name.c_str(), stored.record.get(), 0, &resource);
        stored.record.reset();
        if (resource)
            LoadDevices(store, stored.storage.get(), resource);
    });
}

} // namespace

DWORD LoadConfigurationFile(const char *path)
{
    // Nothing thrown leaves: the caller tears down what was made when the
    // result is not 0.
    try {
        // The server only reads, so a file without write permission serves.
        CServerDataStore store;
        if (store.Open(path, 0, CDataStore::kReadMode, CDataStore::kOpenExisting) != 0)
            return HS_GENERAL_ERROR;
        {
            StgRef<IStorage> heading;
            StgRef<IStorage> server;
            std::vector<std::string> resources;
            if (store.ReadRecord(nullptr, "HSQ", nullptr, &heading) != 0 ||
                store.ReadRecord(heading.get(), "Varnex", nullptr, &server) != 0 ||
                !StorageNames(store, server.get(), &resources))
                return HS_GENERAL_ERROR;
            LoadResources(store, server.get(), resources);
        }
        return store.Close() == 0 ? 0 : DWORD(HS_GENERAL_ERROR);
    } catch (const std::bad_alloc &) {
        return HS_OUT_OF_MEMORY;
    } catch (const CHSStatusError &e) {
        return e.code != 0 ? e.code : DWORD(HS_GENERAL_ERROR);
    } catch (...) {
        return HS_UNKNOWN_ERROR;
    }
}
