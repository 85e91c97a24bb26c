/*
 * Fills the module map from the files listed under a registry key, then loads the channel
 * information files, and drops both again on unload. One key holder, guarded by its mutex, is
 * shared by the two entry points and carries the open key from load to unload.
 */
#include "mis/startup.h"

#include <mutex>
#include <string>

#include <hsqapi.h>

#include "mis/cis.h"
#include "mis/mapkey.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "mis/regkey.h"

namespace {

struct StartupKey {
    std::mutex lock;
    CRegKey key;
};

StartupKey &TheStartupKey()
{
    static StartupKey holder;
    return holder;
}

// Returns whether every value could be read.
bool LoadListedModules(const CRegKey &key)
{
    // The callback returns nothing, so a module that fails to open or close is skipped without
    // affecting the result of the walk.
    return ForEachTextValue(key, [](const char *, std::string path) {
        auto module = std::make_shared<CModule>();
        DWORD status = module->Open(path, MIS_SOURCE_FILE);
        if (status == 0)
            status = module->Close(path, MIS_SOURCE_FILE);
        if (status != 0)
            return;
        // The map key reads the module, so it has to be built before the pointer is moved away.
        CMisMapKey mapKey(module->GetTypeId(), module->GetChannelTypeList());
        g_ModuleMap.SetAt(mapKey, std::move(module));
    });
}

} // namespace

void LoadModuleInformation()
{
    StartupKey &holder = TheStartupKey();
    std::lock_guard lock(holder.lock);
    if (!OpenListKey(holder.key, ServerStrings().Text(IDS_MIS_FILES_KEY)))
        return;
    if (LoadListedModules(holder.key))
        CCis::LoadCisFiles();
}

DWORD UnloadModuleInformation()
{
    // The result of the close is kept until the end, so a failure does not stop the map and the
    // channel texts from being emptied.
    LONG closed = ERROR_SUCCESS;
    {
        StartupKey &holder = TheStartupKey();
        std::lock_guard lock(holder.lock);
        closed = holder.key.Close();
    }
    g_ModuleMap.RemoveAll();
    CCis::RemoveAll();
    return closed == ERROR_SUCCESS ? 0 : DWORD(HS_GENERAL_ERROR);
}
