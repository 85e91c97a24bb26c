// The receiver through which the Sirel session libraries deliver the
// notifications of an Ethernet communication resource, and the session it
// opens: one session and one real-time object per resource.
#ifndef VX_PRODUCT_ETHERNET_SESSION_H
#define VX_PRODUCT_ETHERNET_SESSION_H

#include <string_view>

#include <sirel/osrealt.h>
#include <sirel/ossock.h>

// The session library's entry points; tests replace them to make a session
// fail or to watch what is set.
struct SirelLibrary {
    HRESULT (*startup)();
    HRESULT (*cleanup)();
    HRESULT (*newSession)(ISirelSession **session);
    HRESULT (*newRealTime)(ISirelSession *session, ISirelRealTimeReceiver *receiver, ISirelRealTime **realTime);
};
const SirelLibrary &DefaultSirelLibrary();
// NULL restores the default.
void SetSirelLibrary(const SirelLibrary *library);

// Sets both keep-alive options of the real-time object's session from a
// connect time-out: half of it (at least 1000 ms) each, the ping time-out
// first. True when both were taken.
bool SetSirelTimeouts(ISirelRealTime *realTime, DWORD timeoutMs);

class CVXSirelClient final : public ISirelRealTimeReceiver {
public:
    // A receiver with one reference, the caller's. It is counted like the
    // library's own objects, which hold references to it too.
    static SirelPtr<CVXSirelClient> Create();
    CVXSirelClient(const CVXSirelClient &) = delete;
    CVXSirelClient &operator=(const CVXSirelClient &) = delete;

    HRESULT QueryInterface(const IID &iid, void **out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // The cookie is the channel cell (VarDataX) the subscription feeds.
    HRESULT OnData(void *cookie, DWORD flags, const OsdValue &value, DWORD statusBits, DWORD timeLow,
                   DWORD timeHigh) override;
    HRESULT OnConfirm(void *cookie, DWORD reserved) override;
    HRESULT OnStatus(void *cookie, LONG code, HRESULT result, DWORD reserved) override;

    // Opens and closes the session under the one session lock of the
    // library; a failed open leaves nothing open.
    bool OpenSession();
    void CloseSession();
    bool SetTimeouts(DWORD timeoutMs);
    // name: the full item name in 8-bit text; a name longer than the library
    // takes is refused, never cut.
    bool Subscribe(std::string_view name, ISirelItem **item, void *cookie);
    // The write bracket of the calling thread.
    bool BeginWrite();
    bool EndWrite();
    bool EndWriteAlternate();

private:
    CVXSirelClient() = default;
    ~CVXSirelClient() = default;

    LONG m_refs = 0; // under the receivers' global lock
    bool m_selfRef = false;
    bool m_started = false;
    ISirelSession *m_session = nullptr;
    ISirelRealTime *m_realTime = nullptr;
    ISirelRealTime2 *m_realTime2 = nullptr;
};

#endif
