// A library that exports the first three HSQ names only, for the binder's
// report of what is missing.
#include <hsqapi.h>

extern "C" {
VX_EXPORT DWORD AddCommResource(const char *, SAFEARRAY *, HSHandle *, DWORD, DWORD *) { return 0; }
VX_EXPORT DWORD AddDevice(HSHandle, const char *, SAFEARRAY *, HSHandle *, DWORD, DWORD *) { return 0; }
VX_EXPORT DWORD AddIOPoint(HSHandle, const char *, SAFEARRAY *, HSHandle *, DWORD, DWORD *) { return 0; }
}
