// ossock: Sirel sessions and the library's start and clean-up.
//
// A session owns the links to the network modules that its real-time objects
// (osrealt.h) subscribe to. A link to a host is opened by the first
// subscription to an item on that host, over TCP; it is re-established by
// itself after a loss, and its subscriptions are then made again.
//
// Start and clean-up are counted: every SirelStartup needs one SirelCleanup.
// Sessions can be made only while the count is above zero; when the last
// SirelCleanup brings it to zero, every session still alive is shut down (its
// links are closed, their threads joined, and its real-time objects refuse new
// subscriptions and writes with SIREL_E_NOTSTARTED). A clean-up therefore never
// ends a session that another start still covers. SirelCleanup must not be
// called from inside a notification.
//
// The TCP port of a host comes from the registry (HKEY_LOCAL_MACHINE, see
// platform/registry.h for where the store lives), read again at every
// connection attempt:
//   SOFTWARE\Korvalen\Varnex\2.0\Sirel\Hosts  value named by the host text
//       exactly as it stands in item names (e.g. "127.0.0.2"), REG_DWORD port;
//   SOFTWARE\Korvalen\Varnex\2.0\Sirel        value "Port", REG_DWORD: the
//       port of every host without a value of its own;
//   otherwise SIREL_DEFAULT_PORT.
// A REG_SZ value holding the decimal port is accepted too; a port outside 1 to
// 65535 is ignored.
#ifndef VX_SIREL_OSSOCK_H
#define VX_SIREL_OSSOCK_H

#include <sirel/sirelcom.h>

inline constexpr WORD SIREL_DEFAULT_PORT = 44516;
inline constexpr const char *SIREL_SETTINGS_KEY = "SOFTWARE\\Korvalen\\Varnex\\2.0\\Sirel";
inline constexpr const char *SIREL_HOSTS_KEY = "SOFTWARE\\Korvalen\\Varnex\\2.0\\Sirel\\Hosts";
inline constexpr const char *SIREL_PORT_VALUE = "Port";

// A session; no operations beyond IUnknown. Its real-time objects keep it
// alive.
class ISirelSession : public IUnknown {
protected:
    ~ISirelSession() = default;
};

VX_EXTERN_C_BEGIN

// Counts one start (the session open's start entry). S_OK.
VX_EXPORT HRESULT SirelStartup(void);
// Counts one clean-up (the session close's entry); at zero, shuts down every
// session left. S_OK, or S_FALSE when there was no start to balance.
VX_EXPORT HRESULT SirelCleanup(void);
// A new session in *session: S_OK; SIREL_E_NOTSTARTED without a start in
// force; E_POINTER for a null out; E_OUTOFMEMORY.
VX_EXPORT HRESULT NewSirelSession(ISirelSession **session);

VX_EXTERN_C_END

#endif
