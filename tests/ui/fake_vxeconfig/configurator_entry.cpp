// Test-only entry of libvarnex-test.so: names the configurator library that
// "Browse..." of the communication resource dialog loads (NULL or empty: the
// one beside the server library again).
#include <hsqapi.h>

#include "dialogmodels/comm_dialog.h"

extern "C" VX_EXPORT void VxTestConfiguratorLibrary(const char *path)
{
    vx::ui::CCommMgrDialog::SetConfiguratorLibrary(path ? path : "");
}
