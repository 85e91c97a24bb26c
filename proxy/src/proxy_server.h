// One server instance of a host: its bound library, its points and its
// writes in flight; and the process-wide map of instances.
#ifndef VX_PROXY_PROXY_SERVER_H
#define VX_PROXY_PROXY_SERVER_H

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "proxy_point.h"
#include "server_library.h"

class CProxyServer {
public:
    enum State : int32_t { kRunning = 0, kSystemError = 1, kServerError = 2 };

    CProxyServer(int32_t id, std::string name, std::string path, HostOccurrence valueOccurrence,
                 HostOccurrence errorOccurrence);
    ~CProxyServer();
    CProxyServer(const CProxyServer &) = delete;
    CProxyServer &operator=(const CProxyServer &) = delete;

    // Reads "Launch", binds the library and, with tags, starts the server
    // and binds every point; sets state and code.
    void Create(const std::vector<TagSpec> &tags);
    // Starts the advise tasks in host order; a tag whose point failed gets
    // a failed value with its translated status.
    void AdviseAll(double now);
    // Terminates what this instance started, frees its writes, points and
    // library; false with state and code set when a step fails.
    bool Delete();

    CProxyIOPoint *Point(int32_t tagRef);
    bool HasPoints() const { return !m_points.empty(); }

    // Enters a write accepted by WriteA and clears finished writes.
    void RecordWrite(std::unique_ptr<CProxyRecord> record);
    // Moves a completed write to the finished writes and frees its record.
    void FinishWrite(CProxyRecord *record);

    // Offline tracking by comm\device; true when the set changed.
    bool MarkOffline(const std::string &key);
    bool MarkOnline(const std::string &key);

    // Calls of exports that use this instance; Delete waits for them.
    void EnterCall();
    void LeaveCall();
    void WaitForCalls();

    const int32_t id;
    const std::string name;
    const std::string path;
    const HostOccurrence valueOccurrence, errorOccurrence;
    int32_t state = kRunning;
    int32_t code = 0;
    HSHandle completion = 0;
    CServerLibrary lib;
    // Set while Delete terminates: terminal deliveries leave the offline map alone.
    bool terminating = false;
    std::mutex terminatingLock;

private:
    bool m_initialised = false;
    std::vector<int32_t> m_order; // tag references in host order
    std::map<int32_t, std::unique_ptr<CProxyIOPoint>> m_points;

    std::mutex m_lock; // pending and finished writes, offline devices
    std::unordered_map<HSHandle, std::unique_ptr<CProxyRecord>> m_pending;
    std::vector<HSHandle> m_finished;
    std::set<std::string> m_offline;

    std::mutex m_callsLock;
    std::condition_variable m_callsLeft;
    int m_calls = 0;
};

// An instance found for one export call; the instance is not deleted
// until every lease on it has gone.
class CServerLease {
public:
    CServerLease() = default;
    explicit CServerLease(std::shared_ptr<CProxyServer> s) : m_server(std::move(s)) {}
    ~CServerLease()
    {
        if (m_server)
            m_server->LeaveCall();
    }
    CServerLease(CServerLease &&) = default;
    CServerLease &operator=(CServerLease &&) = delete;
    CProxyServer *operator->() const { return m_server.get(); }
    CProxyServer &operator*() const { return *m_server; }
    explicit operator bool() const { return m_server != nullptr; }

private:
    std::shared_ptr<CProxyServer> m_server;
};

class CServerMap {
public:
    CServerLease Find(int32_t id);
    // Enters an instance; an instance already under the id is handed back.
    std::shared_ptr<CProxyServer> Enter(std::shared_ptr<CProxyServer> server);
    std::shared_ptr<CProxyServer> Take(int32_t id);
    std::vector<std::shared_ptr<CProxyServer>> TakeAll();
    bool Empty();

private:
    std::mutex m_lock;
    std::map<int32_t, std::shared_ptr<CProxyServer>> m_servers;
};

CServerMap &TheServers();
// Serialises each WriteA with the recording of its write, and every write
// completion.
std::mutex &WriteLock();

#endif
