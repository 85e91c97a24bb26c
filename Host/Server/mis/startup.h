// Loading and dropping the module information when the server library is
// loaded and unloaded.
#ifndef VX_MIS_STARTUP_H
#define VX_MIS_STARTUP_H

#include <platform/wintypes.h>

// Opens (or creates) HKLM "...\MIS Files" and keeps it open until
// UnloadModuleInformation; when the key existed and has values, loads every
// listed module information file into the module map (a file that cannot be
// read is skipped, a damaged one reported through the message sink), and when
// every value could be read, the channel information files after them.
void LoadModuleInformation();

// Closes the key and deletes every description and channel information text.
// 32800 when closing the key failed (the descriptions are deleted all the same).
DWORD UnloadModuleInformation();

#endif
