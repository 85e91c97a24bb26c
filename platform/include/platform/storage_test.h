/* Test seam of the compound-file storage layer. Tests only. */
#ifndef VX_PLATFORM_STORAGE_TEST_H
#define VX_PLATFORM_STORAGE_TEST_H

#include "wintypes.h"

VX_EXTERN_C_BEGIN

/* Makes the next save of any compound file in this process fail as though
 * writing its temporary file had failed with errnoValue (for instance EIO or
 * ENOSPC); 0 cancels. Once only. Tests run as root, where permission bits
 * cannot make a write fail. */
VX_EXPORT void VxStorageTestFailNextSave(int errnoValue);

VX_EXTERN_C_END

#endif
