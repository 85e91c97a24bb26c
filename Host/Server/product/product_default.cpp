// The product layer's hooks, installed when the library loads.
#include "core/product_hooks.h"
#include "mis/startup.h"
#include "product/factories.h"
#include "serial/error_format.h"

namespace {

void StopModuleInformation() { UnloadModuleInformation(); }

const CProductHooks kHooks{
    CreateCommResource,
    CreateDevice,
    CreateConfiguredIOPoint,
    CreateTemporaryIOPoint,
    TerminateServerHook,
    nullptr, // the configuration dialogs are not built yet
    nullptr,
    nullptr,
    FormatErrorMessage,
    LookupIOPointType,
    LoadModuleInformation,
    StopModuleInformation,
};

} // namespace

const CProductHooks &DefaultProductHooks() { return kHooks; }
