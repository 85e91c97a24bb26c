// STGM mode checks shared by the file functions and the element operations.
#pragma once

#include "platform/storage.h"

namespace vx::storage {

inline constexpr DWORD kAccessMask = 0x3;
inline constexpr DWORD kShareMask = 0x70;

// STG_E_INVALIDFLAG for unknown bits, access 3, an unknown share value, or
// STGM_CREATE where it has no meaning.
inline HRESULT CheckMode(DWORD mode, bool allowCreate)
{
    constexpr DWORD kKnown = kAccessMask | kShareMask | STGM_CREATE | STGM_TRANSACTED;
    if ((mode & ~kKnown) != 0 || (mode & kAccessMask) == kAccessMask || (mode & kShareMask) > 0x40)
        return STG_E_INVALIDFLAG;
    if (!allowCreate && (mode & STGM_CREATE) != 0)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

inline bool ModeWrites(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }
inline bool ModeReads(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }

}  // namespace vx::storage
