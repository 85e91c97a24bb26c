#include "mis/startup.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <hsqapi.h>

#include "mis/cis.h"
#include "mis/mapkey.h"
#include "mis/mis_strings.h"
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
bool LoadListedModules(HKEY key)
{
    DWORD values = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, &longest,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values == 0)
        return false;

    std::string data(size_t(longest) + 10, '\0');
    for (DWORD index = 0; index < values; ++index) {
        char name[257];
        DWORD nameLen = sizeof name;
        DWORD type = 0;
        DWORD cb = DWORD(data.size());
        if (RegEnumValueA(key, index, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                          &cb) != ERROR_SUCCESS)
            return false;
        if (type != REG_SZ)
            continue;
        std::string path(data.data(), std::min<size_t>(cb, data.size()));
        path.resize(std::min(path.find('\0'), path.size()));

        auto module = std::make_shared<CModule>();
        DWORD status = module->Open(path, MIS_SOURCE_FILE);
        if (status == 0)
            status = module->Close(path, MIS_SOURCE_FILE);
        if (status != 0)
            continue;
        CMisMapKey mapKey(module->GetTypeId(), module->GetChannelTypeList());
        g_ModuleMap.SetAt(mapKey, std::move(module));
    }
    return true;
}

} // namespace

void LoadModuleInformation()
{
    StartupKey &holder = TheStartupKey();
    std::lock_guard lock(holder.lock);
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, RegKeyPath(MisText(IDS_MIS_FILES_KEY)).c_str(), 0,
                        nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, holder.key.Receive(),
                        &disposition) != ERROR_SUCCESS)
        return;
    if (disposition == REG_CREATED_NEW_KEY)
        return;
    if (LoadListedModules(holder.key.Get()))
        CCis::LoadCisFiles();
}

DWORD UnloadModuleInformation()
{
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
