// Tasks: one request of a client on one item (read, write, periodic advise,
// or a batch read shared out to member tasks). The worker thread fills the
// write slot of a ring of result slots; the delivering thread hands out the
// read slot, so a periodic task can run ahead of delivery by its slot count.
#ifndef VX_CORE_TASK_H
#define VX_CORE_TASK_H

#include <list>
#include <memory>
#include <vector>

#include "core/hsobject.h"
#include "core/timestamp.h"

class CIOPoint;
class CCompletion;
class CCommMgr;
class CClient;

// Data status of a result: whether the caller's buffer holds data.
enum : DWORD { DATA_NONE = 0, DATA_BAD = 1, DATA_GOOD = 3 };

struct TaskSlot {
    uint8_t *data = nullptr;
    DWORD size = 0;
    DWORD status = HS_TASK_PENDING;
    TimeStamp ioStart;
    TimeStamp result;
    TimeStamp delivered;
    BYTE references = 2;
    DWORD dataStatus = DATA_NONE;
    std::unique_ptr<uint8_t[]> owned;
    void Reset();
};

class CTask : public CHSObject {
public:
    CTask(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size, long slotCount,
          std::shared_ptr<CCompletion> completion, void *userData);
    ~CTask() override;
    HSKind Kind() const override { return HSKind::Task; }

    // Ticks until the task is due, at the counter value now.
    virtual int64_t TimeUntilDue(int64_t now) const;
    virtual DWORD Execute(CCommMgr &resource);
    virtual DWORD SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size, const TimeStamp &resultTime);
    virtual DWORD Complete();
    virtual DWORD CompleteWithError(DWORD status);
    virtual void Finish();
    virtual DWORD Stop(DWORD status);
    virtual DWORD ReserveSlot();
    virtual DWORD UnreserveSlot();
    virtual void ReleasePreviousSlot() {}
    virtual void ReleaseReadSlot();
    bool IsBuffered() const { return m_slotCount > 0; }
    long GetWriteIndex() const;
    virtual long GetPreviousIndex() const { return -1; }
    long GetReadIndex() const;
    virtual void CopyOut(long slotIndex);
    virtual void CopyOutReadSlot() { CopyOut(GetReadIndex()); }
    virtual void AddMember(const std::shared_ptr<CTask> &) {}
    virtual void RemoveMember(const CTask *) {}
    // An advise task is periodic; device layers merge only those.
    virtual bool IsAdvise() const { return false; }

    TaskSlot &WriteSlot();
    // Sets the write slot's data status under the task's lock.
    void SetDataStatus(DWORD dataStatus);
    TaskSlot &ReadSlot();
    TaskSlot &Slot(long index) { return m_slots[size_t(index)]; }

    bool Done() const;
    // Finished: nothing holds the task any more and it is done.
    bool Finished() const;
    DWORD StopStatus() const { return m_stopStatus; }

    // A thread waiting for the task to finish registers its client, which is
    // woken when the task finishes (or is stopped).
    void AddWaiter(CClient *client);
    void RemoveWaiter(CClient *client);

    const std::shared_ptr<CIOPoint> &Item() const { return m_item; }
    const std::shared_ptr<CCompletion> &Completion() const { return m_completion; }
    const std::shared_ptr<CClient> &Client() const { return m_client; }
    void *Buffer() const { return m_buffer; }
    DWORD Size() const { return m_size; }
    void *UserData() const { return m_userData; }
    DWORD DataSize() const { return m_dataSize; }
    TimeStamp &Submitted() { return m_submitted; }

    // Where the task stands in its device's list of queued tasks and in its
    // resource's request queue; each kept by its owner under the owner's
    // lock, so removal costs no look-up.
    struct Placement {
        bool listed = false;
        std::list<std::weak_ptr<CTask>>::iterator listPos;
        bool queued = false;
        uint64_t queueSeq = 0;
    };
    Placement &Place() const { return m_place; }
    std::shared_ptr<CTask> SharedTask() { return std::static_pointer_cast<CTask>(shared_from_this()); }

protected:
    void Deliver();
    void DeliverStatus(DWORD status);
    void WakeQueue();
    // Under the task's lock, where the task may just have finished.
    void WakeWaitersLocked();

    std::shared_ptr<CClient> m_client;
    std::shared_ptr<CIOPoint> m_item;
    std::shared_ptr<CCompletion> m_completion;
    long m_slotCount;
    long m_freeSlots;
    long m_readIndex = 0;
    long m_writeIndex = -1;
    bool m_done = false;
    DWORD m_stopStatus = 0;
    void *m_buffer;
    DWORD m_size;
    void *m_userData;
    DWORD m_dataSize;
    TimeStamp m_created;
    TimeStamp m_submitted;
    std::vector<TaskSlot> m_slots;
    std::vector<CClient *> m_waiters; // under the task's lock
    mutable Placement m_place;
};

class CReadTask : public CTask {
public:
    CReadTask(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
              void *userData);
    DWORD Execute(CCommMgr &resource) override;
    DWORD SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size, const TimeStamp &resultTime) override;
};

class CWriteTask : public CTask {
public:
    CWriteTask(std::shared_ptr<CIOPoint> item, const void *buffer, DWORD size,
               std::shared_ptr<CCompletion> completion, void *userData);
    DWORD Execute(CCommMgr &resource) override;
    DWORD SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size, const TimeStamp &resultTime) override;
    // The slot was reserved at construction.
    DWORD ReserveSlot() override { return 0; }
    void CopyOut(long) override {}
    void CopyOutReadSlot() override {}
};

class CAdviseTask : public CTask {
public:
    CAdviseTask(std::shared_ptr<CIOPoint> item, DWORD periodMs, bool reportOnChange, void *buffer, DWORD size,
                std::shared_ptr<CCompletion> completion, void *userData);
    bool IsAdvise() const override { return true; }
    int64_t TimeUntilDue(int64_t now) const override;
    DWORD Execute(CCommMgr &resource) override;
    DWORD SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size, const TimeStamp &resultTime) override;
    DWORD Complete() override;
    DWORD CompleteWithError(DWORD status) override;
    void Finish() override;
    DWORD ReserveSlot() override;
    void ReleasePreviousSlot() override;
    void ReleaseReadSlot() override;
    long GetPreviousIndex() const override;

    DWORD PeriodMs() const { return m_periodMs; }
    DWORD CycleCount() const { return m_cycles; }
    // The counter value at which the current run is (or was) due.
    int64_t DueAt() const;

private:
    // Moves the due time on by whole periods from the last one, to the
    // latest one that is not after now, or the next one when none has
    // passed: runs keep to their schedule however late they start, and
    // periods missed by a long run are skipped, not caught up.
    void ScheduleNextLocked(int64_t now);
    void Resubmit();

    DWORD m_periodMs;
    bool m_scheduled = false; // false: the first run, due at its submission
    int64_t m_dueAt = 0;
    bool m_reportOnChange;
    bool m_firstResult = true;
    bool m_overflowReported = false;
    bool m_releasedHolds = false;
    DWORD m_cycles = 0;
};

// A read whose result is shared out to member tasks; made by device layers
// that merge due advise tasks into one transfer.
class CBatchReadTask : public CTask {
public:
    CBatchReadTask(std::shared_ptr<CIOPoint> item, void *buffer, DWORD size);
    DWORD Execute(CCommMgr &resource) override;
    DWORD SetResult(DWORD status, DWORD dataStatus, const void *data, DWORD size, const TimeStamp &resultTime) override;
    DWORD Complete() override;
    void AddMember(const std::shared_ptr<CTask> &member) override;
    void RemoveMember(const CTask *member) override;
    const std::list<std::shared_ptr<CTask>> &Members() const { return m_members; }

protected:
    // Hands each member its share of the batch result, then discards the
    // batch and its temporary item.
    void ShareOut(DWORD status, DWORD dataStatus, const uint8_t *data, DWORD size, const TimeStamp &resultTime);

    std::list<std::shared_ptr<CTask>> m_members;
};

#endif
