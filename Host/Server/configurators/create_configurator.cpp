/*
 * Picks the configurator class for a named communication resource by the run-time type of its
 * manager object; the hook wraps the same choice for callers that want a status instead of an
 * exception.
 */
#include "configurators/create_configurator.h"

#include <new>
#include <string>

#include "configurators/ethernet_configurator.h"
#include "configurators/serial_configurator.h"
#include "core/commmgr.h"
#include "core/commrs232.h"
#include "core/export_frame.h"
#include "core/status.h"
#include "product/ethernet_commmgr.h"

std::unique_ptr<CVXConfigurator> CreateConfigurator(const char *commName)
{
    const std::string name = commName ? commName : "";
    const auto resource = CCommMgr::FindByName(name);
    if (!resource)
        ThrowStatus(HS_GENERAL_ERROR);
    // Serial and Ethernet managers get their own class, any other kind the base.
    if (dynamic_cast<CCommRS232Mgr *>(resource.get()))
        return std::make_unique<CVXSerialConfigurator>(name);
    if (dynamic_cast<CCommEthernetMgr *>(resource.get()))
        return std::make_unique<CVXEthernetConfigurator>(name);
    return std::make_unique<CVXConfigurator>(name);
}

DWORD CreateConfiguratorHook(const char *commName, std::shared_ptr<CVXConfigurator> *out)
{
    if (!out)
        return HS_GENERAL_ERROR;
    // Cleared first, so a failure leaves an empty pointer, not an earlier configurator.
    out->reset();
    return CatchAll([&]() -> DWORD {
        *out = CreateConfigurator(commName);
        return 0;
    });
}
