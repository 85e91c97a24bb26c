// Marks in module type ids and channel types.
#ifndef VX_MIS_TYPEIDS_H
#define VX_MIS_TYPEIDS_H

#include <platform/wintypes.h>

// A terminal base whose slots the user fills with small dual-point modules.
inline bool IsDualPointModule(DWORD typeId) { return (typeId & 0x200) != 0; }
// A dual-point channel type, described by a channel information text.
inline bool IsCisChannelType(DWORD channelType) { return (channelType & 0x100) != 0; }

#endif
