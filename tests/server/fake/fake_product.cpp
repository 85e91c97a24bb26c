// A product layer for tests: resources, devices and items that read and
// write an in-memory table keyed by the item address.
#include "fake_product.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <platform/sync.h>
#include <common/record_access.h>

#include <ctime>

#include "core/commmgr.h"
#include "core/device.h"
#include "core/iopoint.h"
#include "core/product_hooks.h"
#include "core/registries.h"
#include "core/status.h"
#include "core/task.h"
#include "core/timestamp.h"

namespace {

// Each point has its own lock, and items find their point once: many
// resources reading at once do not meet in one lock.
struct FakePoint {
    // Guards the fields below. ReadData and WriteData take it before the task's ObjectLock; code
    // that needs both must keep that order, or two threads can block each other.
    std::mutex lock;
    std::vector<uint8_t> value;
    std::vector<uint8_t> written;
    bool counting = false;
    // Nonzero makes reads and writes return it before they touch value, written or the task's
    // data; 0 lets them succeed.
    DWORD failStatus = 0;
    DWORD failDataStatus = DATA_BAD;
    DWORD reads = 0;
    std::vector<int64_t> readTimes;
    std::vector<int64_t> dueTimes; // of the advise runs that read the point
};

// The lock also guards failNextThread. The atomics are read without it, so a read or write does
// not meet the map's lock for them.
struct FakeState {
    std::mutex lock; // the map; points are never removed, so they stay put
    std::map<std::string, FakePoint> points;
    std::atomic<DWORD> latencyMs{0};
    bool failNextThread = false;
    std::atomic<DWORD> lastReader{0};
    std::atomic<bool> merging{false};
};

// Allocated once and never deleted, so static destruction at exit cannot take it away from a
// thread that is still running.
FakeState &State()
{
    static auto *s = new FakeState;
    return *s;
}

// Creates the point on first mention, so a test can script an address before an item uses it, and
// the count of an address never read is 0. Only the map is locked here: the caller must take the
// point's own lock before using its fields.
FakePoint &Point(const std::string &address)
{
    std::lock_guard lock(State().lock);
    return State().points[address];
}

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Called with no point lock held, so tests can read the counters of a point, or change its value,
// while a read of it sleeps.
void Pause()
{
    if (DWORD ms = State().latencyMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What a read of the point records for an advise run.
void RecordRun(FakePoint &p, const CTask &task, int64_t started)
{
    // The caller holds p.lock. The count goes on after the time lists stop growing at 100000
    // entries, a cap that bounds their memory.
    ++p.reads;
    if (p.readTimes.size() < 100000)
        p.readTimes.push_back(started);
    // Only advise tasks have a due time, so dueTimes can be shorter than readTimes: one plain read
    // and one advise run leave two read times and one due time.
    if (auto *advise = dynamic_cast<const CAdviseTask *>(&task); advise && p.dueTimes.size() < 100000)
        p.dueTimes.push_back(advise->DueAt());
}

class CFakeCommMgr : public CCommMgr {
public:
    CFakeCommMgr(std::string name, SAFEARRAY *record)
        : CCommMgr(std::move(name), record, 0, std::make_unique<CCommRsrcRequestQueue>())
    {
    }
    // Shuts down while the object is still a CFakeCommMgr; once the base destructor runs, virtual
    // calls no longer reach the overrides of this class.
    ~CFakeCommMgr() override { Shutdown(); }
    bool StartThread() override
    {
        {
            std::lock_guard lock(State().lock);
            // The exchange clears the flag as it reads it, so one request fails one start. The
            // inner scope drops the state lock before the base starts the thread.
            if (std::exchange(State().failNextThread, false))
                ThrowStatus(HS_OS_ERROR);
        }
        return CCommMgr::StartThread();
    }
};

// Merges, when asked to, the due advise tasks of a device into one batch
// read, as product layers do with the channels of one module: every member
// must still keep its own schedule.
class CFakeDevice : public CDevice {
public:
    using CDevice::CDevice;
    // Defined below CFakeItem, because it creates one to carry the batch.
    std::shared_ptr<CTask> CombineTasks(std::shared_ptr<CTask> task) override;
};

class CFakeItem : public CIOPoint {
public:
    using CIOPoint::CIOPoint;
    // Items from records deliver the client data type of element 3, as
    // product items do.
    CFakeItem(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra)
        : CIOPoint(std::move(device), std::move(name), record, extra)
    {
        // A record without element 3 keeps the native type as the requested one.
        m_requestedType = VARTYPE(CRecordReader(record).Integer(3).value_or(m_nativeType));
    }

    std::string DefinitionString() const override { return m_address; }

    // Records the start, sleeps unlocked, then locks the point and the task to fill the slot. The
    // value is taken after the pause, so bytes set during the latency are the ones delivered.
    DWORD ReadData(CCommMgr &, CTask &task) override
    {
        FakePoint &p = MyPoint();
        {
            // Counted when it starts, so tests can see a read under way.
            std::lock_guard lock(p.lock);
            RecordRun(p, task, MonotonicNs());
        }
        Pause();
        std::lock_guard lock(p.lock);
        // Asked for once in each thread, then reused by its later reads.
        thread_local const DWORD tid = GetCurrentThreadId();
        State().lastReader.store(tid);
        std::lock_guard taskLock(task.ObjectLock());
        TaskSlot &slot = task.WriteSlot();
        // A failing read leaves the slot's data as it was and does not advance the counting byte,
        // though RecordRun has already counted it.
        if (p.failStatus) {
            slot.dataStatus = p.failDataStatus;
            return p.failStatus;
        }
        // Counts before the copy, so the first read of an empty counting point delivers 1. The
        // byte wraps without a carry: from {254, 1}, two reads give {255, 1} and {0, 1}.
        if (p.counting) {
            if (p.value.empty())
                p.value.resize(1);
            ++p.value[0];
        }
        if (slot.data) {
            // Cleared first so that a short value leaves no old bytes behind: {7, 1} in a slot of
            // 4 reads as 7, 1, 0, 0. A longer value is cut to the slot.
            std::memset(slot.data, 0, slot.size);
            if (!p.value.empty())
                std::memcpy(slot.data, p.value.data(), std::min<size_t>(slot.size, p.value.size()));
        }
        return 0;
    }

    DWORD WriteData(CCommMgr &, CTask &task) override
    {
        Pause();
        FakePoint &p = MyPoint();
        std::lock_guard lock(p.lock);
        std::lock_guard taskLock(task.ObjectLock());
        TaskSlot &slot = task.WriteSlot();
        // A failing write keeps the bytes of the last successful one in written.
        if (p.failStatus) {
            slot.dataStatus = p.failDataStatus;
            return p.failStatus;
        }
        if (slot.data)
            p.written.assign(slot.data, slot.data + slot.size);
        return 0;
    }

    DWORD GetStatus(CCommMgr &resource, CTask &task) override
    {
        {
            FakePoint &p = MyPoint();
            // Held only for the check; the scope ends before the base call, which therefore runs
            // without the point's lock.
            std::lock_guard lock(p.lock);
            if (p.failStatus)
                return 0; // the failure's data status stays
        }
        return CIOPoint::GetStatus(resource, task);
    }

private:
    // Only the worker thread reads and writes an item.
    FakePoint &MyPoint()
    {
        if (!m_point)
            m_point = &Point(m_address);
        return *m_point;
    }
    FakePoint *m_point = nullptr;
};

// Takes the device's other due advise tasks off its list and returns one batch that holds them and
// the given task. With merging off, a task that is not an advise, or no other task due, the given
// task comes back unchanged.
std::shared_ptr<CTask> CFakeDevice::CombineTasks(std::shared_ptr<CTask> task)
{
    if (!State().merging.load() || !task->IsAdvise())
        return task;
    std::vector<std::shared_ptr<CTask>> members{task};
    {
        // Held for the whole scan, because Unlist changes the list being walked.
        std::lock_guard lock(m_taskListLock);
        // Read once, so all candidates are judged against the same instant.
        const int64_t now = CounterNow();
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            auto t = it->lock();
            // ReserveSlot comes last because it acts on the task: the tests before it must pass
            // first, so a task that is skipped for them gets no reservation. Entries whose task is
            // gone are passed over.
            if (t && t->IsAdvise() && !t->Done() && t->TimeUntilDue(now) <= 0 && t->ReserveSlot() == 0) {
                // Unlist gives the iterator to go on from, so this branch must not advance it
                // again. The move comes last, since it empties t, which the two calls before it
                // need.
                it = Unlist(it, t.get());
                m_resource->Cancel(t.get());
                members.push_back(std::move(t));
            } else {
                ++it;
            }
        }
    }
    if (members.size() == 1)
        return task;
    auto temp = CHSObjectMgr::Create<CFakeItem>(m_resource->Name(), Name(), "batch", 1, VARTYPE(VT_UI2));
    auto batch = CHSObjectMgr::Create<CBatchReadTask>(temp, nullptr, 0);
    batch->ReserveSlot();
    // One start time for the whole batch: the members' addresses show equal read times, which is
    // how a test can recognise a merged run.
    const int64_t started = MonotonicNs();
    for (const auto &m : members) {
        FakePoint &p = Point(m->Item()->AddressText());
        // Taken afresh for each member, so two members with the same address do not block on one
        // lock; that address then counts two reads.
        std::lock_guard lock(p.lock);
        RecordRun(p, *m, started);
        batch->AddMember(m);
    }
    return batch;
}

// Turns exceptions into the status codes the hooks return. A CHSStatusError gives its own code;
// anything else, std::bad_alloc included, gives HS_UNKNOWN_ERROR.
template <class F> DWORD Guarded(F &&make)
{
    try {
        return make();
    } catch (const CHSStatusError &e) {
        return e.code;
    } catch (...) {
        return HS_UNKNOWN_ERROR;
    }
}

DWORD CreateCommResource(const char *name, SAFEARRAY *record, DWORD, std::shared_ptr<CCommMgr> *out)
{
    // Cleared first, so a refused record or a failed creation leaves the caller with an empty
    // pointer.
    out->reset();
    CRecordReader rec(record);
    // A missing element 2 reads as an empty text here and is refused like a wrong one.
    if (rec.Text(2).value_or("") != "Fake")
        return HS_UNKNOWN_ERROR;
    return Guarded([&] {
        *out = CCommMgr::CreateStarted<CFakeCommMgr>(name, record);
        return DWORD(0);
    });
}

DWORD CreateDevice(const std::shared_ptr<CCommMgr> &resource, const char *name, SAFEARRAY *record, DWORD extra,
                   std::shared_ptr<CDevice> *out)
{
    out->reset();
    return Guarded([&] {
        *out = CHSObjectMgr::Create<CFakeDevice>(resource, name, record, extra);
        return DWORD(0);
    });
}

DWORD CreateItem(const std::shared_ptr<CDevice> &device, const char *name, SAFEARRAY *record, DWORD extra,
                 std::shared_ptr<CIOPoint> *out)
{
    out->reset();
    // The CFakeItem constructor reads the record too, so it has to run inside Guarded.
    return Guarded([&] {
        *out = CHSObjectMgr::Create<CFakeItem>(device, name, record, extra);
        return DWORD(0);
    });
}

// The fake takes the item type as the item's VARTYPE.
DWORD CreateTemporaryItem(const char *comm, const char *device, const char *address, DWORD count, DWORD itemType,
                          std::shared_ptr<CIOPoint> *out)
{
    out->reset();
    return Guarded([&] {
        *out = CHSObjectMgr::Create<CFakeItem>(comm, device, address, count, VARTYPE(itemType));
        return DWORD(0);
    });
}

DWORD Terminate() { return 0; }

DWORD FormatError(DWORD code, char *text)
{
    // The caller's buffer must hold at least 512 bytes; a longer text would be cut to fit, with
    // its zero.
    std::snprintf(text, 512, "Fake module error %u.", code);
    return 0;
}

// Finds only items already in the registry. Either output may be null, and neither is written when
// the lookup fails.
DWORD LookupType(const char *comm, const char *device, const char *item, DWORD, VARTYPE *type, WORD *access)
{
    std::shared_ptr<CIOPoint> found;
    if (DWORD st = ItemRegistry().Lookup(comm, device, item, &found); st != 0)
        return st;
    if (type)
        *type = found->NativeType();
    if (access)
        *access = found->AccessRights();
    return 0;
}

} // namespace

VX_EXTERN_C_BEGIN

void VxTestInstallFakeProduct(void)
{
    // Starts from the defaults, so the hooks not replaced below keep their default behaviour.
    CProductHooks hooks = DefaultProductHooks();
    hooks.CreateCommResource = CreateCommResource;
    hooks.CreateDevice = CreateDevice;
    hooks.CreateConfiguredIOPoint = CreateItem;
    hooks.CreateTemporaryIOPoint = CreateTemporaryItem;
    hooks.TerminateServerHook = Terminate;
    hooks.FormatErrorMessage = FormatError;
    hooks.LookupIOPointType = LookupType;
    InstallProductHooks(hooks);
}

void VxTestFakeSetValue(const char *address, const void *data, DWORD size)
{
    FakePoint &p = Point(address);
    std::lock_guard lock(p.lock);
    auto *bytes = static_cast<const uint8_t *>(data);
    // Replaces the whole value; size 0 empties it, and reads then deliver zeros.
    p.value.assign(bytes, bytes + size);
}

void VxTestFakeSetCounting(const char *address, BOOL counting)
{
    FakePoint &p = Point(address);
    std::lock_guard lock(p.lock);
    // Leaves the value alone, so counting goes on from the bytes already set.
    p.counting = counting != 0;
}

void VxTestFakeSetFailure(const char *address, DWORD status, DWORD dataStatus)
{
    FakePoint &p = Point(address);
    // Both statuses change under one lock, so a read cannot pair a new status with an old data
    // status.
    std::lock_guard lock(p.lock);
    p.failStatus = status;
    p.failDataStatus = dataStatus;
}

void VxTestFakeSetLatency(DWORD ms) { State().latencyMs.store(ms); }

void VxTestFakeSetMerging(BOOL merging) { State().merging.store(merging != 0); }

DWORD VxTestFakeGetWritten(const char *address, void *out, DWORD size)
{
    FakePoint &p = Point(address);
    std::lock_guard lock(p.lock);
    // Returns the bytes copied, not the bytes written: after a write of 10, a size of 4 returns 4.
    // Before the first write it is 0, and out is not touched.
    const DWORD n = std::min<DWORD>(size, DWORD(p.written.size()));
    if (n)
        std::memcpy(out, p.written.data(), n);
    return n;
}

DWORD VxTestFakeReadCount(const char *address)
{
    FakePoint &p = Point(address);
    std::lock_guard lock(p.lock);
    return p.reads;
}

namespace {
// The caller holds the point's lock. Copies the tail, oldest first: with 5 entries and n 3, those
// at indexes 2 to 4. A larger n gives all 5.
DWORD LastTimes(const std::vector<int64_t> &t, int64_t *out, DWORD n)
{
    const DWORD count = std::min<DWORD>(n, DWORD(t.size()));
    std::copy(t.end() - count, t.end(), out);
    return count;
}
} // namespace

DWORD VxTestFakeReadTimes(const char *address, int64_t *out, DWORD n)
{
    FakePoint &p = Point(address);
    std::lock_guard lock(p.lock);
    return LastTimes(p.readTimes, out, n);
}

DWORD VxTestFakeDueTimes(const char *address, int64_t *out, DWORD n)
{
    FakePoint &p = Point(address);
    std::lock_guard lock(p.lock);
    return LastTimes(p.dueTimes, out, n);
}

DWORD VxTestFakeLastReaderThread(void) { return State().lastReader.load(); }

void VxTestFakeFailNextThreadStart(void)
{
    std::lock_guard lock(State().lock);
    // A flag, not a count: two calls before the next start still fail only one.
    State().failNextThread = true;
}

void VxTestPresetHandlePools(uint32_t freeLow, uint32_t freeHigh, const uint32_t *released, DWORD count)
{
    CHSObjectMgr::PresetPools(freeLow, freeHigh, std::vector<uint32_t>(released, released + count));
}

int64_t VxTestTicksPerMs(void) { return TicksPerMillisecond(); }

VX_EXTERN_C_END
