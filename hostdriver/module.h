// The plug-in's module handle, which the host's dialog and profile services
// take: the base address of the loaded object, kept at library entry.
#ifndef VX_HOSTDRIVER_MODULE_H
#define VX_HOSTDRIVER_MODULE_H

namespace varnx {

void *ModuleHandle();
void KeepModuleHandle();

} // namespace varnx

#endif
