/*
 * Declares a version text getter with C linkage for C callers.
 */
#ifndef VX_PLATFORM_VERSION_H
#define VX_PLATFORM_VERSION_H
#include "wintypes.h"
VX_EXTERN_C_BEGIN
VX_EXPORT const char *VxPlatformVersion(void);
VX_EXTERN_C_END
#endif
