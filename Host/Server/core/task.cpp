/*
 * Runs a request through a ring of result slots. ReserveSlot picks the write slot, Execute asks
 * the item for the transfer, and SetResult, Complete or CompleteWithError hands the outcome to the
 * completion, if there is one. The use counts taken on item and completion in the constructor are
 * given back by Finish. Stop only marks a task with m_done; it counts as finished once its own use
 * count is zero as well. An advise task queues itself again until it is stopped, while a batch
 * passes its result to its members.
 */
#include "core/task.h"

#include <algorithm>
#include <cstring>

#include <common/vartypes.h>

#include "core/client.h"
#include "core/commmgr.h"
#include "core/completion.h"
#include "core/device.h"
#include "core/iopoint.h"
#include "core/status.h"

// Keeps data and size, which belong to the slot for the task's lifetime. The two references stand
// for the delivery of this result and for the next run, which compares its own result with it.
void TaskSlot::Reset()
{
    status = HS_TASK_PENDING;
    ioStart.Clear();
    result.Clear();
    delivered.Clear();
    references = 2;
    dataStatus = DATA_NONE;
}

CTask::CTask(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size, long slotCount,
             std::shared_ptr<CCompletion> completion, void *userData)
    : m_client(CurrentClient()),
      m_item(std::move(item)),
      m_completion(std::move(completion)),
      m_buffer(buffer),
      m_size(buffer ? size : 0),
      m_userData(userData),
      m_dataSize(m_item->DataSize())
{
    // Items without a scalar result size (raw command and data items of the
    // module configurators) produce as much as the caller's buffer holds.
    if (m_dataSize == 0)
        m_dataSize = m_size;
    Stamp(m_created);
    // A caller buffer smaller than a result (or none at all) gets a slot of
    // its own, so the device never writes past the caller's bytes.
    if (slotCount == 0 && m_size < m_dataSize)
        slotCount = 1;
    // A 4-byte item read into a 2-byte buffer has one 4-byte slot by now, and CopyOut later copies
    // min(2, 4) = 2 bytes. A null buffer counts as size 0 and gets a slot in the same way.
    m_slotCount = slotCount;
    m_freeSlots = slotCount;
    if (slotCount == 0) {
        m_slots.resize(1);
        m_slots[0].data = static_cast<uint8_t *>(buffer);
        m_slots[0].size = m_dataSize;
    } else {
        m_slots.resize(size_t(slotCount));
        for (auto &slot : m_slots) {
            slot.owned.reset(new uint8_t[std::max<DWORD>(m_dataSize, 1)]());
            slot.data = slot.owned.get();
            slot.size = m_dataSize;
        }
    }
    // Counts rise last: a constructor that throws leaves them untouched.
    // An item or completion being destroyed takes no new task.
    if (!m_item->TryAddUse())
        ThrowStatus(HS_INVALID_ITEM);
    if (m_completion && !m_completion->TryAddUse()) {
        // Finish is never reached for a task that fails to construct, so the item's count is given
        // back here.
        m_item->ReleaseUse();
        ThrowStatus(HS_INVALID_COMPLETION);
    }
}

CTask::~CTask() = default;

int64_t CTask::TimeUntilDue(int64_t) const { return 0; }

DWORD CTask::Execute(CCommMgr &) { return 0; }

DWORD CTask::SetResult(DWORD, DWORD, const void *, DWORD, const TimeStamp &) { return Complete(); }

// Before the first reservation the write index is -1; slot 0 stands in for it, so a status can be
// stored that early.
TaskSlot &CTask::WriteSlot() { return m_slots[size_t(m_writeIndex < 0 ? 0 : m_writeIndex)]; }
TaskSlot &CTask::ReadSlot() { return m_slots[size_t(m_readIndex)]; }

void CTask::SetDataStatus(DWORD dataStatus)
{
    std::lock_guard lock(ObjectLock());
    WriteSlot().dataStatus = dataStatus;
}

long CTask::GetWriteIndex() const
{
    std::lock_guard lock(ObjectLock());
    return m_writeIndex;
}

long CTask::GetReadIndex() const
{
    std::lock_guard lock(ObjectLock());
    return m_readIndex;
}

bool CTask::Done() const
{
    std::lock_guard lock(ObjectLock());
    return m_done;
}

// Being done is not enough: Stop sets m_done while a run may still hold the task and use its
// slots.
bool CTask::Finished() const
{
    std::lock_guard lock(ObjectLock());
    return m_done && UseCount() == 0;
}

// Registering wakes nobody, even when the task has already finished, so Finished has to be tested
// afterwards. The pointer is not owned: the client must be removed before it goes away.
void CTask::AddWaiter(CClient *client)
{
    std::lock_guard lock(ObjectLock());
    m_waiters.push_back(client);
}

void CTask::RemoveWaiter(CClient *client)
{
    std::lock_guard lock(ObjectLock());
    if (auto it = std::find(m_waiters.begin(), m_waiters.end(), client); it != m_waiters.end())
        m_waiters.erase(it);
}

// Stop wakes the waiters itself when nothing holds the task; otherwise the Finish that drops the
// last hold does it.
void CTask::WakeWaitersLocked()
{
    if (!m_waiters.empty() && m_done && UseCount() == 0)
        for (CClient *client : m_waiters)
            client->Wake();
}

void CTask::Deliver()
{
    if (m_completion)
        m_completion->Deliver(SharedTask());
}

// The status goes out beside the slots with the current time, so a run that got no slot can be
// reported without touching results still waiting in the ring.
void CTask::DeliverStatus(DWORD status)
{
    TimeStamp now;
    Stamp(now);
    if (m_completion)
        m_completion->DeliverStatus(SharedTask(), status, now);
}

void CTask::WakeQueue()
{
    if (m_item && m_item->Device() && m_item->Device()->CommMgr())
        m_item->Device()->CommMgr()->Wake();
}

DWORD CTask::Complete()
{
    {
        std::lock_guard lock(ObjectLock());
        // m_done at this point comes from Stop, whose status replaces that of the run.
        if (m_done)
            WriteSlot().status = m_stopStatus;
    }
    Deliver();
    return 0;
}

// The result tells the caller which way it went: 0 when the error was delivered,
// HS_TASK_TERMINATED when a stop came first and its status went out through the slot instead.
DWORD CTask::CompleteWithError(DWORD status)
{
    bool done;
    {
        std::lock_guard lock(ObjectLock());
        done = m_done;
        if (done)
            WriteSlot().status = m_stopStatus;
    }
    if (!done) {
        DeliverStatus(status);
        return 0;
    }
    Deliver();
    return HS_TASK_TERMINATED;
}

// To be called once per task, since nothing here keeps the counts from being given back twice. The
// task's own count must fall and m_done be set before the waiters are woken, because the wake
// tests both.
void CTask::Finish()
{
    std::lock_guard lock(ObjectLock());
    m_item->ReleaseUse();
    if (m_completion)
        m_completion->ReleaseUse();
    ReleaseUse();
    m_done = true;
    WakeWaitersLocked();
}

DWORD CTask::Stop(DWORD status)
{
    {
        std::lock_guard lock(ObjectLock());
        // After the final delivery a second Stop changes nothing.
        if (UseCount() == 0 && m_done)
            return 0;
        // A transfer under way is not interrupted; its completion puts this status in the slot.
        // Another Stop before the final delivery replaces the status.
        m_stopStatus = status;
        m_done = true;
        WakeWaitersLocked();
    }
    WakeQueue();
    return 0;
}

DWORD CTask::ReserveSlot()
{
    std::lock_guard lock(ObjectLock());
    // An unbuffered task has no ring to run full: it reuses slot 0 and cannot overflow.
    if (!IsBuffered()) {
        m_writeIndex = 0;
        m_slots[0].Reset();
        return 0;
    }
    if (m_freeSlots == 0)
        return HS_TASK_OVERFLOW;
    --m_freeSlots;
    // From -1 with three slots the index runs 0, 1, 2, 0. The free count, not the read index,
    // keeps a slot still in use from being overwritten.
    m_writeIndex = (m_writeIndex + 1) % m_slotCount;
    m_slots[size_t(m_writeIndex)].Reset();
    return 0;
}

DWORD CTask::UnreserveSlot()
{
    std::lock_guard lock(ObjectLock());
    if (IsBuffered()) {
        // Adding the slot count keeps the index from going negative: with three slots, stepping
        // back from 0 gives (0 - 1 + 3) % 3 = 2, and the next reservation returns to 0.
        m_writeIndex = (m_writeIndex - 1 + m_slotCount) % m_slotCount;
        ++m_freeSlots;
    }
    return 0;
}

void CTask::ReleaseReadSlot()
{
    std::lock_guard lock(ObjectLock());
    if (!IsBuffered())
        return;
    TaskSlot &slot = m_slots[size_t(m_readIndex)];
    // No later run compares itself with this result, so both references go at once. CAdviseTask
    // drops them one by one.
    slot.references = BYTE(slot.references >= 2 ? slot.references - 2 : 0);
    if (slot.references == 0)
        ++m_freeSlots;
    m_readIndex = (m_readIndex + 1) % m_slotCount;
}

void CTask::CopyOut(long slotIndex)
{
    TaskSlot &slot = Slot(slotIndex);
    if (m_item->NeedsReadConversion()) {
        // A failed conversion becomes the slot's status, replacing that of a transfer that may
        // have succeeded.
        if (DWORD st = m_item->ConvertForRead(slot.data, slot.size, m_buffer, m_size); st != 0)
            slot.status = st;
        return;
    }
    // Without a ring the device has already written into the caller's memory, so there is nothing
    // to copy.
    if (IsBuffered() && m_buffer)
        std::memcpy(m_buffer, slot.data, std::min(m_size, slot.size));
}

// ---- read -------------------------------------------------------------------

CReadTask::CReadTask(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                     void *userData)
    : CTask(item, buffer, size, item->Attribute2() >= 1 ? 1 : 0, std::move(completion), userData)
{
}

DWORD CReadTask::Execute(CCommMgr &resource)
{
    if (DWORD st = m_item->ReadData(resource, *this); st != 0)
        return st;
    return m_item->GetStatus(resource, *this);
}

DWORD CReadTask::SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size, const TimeStamp &resultTime)
{
    {
        std::lock_guard lock(ObjectLock());
        TaskSlot &slot = WriteSlot();
        slot.dataStatus = dataStatus;
        // An unbuffered slot is the caller's own memory. As the test and the copy share one lock
        // with Stop, nothing more is copied there once Stop has returned.
        if (!m_done) {
            slot.status = status;
            if (data && slot.data)
                std::memcpy(slot.data, data, std::min(size, slot.size));
        } else {
            slot.status = m_stopStatus;
        }
        slot.result = resultTime;
    }
    Deliver();
    return 0;
}

// ---- write ------------------------------------------------------------------

CWriteTask::CWriteTask(std::shared_ptr<CIOPoint> item, const void *buffer, DWORD size,
                       std::shared_ptr<CCompletion> completion, void *userData)
    : CTask(item, const_cast<void *>(buffer), size,
            (item->Attribute2() != 0 || item->NeedsWriteConversion()) ? 1 : 0, std::move(completion), userData)
{
    // The base version is named because the override does nothing: a later reservation would reset
    // the slot and lose the data or conversion error stored below.
    CTask::ReserveSlot();
    if (!IsBuffered())
        return; // the device reads the caller's buffer when it executes
    TaskSlot &slot = WriteSlot();
    if (m_item->NeedsWriteConversion()) {
        if (DWORD st = m_item->ConvertForWrite(slot.data, slot.size, buffer, m_size); st != 0)
            slot.status = st;
    } else if (buffer) {
        std::memcpy(slot.data, buffer, std::min(m_size, slot.size));
    }
}

DWORD CWriteTask::Execute(CCommMgr &resource)
{
    // A conversion that failed at construction is the result; nothing is sent.
    if (IsBuffered() && WriteSlot().status != HS_TASK_PENDING)
        return WriteSlot().status;
    if (DWORD st = m_item->WriteData(resource, *this); st != 0)
        return st;
    return m_item->GetStatus(resource, *this);
}

DWORD CWriteTask::SetResult(DWORD, DWORD dataStatus, const void *, DWORD, const TimeStamp &)
{
    {
        std::lock_guard lock(ObjectLock());
        TaskSlot &slot = WriteSlot();
        slot.dataStatus = dataStatus;
        if (m_done)
            slot.status = m_stopStatus;
    }
    Deliver();
    return 0;
}

// ---- advise -----------------------------------------------------------------

CAdviseTask::CAdviseTask(std::shared_ptr<CIOPoint> item, DWORD periodMs, bool reportOnChange, void *buffer, DWORD size,
                         std::shared_ptr<CCompletion> completion, void *userData)
    : CTask(item, buffer, size, long(std::max<DWORD>(item->Attribute2(), 2)), std::move(completion), userData),
      m_periodMs(periodMs),
      m_reportOnChange(reportOnChange)
{
}

int64_t CAdviseTask::DueAt() const { return m_scheduled ? m_dueAt : m_submitted.counter; }

int64_t CAdviseTask::TimeUntilDue(int64_t now) const { return DueAt() - now; }

void CAdviseTask::ScheduleNextLocked(int64_t now)
{
    // The 64-bit product cannot wrap at 32 bits, and the minimum of 1 keeps a period of 0 from
    // dividing by zero.
    const int64_t period = std::max<int64_t>(int64_t(m_periodMs) * TicksPerMillisecond(), 1);
    const int64_t last = DueAt();
    // With period 100 and last due time 1000, now = 1040 gives 1100, while now = 1350 gives 3
    // periods and 1300, which is already due.
    const int64_t periods = now - last >= period ? (now - last) / period : 1;
    m_dueAt = last + periods * period;
    m_scheduled = true;
}

DWORD CAdviseTask::Execute(CCommMgr &resource)
{
    // The status is fetched even after a failed read, but the read's error takes precedence.
    DWORD readStatus = m_item->ReadData(resource, *this);
    DWORD status = m_item->GetStatus(resource, *this);
    return readStatus != 0 ? readStatus : status;
}

// Copies even after a stop, unlike CReadTask: an advise task has at least two slots of its own, so
// this never writes to the caller's buffer. Complete then sets the stop status.
DWORD CAdviseTask::SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size,
                             const TimeStamp &resultTime)
{
    {
        std::lock_guard lock(ObjectLock());
        TaskSlot &slot = WriteSlot();
        slot.dataStatus = dataStatus;
        slot.status = status;
        if (data && slot.data)
            std::memcpy(slot.data, data, std::min(size, slot.size));
        slot.result = resultTime;
    }
    return Complete();
}

long CAdviseTask::GetPreviousIndex() const
{
    std::lock_guard lock(ObjectLock());
    return (m_writeIndex + m_slotCount - 1) % m_slotCount;
}

DWORD CAdviseTask::ReserveSlot()
{
    DWORD st = CTask::ReserveSlot();
    if (st == 0) {
        std::lock_guard lock(ObjectLock());
        // A free slot ends a row of overflows, so the next one is reported again.
        m_overflowReported = false;
    }
    return st;
}

// Drops the comparison's reference. With two slots, run 1 fills slot 0 and its delivery leaves one
// reference; run 2 fills slot 1 and frees slot 0 here. Had run 1 not been delivered, slot 0 would
// stay taken and run 3 would overflow.
void CAdviseTask::ReleasePreviousSlot()
{
    std::lock_guard lock(ObjectLock());
    TaskSlot &prev = m_slots[size_t((m_writeIndex + m_slotCount - 1) % m_slotCount)];
    if (prev.references > 0 && --prev.references == 0)
        ++m_freeSlots;
}

void CAdviseTask::ReleaseReadSlot()
{
    std::lock_guard lock(ObjectLock());
    TaskSlot &slot = m_slots[size_t(m_readIndex)];
    if (slot.references > 0 && --slot.references == 0)
        ++m_freeSlots;
    m_readIndex = (m_readIndex + 1) % m_slotCount;
}

void CAdviseTask::Resubmit()
{
    {
        std::lock_guard lock(ObjectLock());
        ++m_cycles;
    }
    m_item->Device()->Resubmit(SharedTask());
}

// Compares, queues the next run, then delivers. The later steps still go by m_writeIndex, so the
// next run must not reserve its slot before this returns.
DWORD CAdviseTask::Complete()
{
    bool first = false;
    bool changed = true;
    {
        std::lock_guard lock(ObjectLock());
        TaskSlot &slot = WriteSlot();
        if (m_done) {
            slot.status = m_stopStatus;
        } else {
            ScheduleNextLocked(CounterNow());
            first = m_firstResult;
            m_firstResult = false;
            if (!first && m_reportOnChange) {
                const TaskSlot &prev = m_slots[size_t((m_writeIndex + m_slotCount - 1) % m_slotCount)];
                // Only bytes that fit the caller's buffer count as a change. Without a buffer n is
                // 0 and just the status is compared.
                const DWORD n = std::min(m_size, slot.size);
                changed = slot.status != prev.status || std::memcmp(slot.data, prev.data, n) != 0;
            }
        }
    }
    // A stopped task is not queued again, so its use count can fall to zero.
    if (Done()) {
        Deliver();
        return HS_TASK_TERMINATED;
    }
    // Queue the next run before this result is handed on: its delivery
    // (on another thread) must never find the task without a hold, or a
    // stop in between would let it count as finished while it still runs.
    Resubmit();
    if (first) {
        Deliver();
    } else {
        ReleasePreviousSlot();
        if (changed) {
            Deliver();
        } else {
            // Nobody delivers an unchanged result, so the steps that follow a delivery are done
            // here: free the read slot, move the read index on and end this run's hold.
            ReleaseReadSlot();
            Stamp(WriteSlot().delivered);
            Finish();
        }
    }
    return 0;
}

DWORD CAdviseTask::CompleteWithError(DWORD status)
{
    bool done;
    bool finishOnly = false;
    DWORD stopStatus;
    {
        std::lock_guard lock(ObjectLock());
        done = m_done;
        stopStatus = m_stopStatus;
        if (!done) {
            // Overflow, overflow, another error, overflow: the second is finished silently, the
            // other three are delivered, since a different error clears the flag.
            if (status == HS_TASK_OVERFLOW && m_overflowReported)
                finishOnly = true;
            else
                m_overflowReported = status == HS_TASK_OVERFLOW;
            // A failed run keeps to the schedule too, so the item is tried again at its next due
            // time.
            ScheduleNextLocked(CounterNow());
        }
    }
    if (done) {
        DeliverStatus(stopStatus);
        return HS_TASK_TERMINATED;
    }
    Resubmit(); // before the hand-over, as in Complete
    if (finishOnly)
        Finish();
    else
        DeliverStatus(status);
    return 0;
}

// Called once per run, so it leaves m_done alone: the task goes on until Stop.
void CAdviseTask::Finish()
{
    std::lock_guard lock(ObjectLock());
    ReleaseUse();
    if (UseCount() == 0 && m_done && !m_releasedHolds) {
        // The holds on item and completion end with the last delivery after
        // the stop; later calls find them released already.
        if (m_completion)
            m_completion->ReleaseUse();
        m_item->ReleaseUse();
        m_releasedHolds = true;
    }
    WakeWaitersLocked();
}

// ---- batch read -------------------------------------------------------------

CBatchReadTask::CBatchReadTask(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size)
    : CTask(std::move(item), buffer, size, 1, nullptr, nullptr)
{
}

DWORD CBatchReadTask::Execute(CCommMgr &resource)
{
    if (DWORD st = m_item->ReadData(resource, *this); st != 0)
        return st;
    return m_item->GetStatus(resource, *this);
}

void CBatchReadTask::AddMember(const std::shared_ptr<CTask> &member) { m_members.push_back(member); }

void CBatchReadTask::RemoveMember(const CTask *member)
{
    m_members.remove_if([member](const std::shared_ptr<CTask> &t) { return t.get() == member; });
}

void CBatchReadTask::ShareOut(DWORD status, DWORD dataStatus, const uint8_t *data, DWORD size,
                              const TimeStamp &resultTime)
{
    const int unit = VarTypeSize(m_item->NativeType());
    const TimeStamp ioStart = WriteSlot().ioStart;
    // Looping over a list of its own keeps a RemoveMember made during a member's SetResult from
    // disturbing the iteration.
    auto members = std::move(m_members);
    for (const auto &member : members) {
        // For a batch from channel 10 with 2-byte channels, a member at channel 13 starts at byte
        // 6; if it wants 4 bytes of an 8-byte result, it gets 2. The signed casts let a member
        // that starts before the batch show up as negative.
        const long offset = (long(member->Item()->GetFirstChannel()) - long(m_item->GetFirstChannel())) * unit;
        DWORD share = member->Item()->Count() * DWORD(VarTypeSize(member->Item()->NativeType()));
        const uint8_t *part = nullptr;
        // A member outside the batch result gets no data rather than bytes
        // from beyond it.
        if (offset >= 0 && DWORD(offset) <= size) {
            share = std::min<DWORD>(share, size - DWORD(offset));
            part = data + offset;
        } else {
            share = 0;
        }
        {
            std::lock_guard lock(member->ObjectLock());
            // The member made no transfer of its own, so it takes over the batch's start time.
            member->WriteSlot().ioStart = ioStart;
        }
        // Called without the member's lock, which SetResult takes itself. Being virtual, it lets
        // an advise member schedule, compare and deliver as after a run of its own.
        member->SetResult(status, part ? dataStatus : DATA_NONE, part, share, resultTime);
    }
    CHSObjectMgr::Discard(m_item->Handle());
    CHSObjectMgr::Discard(Handle());
}

// Shares out what already lies in the slot, whereas SetResult is handed the data.
DWORD CBatchReadTask::Complete()
{
    TaskSlot &slot = WriteSlot();
    ShareOut(slot.status, slot.dataStatus, slot.data, slot.size, slot.result);
    return 0;
}

DWORD CBatchReadTask::SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size,
                                const TimeStamp &resultTime)
{
    TaskSlot &slot = WriteSlot();
    slot.status = status;
    slot.dataStatus = dataStatus;
    slot.result = resultTime;
    // The bytes are not copied into the batch's slot, so data must stay valid until every member
    // has taken its share.
    ShareOut(status, dataStatus, static_cast<const uint8_t *>(data), size, resultTime);
    return 0;
}
