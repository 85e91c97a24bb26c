// Starting the server from a configuration file: every communication
// resource, device and item stored in it is created through the product
// factories, in the order the store lists them.
#ifndef VX_CORE_SERVER_INIT_H
#define VX_CORE_SERVER_INIT_H

#include <hsqapi.h>

// 0, or 32800 when the file or its "HSQ"/"Varnex" storages cannot be opened,
// listed or closed. Objects that cannot be read are skipped.
DWORD LoadConfigurationFile(const char *path);

#endif
