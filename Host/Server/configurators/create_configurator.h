// The module configurator for a communication resource, chosen by the
// resource's kind: serial resources get the serial configurator, every other
// (Ethernet included, for now) the base.
#ifndef VX_CONFIGURATORS_CREATE_CONFIGURATOR_H
#define VX_CONFIGURATORS_CREATE_CONFIGURATOR_H

#include <memory>

#include <hsqapi.h>

#include "configurators/configurator.h"

// Throws 32800 when no resource has the name, or the constructor's status.
std::unique_ptr<CVXConfigurator> CreateConfigurator(const char *commName);

// The core's hook: a thrown status is answered, memory 32835, anything else 32839.
DWORD CreateConfiguratorHook(const char *commName, std::shared_ptr<CVXConfigurator> *out);

#endif
