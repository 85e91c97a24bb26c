// Real-time objects (subscriptions, write groups, session options) and the
// item handles they give out.
#include "com_object.h"
#include "link.h"
#include "session.h"

#include <sirel/osrealt.h>
#include <sirel/sirelwire.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace sirel {
namespace {

// Lets a client subscribe to named items and write values to them, singly or in groups, over the
// session's links. Subscribe checks the name and options, gets the host's link from the session
// core and returns an Item that ties link, subscription and RealTime together. Item::Write goes
// back through RealTime::WriteItem, which sends at once or, while the calling thread has a group
// open, queues the value until CloseGroup sends it. Groups are kept per thread, so BeginWrite, its
// writes and the matching end must run on the same thread.
class RealTime;

class Item final : public ISirelItem {
public:
    Item(RealTime *owner, std::shared_ptr<Link> link, std::shared_ptr<Subscription> sub);
    ~Item();

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISirelItem)) {
            AddRef();
            *out = static_cast<ISirelItem *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override
    {
        const ULONG left = m_refs.Drop();
        if (left == 0)
            DestroyObject(this);
        return left;
    }

    HRESULT Write(const OsdValue &value) override;

private:
    RefCount m_refs;
    // Keeps the real-time object, and through it the session and the receiver, referenced while
    // the item exists.
    SirelPtr<RealTime> m_owner;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<Subscription> m_sub;
};

class RealTime final : public ISirelRealTime2, public ISirelOptions {
public:
    RealTime(Session *session, ISirelRealTimeReceiver *receiver) : m_session(session), m_receiver(receiver)
    {
        session->AddRef();
        receiver->AddRef();
    }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISirelRealTime) ||
            IsEqualIID(iid, IID_ISirelRealTime2)) {
            // IUnknown is answered through the ISirelRealTime2 base as well: with two interface
            // bases, the object must still give one pointer as its identity.
            AddRef();
            *out = static_cast<ISirelRealTime2 *>(this);
            return S_OK;
        }
        if (IsEqualIID(iid, IID_ISirelOptions)) {
            AddRef();
            *out = static_cast<ISirelOptions *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override
    {
        const ULONG left = m_refs.Drop();
        if (left == 0)
            DestroyObject(this);
        return left;
    }

    HRESULT Subscribe(const OLECHAR *itemName, void *cookie, const SirelSubscribeOptions *options,
                      ISirelItem **item) override;
    HRESULT BeginWrite() override;
    HRESULT EndWrite() override { return CloseGroup(); }
    HRESULT EndWriteAlternate() override { return CloseGroup(); }
    HRESULT SetOption(const OLECHAR *name, const OsdValue &value) override;

    HRESULT WriteItem(const std::shared_ptr<Link> &link, const std::shared_ptr<Subscription> &sub,
                      const OsdValue &value);

private:
    struct PendingWrite {
        std::shared_ptr<Link> link;
        std::shared_ptr<Subscription> sub;
        OsdValue value;
    };
    // Nested BeginWrite calls of one thread share a Group: depth counts them, and writes collects
    // the values in call order until depth is back at 0.
    struct Group {
        int depth = 0;
        std::vector<PendingWrite> writes;
    };

    HRESULT CloseGroup();
    SessionCore &Core() { return *m_session->Core(); }

    RefCount m_refs;
    SirelPtr<Session> m_session;
    SirelPtr<ISirelRealTimeReceiver> m_receiver;
    // Guards m_groups. It is released before Link::Write is called, so a send does not hold up the
    // groups of other threads.
    std::mutex m_groupMutex;
    std::map<std::thread::id, Group> m_groups;
};

Item::Item(RealTime *owner, std::shared_ptr<Link> link, std::shared_ptr<Subscription> sub)
    : m_owner(owner), m_link(std::move(link)), m_sub(std::move(sub))
{
    owner->AddRef();
}

// Ends the subscription before the real-time object is let go, so the
// receiver outlives every notification of this item.
Item::~Item() { m_link->Remove(m_sub); }

HRESULT Item::Write(const OsdValue &value)
{
    try {
        return m_owner->WriteItem(m_link, m_sub, value);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

// Refuses unknown flag bits and any non-zero minIntervalMs or reserved, so a caller learns at once
// that a request cannot be met instead of having it ignored.
bool ValidOptions(const SirelSubscribeOptions &o)
{
    constexpr DWORD kNotifications = SIREL_NOTIFY_DATA | SIREL_NOTIFY_CONFIRM | SIREL_NOTIFY_STATUS;
    constexpr DWORD kParts = SIREL_DATA_VALUE | SIREL_DATA_STATUS | SIREL_DATA_TIME;
    return (o.notifications & ~kNotifications) == 0 && (o.dataParts & ~kParts) == 0 &&
           o.minIntervalMs == 0 && o.reserved == 0;
}

HRESULT RealTime::Subscribe(const OLECHAR *itemName, void *cookie, const SirelSubscribeOptions *options,
                            ISirelItem **item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (!itemName)
        return E_POINTER;
    size_t length = 0;
    // Reads no further than index SIREL_MAX_ITEM_NAME. A name of exactly that length ends there
    // and passes; a longer one leaves length one above the limit and is refused.
    while (length <= SIREL_MAX_ITEM_NAME && itemName[length])
        ++length;
    if (length > SIREL_MAX_ITEM_NAME)
        return SIREL_E_NAMETOOLONG;
    const SirelSubscribeOptions opts = options ? *options : SirelSubscribeOptions{};
    if (!ValidOptions(opts))
        return E_INVALIDARG;

    // "\\host\path": the host is what the link connects to, the path is the
    // module's own name of the item.
    const std::u16string_view name(itemName, length);
    if (name.size() < 2 || name[0] != u'\\' || name[1] != u'\\')
        return SIREL_E_BADNAME;
    const std::u16string_view rest = name.substr(2);
    const size_t slash = rest.find(u'\\');
    // For "\\plc1\area\temp", rest is "plc1\area\temp" and slash is 4, giving host "plc1" and path
    // "area\temp". A missing path, an empty host ("\\\x") and an empty path ("\\plc1\") are
    // refused.
    if (slash == std::u16string_view::npos || slash == 0 || slash + 1 == rest.size())
        return SIREL_E_BADNAME;
    std::string host;
    for (char16_t c : rest.substr(0, slash)) {
        // Only printable ASCII without the space gets through, which makes the narrowing to char
        // below lossless.
        if (c <= 0x20 || c >= 0x7F)
            return SIREL_E_BADNAME;
        host.push_back(static_cast<char>(c));
    }

    try {
        auto link = Core().LinkFor(host);
        // LinkFor returns null both after a shutdown and when the link cannot start; the second
        // question tells the two apart.
        if (!link)
            return Core().IsShutDown() ? SIREL_E_NOTSTARTED : E_FAIL;
        auto sub = link->Add(std::u16string(rest.substr(slash + 1)), cookie, m_receiver.get(), opts);
        try {
            *item = CreateObject<Item>(this, link, sub);
        } catch (...) {
            // The subscription is already on the link, and without an Item no destructor would
            // ever remove it.
            link->Remove(sub);
            throw;
        }
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT RealTime::BeginWrite()
{
    try {
        std::lock_guard lock(m_groupMutex);
        // The first call on a thread creates its Group with depth 0, so the outermost BeginWrite
        // leaves 1 and a nested one 2.
        ++m_groups[std::this_thread::get_id()].depth;
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

// Ends the calling thread's innermost group. Only the outermost end sends anything; an end without
// a matching BeginWrite returns S_FALSE.
HRESULT RealTime::CloseGroup()
{
    std::vector<PendingWrite> writes;
    {
        std::lock_guard lock(m_groupMutex);
        auto it = m_groups.find(std::this_thread::get_id());
        if (it == m_groups.end())
            return S_FALSE;
        if (--it->second.depth > 0)
            return S_OK;
        // Taking the writes out and erasing the entry under the lock closes the group before
        // sending starts, so it is gone even if a send fails.
        writes = std::move(it->second.writes);
        m_groups.erase(it);
    }
    try {
        // One request per link, each in the order of the writes.
        HRESULT result = S_OK;
        std::vector<bool> sent(writes.size(), false);
        // Writes to links A, B, A go out as two requests: i = 0 collects entries 0 and 2 for A, i
        // = 1 sends entry 1 to B, and i = 2 is skipped as sent.
        for (size_t i = 0; i < writes.size(); ++i) {
            if (sent[i])
                continue;
            Link::WriteList list;
            for (size_t j = i; j < writes.size(); ++j) {
                if (!sent[j] && writes[j].link == writes[i].link) {
                    list.emplace_back(writes[j].sub, writes[j].value);
                    sent[j] = true;
                }
            }
            const HRESULT hr = writes[i].link->Write(list);
            // The first failure is what the caller sees, but the remaining links still get their
            // requests.
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        return result;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RealTime::WriteItem(const std::shared_ptr<Link> &link, const std::shared_ptr<Subscription> &sub,
                            const OsdValue &value)
{
    if (value.IsEmpty())
        return E_INVALIDARG;
    // Checked before queuing, because Encode refuses a whole request over a single value that is
    // too long.
    if (!wire::IsCarriable(value))
        return SIREL_E_BADVALUE;
    if (Core().IsShutDown())
        return SIREL_E_NOTSTARTED;
    {
        std::lock_guard lock(m_groupMutex);
        auto it = m_groups.find(std::this_thread::get_id());
        if (it != m_groups.end()) {
            // A write to a link that is down is refused instead of queued. The group stays open
            // and keeps its earlier entries.
            if (!link->Connected())
                return SIREL_E_DISCONNECTED;
            it->second.writes.push_back({link, sub, value});
            return S_OK;
        }
    }
    return link->Write({{sub, value}});
}

HRESULT RealTime::SetOption(const OLECHAR *name, const OsdValue &value)
{
    if (!name)
        return E_POINTER;
    size_t length = 0;
    while (length < 64 && name[length])
        ++length;
    const std::u16string_view n(name, length);
    std::atomic<DWORD> *target = nullptr;
    if (n == SIREL_PING_TIMEOUT)
        target = &Core().Options().pingMs;
    else if (n == SIREL_DISCONNECT_TIMEOUT)
        target = &Core().Options().disconnectMs;
    else
        return E_INVALIDARG;
    // Only the two numeric types are taken, so a text or boolean is a type error even if it could
    // be read as a number.
    if (value.Type() != OSD_DOUBLE && value.Type() != OSD_INTEGER)
        return DISP_E_TYPEMISMATCH;
    double ms = 0;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!value.GetDouble(ms) || !(ms >= SIREL_MIN_TIMEOUT_MS && ms <= SIREL_MAX_TIMEOUT_MS))
        return E_INVALIDARG;
    // The fraction is cut off, so 1500.5 is stored as 1500. The store must come before
    // OptionsChanged, or a woken link could still read the old value.
    target->store(static_cast<DWORD>(ms));
    Core().OptionsChanged();
    return S_OK;
}

} // namespace
} // namespace sirel

extern "C" VX_EXPORT HRESULT NewSirelRealTime(ISirelSession *session, ISirelRealTimeReceiver *receiver,
                                              ISirelRealTime **realTime)
{
    if (!realTime)
        return E_POINTER;
    *realTime = nullptr;
    if (!session || !receiver)
        return E_POINTER;
    // RealTime needs the concrete Session to reach its core, so a session of another
    // implementation is refused here.
    sirel::Session *s = sirel::Session::FromInterface(session);
    if (!s)
        return E_INVALIDARG;
    if (s->Core()->IsShutDown())
        return SIREL_E_NOTSTARTED;
    try {
        *realTime = static_cast<ISirelRealTime2 *>(sirel::CreateObject<sirel::RealTime>(s, receiver));
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}
