// InitializeHSIOServer, TerminateHSIOServer, Read, Write, ErrorMsg and the
// exports that only report.
#include "core/client.h"
#include "core/commmgr.h"
#include "core/completion.h"
#include "core/export_frame.h"
#include "core/hsobject.h"
#include "core/product_hooks.h"
#include "core/registries.h"
#include "core/server_init.h"
#include "core/task_ops.h"
#include "core/timestamp.h"
#include "strings/server_strings.h"
#include "strings/status_codes.h"

namespace {

// Destroys everything the server made and leaves it not initialised; the
// common end of terminate and of a failed initialise.
DWORD TearDown()
{
    CCommMgr::StopAll();
    StopCallbackThread();
    PurgeAllClients();
    CHSObjectMgr::DestroyAllObjects();
    ItemRegistry().RemoveAll();
    DeviceRegistry().RemoveAll();
    CommRegistry().RemoveAll();
    const DWORD hook = ProductHooks().TerminateServerHook ? ProductHooks().TerminateServerHook() : 0;
    ServerState() = HS_NOT_INITIALIZED;
    return hook;
}

} // namespace

VX_API DWORD InitializeHSIOServer(const char *configFile)
{
    return ExclusiveExport([&]() -> DWORD {
        if (ServerState() != HS_NOT_INITIALIZED)
            return HS_ALREADY_INITIALIZED;
        InitTimeStamps();
        if (configFile) {
            if (DWORD st = LoadConfigurationFile(configFile); st != 0) {
                TearDown(); // a failed start leaves nothing half made
                return st;
            }
        }
        try {
            CreateInternalCompletion();
        } catch (...) {
            TearDown();
            return HS_INIT_FAILED;
        }
        ServerState() = 0;
        return 0;
    });
}

VX_API DWORD TerminateHSIOServer()
{
    // Terminate waits for the callback thread to deliver what is queued; run
    // on that thread it could only stop half-way, so it is refused and
    // changes nothing.
    if (OnCallbackThread())
        return HS_INTERNAL_ERROR;
    // While it runs, exports called by callbacks are refused at once (32808)
    // instead of waiting for the lock that terminate holds.
    struct UnderWay {
        UnderWay() { ServerStateLock().BeginTerminate(); }
        ~UnderWay() { ServerStateLock().EndTerminate(); }
        UnderWay(const UnderWay &) = delete;
        UnderWay &operator=(const UnderWay &) = delete;
    } underWay;
    return ExclusiveExport([]() -> DWORD {
        if (DWORD state = ServerState(); state != 0)
            return state;
        return TearDown();
    });
}

VX_API DWORD Read(HSHandle item, void *buffer, DWORD size, double *timeStamp)
{
    return SharedExport([&] { return SyncReadWrite(TaskRequest::Read, item, buffer, size, timeStamp); });
}

VX_API DWORD Write(HSHandle item, const void *buffer, DWORD size)
{
    return SharedExport([&] {
        double dropped = 0;
        return SyncReadWrite(TaskRequest::Write, item, const_cast<void *>(buffer), size, &dropped);
    });
}

VX_API DWORD ErrorMsg(DWORD code, char *text)
{
    if (!text)
        return HS_GENERAL_ERROR;
    text[0] = '\0';
    if (IsModuleStatus(code)) {
        // Module texts read the module map: the server must run.
        return SharedExport([&]() -> DWORD {
            const auto format = ProductHooks().FormatErrorMessage;
            return format ? format(code, text) : DWORD(HS_INVALID_STATUS);
        });
    }
    return CatchAll([&]() -> DWORD {
        auto found = ServerStrings().Find(code);
        if (!found)
            return HS_INVALID_STATUS;
        CopyErrorText(*found, text);
        return 0;
    });
}

VX_API DWORD AutoConfigure() { return HS_GENERAL_ERROR; }

VX_API DWORD CheckDeviceStatus()
{
    return SharedExport([] { return DWORD(HS_NOT_IMPLEMENTED); });
}

VX_API DWORD DeviceStatusMsg()
{
    return SharedExport([] { return DWORD(HS_NOT_IMPLEMENTED); });
}
