// OLE DATE to FILETIME with millisecond precision (the OLE conversion to a
// SYSTEMTIME keeps whole seconds only).
#ifndef VX_COMMON_OLE_DATE_H
#define VX_COMMON_OLE_DATE_H

#include <platform/oleauto.h>

// Rounds to the nearest millisecond; E_FAIL for a date outside the years
// 1601 to 9999 or not a number.
HRESULT DateToFileTime(double oleDate, FILETIME *out);

#endif
