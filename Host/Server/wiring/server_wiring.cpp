// How the server library is put together: what runs when it loads and
// unloads, and which function of the layers above the core fills each of the
// core's hooks. Every layer above the core plugs in here, so no lower folder
// includes a higher one. The shared object's constructor and destructor stand
// in for process attach and detach; each thread's client is made on its
// first use and goes with the thread.
#include "configurators/create_configurator.h"
#include "core/client.h"
#include "core/product_hooks.h"
#include "dialogmodels/config_dialogs.h"
#include "localize/localizer.h"
#include "mis/startup.h"
#include "product/factories.h"
#include "records/record_templates.h"
#include "serial/error_format.h"

namespace {

void StopModuleInformation() { UnloadModuleInformation(); }

const CProductHooks kHooks{
    .LibraryStart = LoadModuleInformation,
    .LibraryStop = StopModuleInformation,

    .CreateCommResource = CreateCommResource,
    .CreateDevice = CreateDevice,
    .CreateConfiguredIOPoint = CreateConfiguredIOPoint,
    .CreateTemporaryIOPoint = CreateTemporaryIOPoint,
    .TerminateServerHook = TerminateServerHook,

    .FormatErrorMessage = FormatErrorMessage,
    .LookupIOPointType = LookupIOPointType,

    .CreateCommResourceDialog = CreateCommResourceDialog,
    .CreateDeviceDialog = CreateDeviceDialog,
    .CreateIOPointDialog = CreateIOPointDialog,
    .CreateConfigurator = CreateConfiguratorHook,
};

__attribute__((constructor)) void InitInstance()
{
    ClearRecordTemplates();
    CurrentClient(); // the loading thread's client
    if (const auto start = ProductHooks().LibraryStart)
        start();
}

__attribute__((destructor)) void ExitInstance()
{
    if (const auto stop = ProductHooks().LibraryStop)
        stop();
    LocalizerUnbind();
}

} // namespace

const CProductHooks &DefaultProductHooks() { return kHooks; }
