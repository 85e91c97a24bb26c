#include "core/server_init.h"

// Reading configuration files comes with the configuration store; until then
// a file cannot be opened.
DWORD LoadConfigurationFile(const char *) { return HS_GENERAL_ERROR; }
