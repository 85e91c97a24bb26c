/*
 * Opens one Sirel session for the host named in a resource record and lets items subscribe to data
 * under that host. The constructor reads the record, creates the client and opens the session, and
 * turns failures there into status errors. The destructor stops the worker before it closes the
 * session, and the subscribe calls only add the host prefix to a path.
 */
#include "product/ethernet_commmgr.h"

#include <chrono>
#include <new>
#include <thread>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/request_queue.h"
#include "core/status.h"

namespace {

// Negative times from the record become 0, as a plain conversion to DWORD would turn -1 into a
// wait of 0xFFFFFFFF.
DWORD NonNegative(long v) { return v < 0 ? 0 : DWORD(v); }

} // namespace

CCommEthernetMgr::CCommEthernetMgr(std::string name, SAFEARRAY *record, DWORD extra)
    : CCommMgr(std::move(name), record, extra, std::make_unique<CCommRsrcRequestQueue>())
{
    // The destructor does not run when a constructor throws, so the handler below has to close the
    // session itself.
    try {
        CRecordReader rec(record);
        const auto timeout = rec.Integer(kEthernetTimeOut);
        const auto host = rec.Text(kEthernetHost);
        // The read interval is how long an item waits for its first data.
        const auto wait = rec.Integer(kEthernetReadInterval);
        if (!timeout || !host || !wait || host->empty())
            ThrowStatus(HS_GENERAL_ERROR);
        m_connectTimeoutMs = NonNegative(*timeout);
        m_host = *host;
        m_firstDataWaitMs = NonNegative(*wait);

        m_receiver = CVXSirelClient::Create();
        if (!m_receiver->OpenSession()) {
            // Emptied before the throw, so the handler does not close a session that was not
            // opened.
            m_receiver.reset();
            ThrowStatus(HS_GENERAL_ERROR);
        }
        // Failed keep-alive options leave the library's defaults in force.
        (void)m_receiver->SetTimeouts(m_connectTimeoutMs);
    } catch (...) {
        DWORD code = HS_GENERAL_ERROR;
        // Rethrowing inside the handler sorts the exception by type; one of another type keeps
        // HS_GENERAL_ERROR.
        try {
            throw;
        } catch (const std::bad_alloc &) {
            code = HS_OUT_OF_MEMORY;
        } catch (const CHSStatusError &e) {
            code = e.code;
        } catch (...) {
        }
        if (m_receiver) {
            m_receiver->CloseSession();
            m_receiver.reset();
        }
        ThrowStatus(code);
    }
}

CCommEthernetMgr::~CCommEthernetMgr()
{
    // The worker's items use the session: it stops first.
    Shutdown();
    if (m_receiver) {
        m_receiver->CloseSession();
        m_receiver.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DWORD CCommEthernetMgr::Write(std::span<const uint8_t>) { return HS_GENERAL_ERROR; }

bool CCommEthernetMgr::SubscribeModuleItem(std::string_view path, ISirelItem **item, void *cookie)
{
    if (!m_receiver)
        return false;
    // With host "h1" and path "A\03" the full name is "\\h1\VX\A\03".
    return m_receiver->Subscribe("\\\\" + m_host + "\\VX\\" + std::string(path), item, cookie);
}

bool CCommEthernetMgr::SubscribeGLItem(std::string_view path, ISirelItem **item, void *cookie)
{
    if (!m_receiver)
        return false;
    return m_receiver->Subscribe("\\\\" + m_host + "\\GL\\" + std::string(path), item, cookie);
}
