// The frame every export shares: the server-state lock (shared, after which
// the state word is checked, or exclusive), and the catching of failures, so
// nothing thrown leaves the library.
#ifndef VX_CORE_EXPORT_FRAME_H
#define VX_CORE_EXPORT_FRAME_H

#include <new>

#include "core/server_state.h"
#include "core/status.h"

// A thread that already holds the server-state lock cannot take it again.
constexpr DWORD kReentryStatus = HS_INTERNAL_ERROR;

template <class Work> DWORD CatchAll(Work &&work) noexcept
{
    try {
        return work();
    } catch (const CHSStatusError &e) {
        return e.code;
    } catch (const std::bad_alloc &) {
        return HS_OUT_OF_MEMORY;
    } catch (...) {
        return HS_UNKNOWN_ERROR;
    }
}

// For exports that run while the server runs: 32808 before initialise.
template <class Work> DWORD SharedExport(Work &&work) noexcept
{
    return CatchAll([&]() -> DWORD {
        CSharedStateHold hold;
        if (!hold.Locked())
            return hold.Refusal();
        if (DWORD state = ServerState(); state != 0)
            return state;
        return work();
    });
}

template <class Work> DWORD ExclusiveExport(Work &&work) noexcept
{
    return CatchAll([&]() -> DWORD {
        CExclusiveStateHold hold;
        if (!hold.Locked())
            return hold.Refusal();
        return work();
    });
}

#define VX_API extern "C" VX_EXPORT

#endif
