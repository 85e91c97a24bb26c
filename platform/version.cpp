/*
 * Gives C callers the platform version as a static string.
 */
#include "platform/version.h"

extern "C" const char *VxPlatformVersion() { return "2.0"; }
