/*
 * Runs one server instance from library load to unload, and keeps the process-wide map through
 * which calls reach it. Create loads the library, starts the server and binds the points;
 * AdviseAll then starts their tasks, and Delete ends the server and frees what is left. A write
 * goes from RecordWrite into the pending map, then to FinishWrite, which leaves its task handle
 * for a later RecordWrite to clear. Find counts a lease on the instance, so whoever takes it out
 * of the map can wait for a count of zero before deleting it.
 */
#include "proxy_server.h"

#include <new>

#include <platform/registry_key.h>

#include "delivery.h"
#include "error_tables.h"
#include "write_throttle.h"

namespace {
constexpr const char *kServerKey = "SOFTWARE\\Korvalen\\Varnex\\2.0";
constexpr size_t kMaxLaunch = 256;
constexpr size_t kWriteBuckets = 601;
constexpr int32_t kStatusNotInstalled = 32832;
} // namespace

CProxyServer::CProxyServer(int32_t id_, std::string name_, std::string path_, HostOccurrence valueOcc,
                           HostOccurrence errorOcc)
    : id(id_), name(std::move(name_)), path(std::move(path_)), valueOccurrence(valueOcc), errorOccurrence(errorOcc)
{
    m_pending.reserve(kWriteBuckets);
}

CProxyServer::~CProxyServer() { Delete(); }

// A failure returns with state and code set and undoes nothing here: Delete works out from
// m_initialised and Loaded what there is to end.
void CProxyServer::Create(const std::vector<TagSpec> &tags)
{
    std::string launch;
    CRegKey key;
    // A launch path of 256 characters or more gives the same status as a missing key or value; 255
    // is the longest accepted.
    if (key.Open(HKEY_LOCAL_MACHINE, kServerKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryText("Launch", launch) != ERROR_SUCCESS || launch.size() >= kMaxLaunch) {
        state = kServerError;
        code = kStatusNotInstalled;
        return;
    }
    if (int err = lib.Load(launch)) {
        state = kSystemError;
        code = err;
        return;
    }
    if (tags.empty())
        return;
    if (DWORD status = lib.InitializeHSIOServer(path.c_str())) {
        state = kServerError;
        code = int32_t(status);
        return;
    }
    // Set before the completion is created, so that Delete still terminates the server when that
    // next call fails.
    m_initialised = true;
    if (DWORD status = lib.CreateAsynchCBCompletion(OnServerCompletion, &completion)) {
        state = kServerError;
        code = int32_t(status);
        return;
    }
    try {
        for (const TagSpec &tag : tags) {
            auto point = std::make_unique<CProxyIOPoint>(*this, tag, valueOccurrence, errorOccurrence);
            point->Bind(lib);
            // A tag reference given twice keeps its first place in the order but its last point:
            // references 7, 9, 7 give the order 7, 9, with 7 bound to the third tag.
            if (!m_points.count(tag.tagRef))
                m_order.push_back(tag.tagRef);
            m_points[tag.tagRef] = std::move(point);
        }
    } catch (const std::bad_alloc &) {
        state = kServerError;
        code = HS_OUT_OF_MEMORY;
    } catch (...) {
        state = kServerError;
        code = HS_INTERNAL_ERROR;
    }
}

void CProxyServer::AdviseAll(double now)
{
    for (int32_t ref : m_order) {
        CProxyIOPoint &point = *m_points[ref];
        point.StartAdvise(lib, completion);
        if (point.creationStatus != 0) {
            // Translated in a copy, so the point keeps the status it got.
            int32_t code = point.creationStatus;
            TranslateStatus(&code);
            ReportFailedValue(point.tagRef, now, code, point.valueOccurrence);
        }
    }
}

bool CProxyServer::Delete()
{
    if (m_initialised) {
        {
            // The lock is released before the termination, so a delivery that reads the flag
            // meanwhile does not block on it.
            std::lock_guard lock(terminatingLock);
            terminating = true;
        }
        // Cleared first, so that a second Delete, such as the destructor's, does not terminate
        // again.
        m_initialised = false;
        const DWORD status = lib.TerminateHSIOServer();
        {
            // Each write still pending gives back its place in the process-wide count; otherwise
            // it would go on counting against the writes of other instances.
            std::lock_guard lock(m_lock);
            for (size_t n = m_pending.size(); n; --n)
                TheWriteThrottle().Done();
            m_pending.clear();
            m_finished.clear();
        }
        if (status) {
            m_points.clear();
            lib.Unload();
            state = kServerError;
            code = int32_t(status);
            return false;
        }
    }
    m_points.clear();
    m_order.clear();
    if (lib.Loaded()) {
        if (int err = lib.Unload()) {
            state = kSystemError;
            code = err;
            return false;
        }
    }
    return true;
}

CProxyIOPoint *CProxyServer::Point(int32_t tagRef)
{
    auto it = m_points.find(tagRef);
    return it == m_points.end() ? nullptr : it->second.get();
}

void CProxyServer::RecordWrite(std::unique_ptr<CProxyRecord> record)
{
    std::lock_guard lock(m_lock);
    const HSHandle task = record->task;
    m_pending[task] = std::move(record);
    TheWriteThrottle().Sent();
    // A task for which Wait gives anything but 0 stays in the list and is tried again at the next
    // write.
    std::erase_if(m_finished, [this](HSHandle t) {
        if (lib.Wait(t, 0) != 0)
            return false;
        lib.Clear(t);
        return true;
    });
}

void CProxyServer::FinishWrite(CProxyRecord *record)
{
    std::lock_guard lock(m_lock);
    // Read before the erase, which frees the record.
    const HSHandle task = record->task;
    if (m_pending.erase(task))
        m_finished.push_back(task);
    TheWriteThrottle().Done();
}

bool CProxyServer::MarkOffline(const std::string &key)
{
    std::lock_guard lock(m_lock);
    return m_offline.insert(key).second;
}

bool CProxyServer::MarkOnline(const std::string &key)
{
    std::lock_guard lock(m_lock);
    return m_offline.erase(key) != 0;
}

void CProxyServer::EnterCall()
{
    std::lock_guard lock(m_callsLock);
    ++m_calls;
}

void CProxyServer::LeaveCall()
{
    std::lock_guard lock(m_callsLock);
    if (--m_calls == 0)
        m_callsLeft.notify_all();
}

// Call this once the instance is out of the map: while it is still there, Find can count a new
// call as soon as the wait ends. A thread that holds a lease on the instance itself would wait
// forever.
void CProxyServer::WaitForCalls()
{
    std::unique_lock lock(m_callsLock);
    m_callsLeft.wait(lock, [this] { return m_calls == 0; });
}

CServerLease CServerMap::Find(int32_t id)
{
    std::lock_guard lock(m_lock);
    auto it = m_servers.find(id);
    if (it == m_servers.end())
        return {};
    // Counted while the map is still locked; otherwise Take could hand the instance over and
    // WaitForCalls see zero before this call is counted.
    it->second->EnterCall();
    return CServerLease(it->second);
}

std::shared_ptr<CProxyServer> CServerMap::Enter(std::shared_ptr<CProxyServer> server)
{
    std::lock_guard lock(m_lock);
    // A new id gets an empty slot, so the swap then hands back null.
    auto &slot = m_servers[server->id];
    std::swap(slot, server);
    return server;
}

std::shared_ptr<CProxyServer> CServerMap::Take(int32_t id)
{
    std::lock_guard lock(m_lock);
    auto node = m_servers.extract(id);
    return node ? std::move(node.mapped()) : nullptr;
}

std::vector<std::shared_ptr<CProxyServer>> CServerMap::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::vector<std::shared_ptr<CProxyServer>> all;
    for (auto &[id, server] : m_servers)
        all.push_back(std::move(server));
    m_servers.clear();
    return all;
}

bool CServerMap::Empty()
{
    std::lock_guard lock(m_lock);
    return m_servers.empty();
}

CServerMap &TheServers()
{
    static CServerMap servers;
    return servers;
}

// Were a completion to run between WriteA and RecordWrite, FinishWrite would find nothing to erase
// and the record would then stay pending. The one lock also makes writes of different instances
// wait for each other.
std::mutex &WriteLock()
{
    static std::mutex lock;
    return lock;
}
