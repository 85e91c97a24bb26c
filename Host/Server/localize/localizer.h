// Binding of the optional localisation library named by the registry value
// "Localization" of HKLM "SOFTWARE\Korvalen\Varnex\2.0". An absolute value is
// taken as it is; any other names a file in the folder of the library that
// holds this code. The search path is never used.
//
// The library exports, with C linkage:
//   unsigned char InitializeLocalizer(void);   non-zero: ready
//   void UninitializeLocalizer(void);
//   unsigned char GetLocalizedString(DWORD stringId, DWORD languageId,
//                                    char *text, DWORD textSize);
//
// Every operation holds one lock for its whole duration, calls into the
// library included, so the library is never entered by two threads at once
// nor unloaded during a call.
#ifndef VX_LOCALIZE_LOCALIZER_H
#define VX_LOCALIZE_LOCALIZER_H

#include <string>

#include <platform/wintypes.h>

using PFN_InitializeLocalizer = unsigned char (*)();
using PFN_UninitializeLocalizer = void (*)();
using PFN_GetLocalizedString = unsigned char (*)(DWORD stringId, DWORD languageId, char *text, DWORD textSize);

// 1 when bound (at once when already bound). 0 for a missing key or value, a
// value that is not text, a missing file, a failed load, a missing entry
// point or a refusal by InitializeLocalizer; a library loaded on the way is
// unloaded again and no entry point is kept.
BOOL LocalizerBind();
// Uninitialises and unloads a bound library; otherwise nothing.
void LocalizerUnbind();
// The library's answer (one byte), arguments unchanged; 0 when not bound.
BOOL LocalizerGetString(DWORD stringId, DWORD languageId, char *text, DWORD textSize);

// The file a registry value names (see above); empty for an empty value.
std::string LocalizerLibraryPath(const std::string &value);

#endif
