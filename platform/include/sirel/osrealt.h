// osrealt: real-time subscriptions to the named data items of network
// modules, item writes, and the notifications that carry values back.
//
// Item names: "\\host\space\path", at most SIREL_MAX_ITEM_NAME characters,
// where space is "VX" (the module's data items) or "GL" (its real-time data
// points); what follows the host is the module's own name of the item. A longer
// name is refused, never shortened.
//
// Notifications are delivered on the library's own threads (one per linked
// host; the notifications of one item always come from the same thread, in
// order). A receiver must not block for long; it may release item handles
// from inside a notification, but must not call SirelCleanup there.
//
// For every subscription the module first confirms it (OnConfirm), then sends
// the item's current value (OnData with flags 7), then every change. A name
// the module does not know gives OnStatus (SIREL_STATUS_ITEM_UNKNOWN,
// SIREL_E_UNKNOWNITEM) instead. A link that cannot be made or is lost gives
// OnStatus (SIREL_STATUS_CONNECT_FAILED or SIREL_STATUS_LINK_LOST,
// SIREL_E_DISCONNECTED), a module that stops answering pings
// (SIREL_STATUS_PEER_SILENT, SIREL_E_TIMEOUT), each once per loss, to every
// subscription of that host. When the link is back, each subscription is made
// again; at its new confirmation it gets OnStatus (SIREL_STATUS_LINK_RESTORED,
// S_OK), then OnConfirm, then the fresh value.
//
// Writes: ISirelItem::Write outside a write group sends the value at once and
// waits for the module's answer (at most the disconnect time-out). Inside a
// group (BeginWrite on the same real-time object, on the same thread) the
// value is kept and sent when the group is closed, by either closer: EndWrite
// or ISirelRealTime2::EndWriteAlternate. Groups nest; the outermost closer
// sends. Groups of different threads are separate. A closer returns the first
// failure among the group's writes.
#ifndef VX_SIREL_OSREALT_H
#define VX_SIREL_OSREALT_H

#include <sirel/osdynam.h>
#include <sirel/ossock.h>
#include <sirel/sirelcom.h>

inline constexpr size_t SIREL_MAX_ITEM_NAME = 255;

// OnData flags: which of value, status bits and time the notification holds.
inline constexpr DWORD SIREL_DATA_VALUE = 0x1;
inline constexpr DWORD SIREL_DATA_STATUS = 0x2;
inline constexpr DWORD SIREL_DATA_TIME = 0x4;

// OnStatus codes.
inline constexpr LONG SIREL_STATUS_CONNECT_FAILED = 10;
inline constexpr LONG SIREL_STATUS_LINK_LOST = 11;
inline constexpr LONG SIREL_STATUS_PEER_SILENT = 12;
inline constexpr LONG SIREL_STATUS_LINK_RESTORED = 17;
inline constexpr LONG SIREL_STATUS_ITEM_UNKNOWN = 20;

// Session options (ISirelOptions), in milliseconds as a number value.
// SIREL_PING_TIMEOUT: a ping is sent when nothing has come from a module for
// this long (default 5000). SIREL_DISCONNECT_TIMEOUT: a ping unanswered for
// this long loses the link; it also bounds a connection attempt and the wait
// for a write's answer (default 10000). Both take 100 to 3600000.
inline constexpr const char16_t *SIREL_PING_TIMEOUT = u"SIREL_PING_TIMEOUT";
inline constexpr const char16_t *SIREL_DISCONNECT_TIMEOUT = u"SIREL_DISCONNECT_TIMEOUT";
inline constexpr DWORD SIREL_DEFAULT_PING_MS = 5000;
inline constexpr DWORD SIREL_DEFAULT_DISCONNECT_MS = 10000;
inline constexpr DWORD SIREL_MIN_TIMEOUT_MS = 100;
inline constexpr DWORD SIREL_MAX_TIMEOUT_MS = 3600000;

// Subscription options: which notifications the subscription wants and which
// parts of OnData. The record the server passes, {13, 7, 0, 0}, asks for
// everything. Unknown bits, or a non-zero interval or reserved field, are
// refused with E_INVALIDARG. A null record means the same as the default.
inline constexpr DWORD SIREL_NOTIFY_DATA = 0x1;
inline constexpr DWORD SIREL_NOTIFY_CONFIRM = 0x4;
inline constexpr DWORD SIREL_NOTIFY_STATUS = 0x8;

struct SirelSubscribeOptions {
    DWORD notifications = SIREL_NOTIFY_DATA | SIREL_NOTIFY_CONFIRM | SIREL_NOTIFY_STATUS; // 13
    WORD dataParts = SIREL_DATA_VALUE | SIREL_DATA_STATUS | SIREL_DATA_TIME;             // 7
    DWORD minIntervalMs = 0; // every change; no other rate is offered
    DWORD reserved = 0;
};

// What the library calls back. The cookie is the one given at subscription.
// Results are not looked at.
class ISirelRealTimeReceiver : public IUnknown {
public:
    // flags: SIREL_DATA_*; value is empty unless SIREL_DATA_VALUE is set;
    // the time is a FILETIME (100 ns since 1601, UTC) in two halves.
    virtual HRESULT OnData(void *cookie, DWORD flags, const OsdValue &value, DWORD statusBits,
                           DWORD timeLow, DWORD timeHigh) = 0;
    virtual HRESULT OnConfirm(void *cookie, DWORD reserved) = 0;
    virtual HRESULT OnStatus(void *cookie, LONG code, HRESULT result, DWORD reserved) = 0;

protected:
    ~ISirelRealTimeReceiver() = default;
};

// One subscription. The last Release ends it synchronously: once it returns
// no notification for its cookie is running or will come.
class ISirelItem : public IUnknown {
public:
    // S_OK when the module took the value (or, inside a write group, when it
    // was kept for the group); SIREL_E_DISCONNECTED, SIREL_E_TIMEOUT,
    // SIREL_E_WRITEREFUSED, SIREL_E_READONLY, SIREL_E_BADVALUE,
    // SIREL_E_NOTSTARTED; E_INVALIDARG for an empty value.
    virtual HRESULT Write(const OsdValue &value) = 0;

protected:
    ~ISirelItem() = default;
};

class ISirelRealTime : public IUnknown {
public:
    // Subscribes to itemName (zero-terminated) for cookie; the handle for
    // writing in *item. S_OK also when the host is not reachable yet (the
    // failure comes as OnStatus). SIREL_E_NAMETOOLONG, SIREL_E_BADNAME,
    // E_INVALIDARG (options), E_POINTER, SIREL_E_NOTSTARTED.
    virtual HRESULT Subscribe(const OLECHAR *itemName, void *cookie,
                              const SirelSubscribeOptions *options, ISirelItem **item) = 0;
    // Opens (or nests) a write group of the calling thread.
    virtual HRESULT BeginWrite() = 0;
    // Closes it; the outermost close sends the group. S_FALSE without a group.
    virtual HRESULT EndWrite() = 0;

protected:
    ~ISirelRealTime() = default;
};

// The second real-time interface (IID_ISirelRealTime2).
class ISirelRealTime2 : public ISirelRealTime {
public:
    // The other closer of a write group; the same effect as EndWrite.
    virtual HRESULT EndWriteAlternate() = 0;

protected:
    ~ISirelRealTime2() = default;
};

// Options of the real-time object's session (IID_ISirelOptions).
class ISirelOptions : public IUnknown {
public:
    // name: SIREL_PING_TIMEOUT or SIREL_DISCONNECT_TIMEOUT; value: a number
    // (any numeric type), in ms. E_INVALIDARG for another name or a value
    // outside the range; DISP_E_TYPEMISMATCH for a value that is no number.
    // Takes effect on the session's links at once.
    virtual HRESULT SetOption(const OLECHAR *name, const OsdValue &value) = 0;

protected:
    ~ISirelOptions() = default;
};

VX_EXTERN_C_BEGIN

// A real-time object of session that notifies receiver (which it holds a
// reference to until its last Release). S_OK; E_POINTER; SIREL_E_NOTSTARTED
// for a session that was shut down; E_INVALIDARG for a session of another
// library.
VX_EXPORT HRESULT NewSirelRealTime(ISirelSession *session, ISirelRealTimeReceiver *receiver,
                                   ISirelRealTime **realTime);

VX_EXTERN_C_END

#endif
