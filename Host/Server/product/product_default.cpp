// The product layer's hooks, installed when the library loads.
#include "core/product_hooks.h"
#include "mis/startup.h"
#include "product/factories.h"
#include "serial/error_format.h"
#include "strings/server_strings.h"

namespace {

void StopModuleInformation() { UnloadModuleInformation(); }

// The first module-specific error number names the "Enable" attribute of the
// channel settings; it is the text of that code when no module knows it.
const VxStringEntry kProductStrings[] = {{33486, "Enable"}};
const CStringTableEntries kRegister(ServerStrings(), kProductStrings);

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
