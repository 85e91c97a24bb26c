#include "product/ethernet_session.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "product/ethernet_cell.h"

namespace {

// Serialises every session open and close of the library.
std::recursive_mutex g_sessionLock;
// Guards the reference counts of all receivers.
std::mutex g_receiverLock;

const SirelLibrary kDefaultLibrary{&SirelStartup, &SirelCleanup, &NewSirelSession, &NewSirelRealTime};
std::atomic<const SirelLibrary *> g_library{&kDefaultLibrary};

const SirelLibrary &Library() { return *g_library.load(); }

// The cell a notification is for; the library hands back the cookie given at
// subscription, which is always a cell of a live item (an item's handles are
// released, synchronously, before its cells go).
VarDataX *Cell(void *cookie) { return static_cast<VarDataX *>(cookie); }

} // namespace

const SirelLibrary &DefaultSirelLibrary() { return kDefaultLibrary; }

void SetSirelLibrary(const SirelLibrary *library) { g_library.store(library ? library : &kDefaultLibrary); }

bool SetSirelTimeouts(ISirelRealTime *realTime, DWORD timeoutMs)
{
    if (!realTime)
        return false;
    const DWORD t = timeoutMs < 1000 ? 1000 : timeoutMs;
    SirelPtr<ISirelOptions> options;
    if (FAILED(realTime->QueryInterface(IID_ISirelOptions, options.put_void())) || !options)
        return false;
    const OsdValue half(double(t / 2));
    const bool ping = SUCCEEDED(options->SetOption(SIREL_PING_TIMEOUT, half));
    const bool disconnect = SUCCEEDED(options->SetOption(SIREL_DISCONNECT_TIMEOUT, half));
    return ping && disconnect;
}

SirelPtr<CVXSirelClient> CVXSirelClient::Create()
{
    SirelPtr<CVXSirelClient> client(new CVXSirelClient);
    client->AddRef();
    return client;
}

HRESULT CVXSirelClient::QueryInterface(const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISirelRealTimeReceiver)) {
        AddRef();
        *out = static_cast<ISirelRealTimeReceiver *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CVXSirelClient::AddRef()
{
    std::lock_guard lock(g_receiverLock);
    return ULONG(++m_refs);
}

ULONG CVXSirelClient::Release()
{
    LONG left;
    {
        std::lock_guard lock(g_receiverLock);
        left = --m_refs;
    }
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT CVXSirelClient::OnData(void *cookie, DWORD flags, const OsdValue &value, DWORD statusBits, DWORD timeLow,
                               DWORD timeHigh)
{
    if (VarDataX *cell = Cell(cookie))
        cell->OnData(flags, value, statusBits, (uint64_t(timeHigh) << 32) | timeLow);
    return S_OK;
}

HRESULT CVXSirelClient::OnConfirm(void *cookie, DWORD)
{
    if (VarDataX *cell = Cell(cookie))
        cell->OnConfirm();
    return S_OK;
}

HRESULT CVXSirelClient::OnStatus(void *cookie, LONG code, HRESULT result, DWORD)
{
    if (VarDataX *cell = Cell(cookie))
        cell->OnStatus(code, result);
    return S_OK;
}

bool CVXSirelClient::OpenSession()
{
    std::lock_guard lock(g_sessionLock);
    if (!m_selfRef) {
        // Held while the session is open, so that the receiver outlives
        // every notification of it; CloseSession gives it back.
        AddRef();
        m_selfRef = true;
    }
    const SirelLibrary &lib = Library();
    lib.startup();
    m_started = true;
    bool ok = SUCCEEDED(lib.newSession(&m_session)) && m_session;
    ok = ok && SUCCEEDED(lib.newRealTime(m_session, this, &m_realTime)) && m_realTime;
    ok = ok && SUCCEEDED(m_realTime->QueryInterface(IID_ISirelRealTime2, reinterpret_cast<void **>(&m_realTime2))) &&
         m_realTime2;
    if (!ok) {
        CloseSession();
        return false;
    }
    return true;
}

void CVXSirelClient::CloseSession()
{
    bool releaseSelf = false;
    {
        std::lock_guard lock(g_sessionLock);
        if (auto *p = std::exchange(m_realTime2, nullptr))
            p->Release();
        if (auto *p = std::exchange(m_realTime, nullptr))
            p->Release();
        if (auto *p = std::exchange(m_session, nullptr))
            p->Release();
        if (std::exchange(m_started, false)) {
            Library().cleanup();
            // Lets the library's threads of the closed session wind down.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        releaseSelf = std::exchange(m_selfRef, false);
    }
    // The owner still holds its reference, so this never deletes the receiver.
    if (releaseSelf)
        Release();
}

bool CVXSirelClient::SetTimeouts(DWORD timeoutMs) { return SetSirelTimeouts(m_realTime, timeoutMs); }

bool CVXSirelClient::Subscribe(std::string_view name, ISirelItem **item, void *cookie)
{
    if (!m_realTime || !item || name.size() > SIREL_MAX_ITEM_NAME)
        return false;
    // 8-bit text is ISO-8859-1: one byte, one UTF-16 unit.
    std::u16string wide;
    wide.reserve(name.size());
    for (char c : name)
        wide.push_back(char16_t(static_cast<unsigned char>(c)));
    static const SirelSubscribeOptions options{};
    return SUCCEEDED(m_realTime->Subscribe(wide.c_str(), cookie, &options, item)) && *item;
}

bool CVXSirelClient::BeginWrite() { return m_realTime && SUCCEEDED(m_realTime->BeginWrite()); }

bool CVXSirelClient::EndWrite() { return m_realTime && SUCCEEDED(m_realTime->EndWrite()); }

bool CVXSirelClient::EndWriteAlternate() { return m_realTime2 && SUCCEEDED(m_realTime2->EndWriteAlternate()); }
