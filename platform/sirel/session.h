// Sessions: the shared state behind a session object (its options and its
// links, one per host) and the session object itself.
#ifndef VX_SIREL_SESSION_H
#define VX_SIREL_SESSION_H

#include "com_object.h"
#include "link.h"

#include <sirel/ossock.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sirel {

class SessionCore {
public:
    SessionCore() : m_options(std::make_shared<LinkOptions>()) {}
    SessionCore(const SessionCore &) = delete;
    SessionCore &operator=(const SessionCore &) = delete;

    LinkOptions &Options() { return *m_options; }
    // The link to host, made and started by the first call; nullptr after
    // Shutdown or when its thread cannot be started.
    std::shared_ptr<Link> LinkFor(const std::string &host);
    // Makes the links look at changed options.
    void OptionsChanged();
    // Stops every link; the session makes no new ones afterwards.
    void Shutdown();
    bool IsShutDown();

private:
    std::mutex m_mutex;
    bool m_shutDown = false;
    std::map<std::string, std::shared_ptr<Link>> m_links; // by host, lower case
    std::shared_ptr<LinkOptions> m_options;
};

class Session final : public ISirelSession {
public:
    explicit Session(std::shared_ptr<SessionCore> core) : m_core(std::move(core)) {}
    ~Session();

    HRESULT QueryInterface(const IID &iid, void **out) override;
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override;

    const std::shared_ptr<SessionCore> &Core() const { return m_core; }
    // The session behind an interface of this library, else nullptr.
    static Session *FromInterface(ISirelSession *session);

private:
    RefCount m_refs;
    std::shared_ptr<SessionCore> m_core;
};

// Start and clean-up counting, and the sessions that a last clean-up ends.
// False when no start is in force.
bool RegisterSession(const std::shared_ptr<SessionCore> &core);

} // namespace sirel

#endif
