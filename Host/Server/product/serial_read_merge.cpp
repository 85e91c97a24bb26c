// The serial device and the merge of its due advise reads: CombineTasks joins
// due reads of one item type into one batch read over the union of their
// channels, and the batch task shares the reply out to its members.
#include "product/serial_items.h"

#include <bit>
#include <cstring>

#include "core/commmgr.h"
#include "core/completion.h"
#include "core/status.h"
#include <common/vartypes.h>
#include "product/item_types.h"
#include "product/serial_item_helpers.h"
#include "serial/wire_codec.h"
#include "strings/status_codes.h"

using vxserial::Hex4;

namespace {
// Throws instead of returning a code because it runs in the device constructor's initializer list,
// where no status can be handed back.
int CheckedAddressNumber(const std::string &address)
{
    const auto number = ParseDeviceAddress(address);
    if (!number)
        ThrowStatus(HS_UNKNOWN_ERROR);
    return *number;
}
} // namespace

// The base class is initialized first, so m_address is already set when the address number is
// parsed from it.
CVXSerialDevice::CVXSerialDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record,
                                 DWORD extra)
    : CVXDevice(std::move(resource), std::move(name), record, extra), m_addressNumber(CheckedAddressNumber(m_address))
{
}

// Undoes the joins CombineTasks made when the batch cannot be created. Index 0 is the task
// CombineTasks was called with; it was added without a reservation and goes back to the caller
// directly, so the loop starts at 1.
void CVXSerialDevice::ReturnMembers(const std::vector<std::shared_ptr<CTask>> &members)
{
    for (size_t i = 1; i < members.size(); ++i) {
        const auto &m = members[i];
        m->UnreserveSlot();
        {
            std::lock_guard lock(m->ObjectLock());
            Stamp(m->WriteSlot().delivered);
        }
        m->Finish();
        Resubmit(m);
    }
}

std::shared_ptr<CTask> CVXSerialDevice::CombineTasks(std::shared_ptr<CTask> task)
{
    auto *item = dynamic_cast<CVXSerialIOPoint *>(task->Item().get());
    if (!task->IsAdvise() || !item || item->ItemType() == VX_CHANNEL_COMMAND ||
        item->ItemType() == VX_CHANNEL_ATTRIBUTE || item->IsRaw())
        return task;

    std::vector<std::shared_ptr<CTask>> members{task};
    WORD mask = item->Mask();
    {
        // The lock covers the whole scan, since Unlist changes m_tasks while it is being walked.
        std::lock_guard lock(m_taskListLock);
        const int64_t now = CounterNow();
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            auto t = it->lock();
            if (!t) {
                ++it; // a task on its way out; the worker unlists it
                continue;
            }
            auto *ti = dynamic_cast<CVXSerialIOPoint *>(t->Item().get());
            if (!t->IsAdvise() || t->Done() || t->TimeUntilDue(now) > 0 || !ti || ti->IsRaw() ||
                ti->ItemType() != item->ItemType()) {
                ++it;
                continue;
            }
            mask = WORD(mask | ti->Mask());
            // Only a task whose slot could be reserved joins. It is unlisted and cancelled so that
            // it is not also read on its own, and the walk goes on from the iterator Unlist
            // returns.
            if (t->ReserveSlot() == 0) {
                members.push_back(t);
                it = Unlist(it, t.get());
                m_resource->Cancel(t.get());
            } else {
                ++it;
            }
        }
    }
    if (members.size() == 1)
        return task;

    std::shared_ptr<CVXSerialIOPoint> temp;
    std::shared_ptr<CVXBatchReadTask> batch;
    try {
        const WORD type = item->ItemType();
        // Discrete types come back as one word for all channels, other types as one value per
        // channel. For a non-discrete type, masks 0x0003 and 0x0014 join to 0x0017, which gives a
        // count of 4 and 16 bytes.
        const DWORD count = type <= VX_DISCRETE_OUTPUT ? 1 : DWORD(std::popcount(mask));
        temp = CHSObjectMgr::Create<CVXSerialIOPoint>(m_resource->Name(), m_name, Hex4(mask), count, type);
        batch = CHSObjectMgr::Create<CVXBatchReadTask>(temp, nullptr, count * 4);
        if (batch->ReserveSlot() != 0)
            ThrowStatus(HS_TASK_OVERFLOW);
    } catch (...) {
        // A failed merge is not an error for the caller: the joined tasks are resubmitted,
        // whatever was created is discarded, and the original task is read alone.
        ReturnMembers(members);
        if (batch)
            CHSObjectMgr::Discard(batch->Handle());
        if (temp)
            CHSObjectMgr::Discard(temp->Handle());
        return task;
    }
    for (const auto &m : members)
        batch->AddMember(m);
    {
        // The batch takes over the first task's ioStart; Complete later passes the batch's value
        // on to the members.
        std::lock_guard lock(task->ObjectLock());
        batch->WriteSlot().ioStart = task->WriteSlot().ioStart;
    }
    return batch;
}

// ---- batch ------------------------------------------------------------------

DWORD CVXBatchReadTask::Complete()
{
    auto *item = dynamic_cast<CVXSerialIOPoint *>(m_item.get());
    if (!item)
        return HS_GENERAL_ERROR;
    const WORD batchMask = item->Mask();
    TaskSlot &slot = WriteSlot();
    const std::vector<uint8_t> data(slot.data, slot.data + slot.size);
    auto members = std::move(m_members);
    const CDeliveryBurst burst;
    for (const auto &member : members) {
        auto *mi = dynamic_cast<CVXSerialIOPoint *>(member->Item().get());
        if (!mi)
            continue;
        const WORD m = mi->Mask();
        DWORD status = slot.status;
        // A bad channel may belong to one member only, so here the status in the member's own slot
        // replaces the one for the whole batch.
        if (status == VX_BAD_CHANNEL_STATUS) {
            std::lock_guard lock(member->ObjectLock());
            status = member->WriteSlot().status;
        }
        {
            std::lock_guard lock(member->ObjectLock());
            member->WriteSlot().ioStart = slot.ioStart;
        }
        const DWORD unit = DWORD(VarTypeSize(mi->NativeType()));
        if (mi->ItemType() <= VX_DISCRETE_OUTPUT) {
            WORD value = 0;
            if (data.size() >= 2)
                std::memcpy(&value, data.data(), 2);
            // The reply word covers the union, so foreign bits are masked off: 0x0015 with member
            // mask 0x0006 leaves 0x0004. A single-channel item gets 1 or 0 instead of the bit in
            // its position.
            value = WORD(value & m);
            if (mi->ChannelCount() == 1)
                value = value ? 1 : 0;
            member->SetResult(status, slot.dataStatus, &value, sizeof value, slot.result);
        } else if (mi->ItemType() <= VX_COUNT_OUTPUT) {
            std::vector<uint8_t> share;
            size_t offset = 0;
            for (int b = 0; b < 16; ++b) {
                if (!((batchMask >> b) & 1u))
                    continue;
                // Values lie in ascending channel order of the batch mask, so the offset advances
                // for the channels of other members too. With batch mask 0x0017, member mask
                // 0x0014 and a unit of 4, the member takes offsets 8 and 12. Values beyond the end
                // of the data are left out.
                if ((m >> b) & 1u && offset + unit <= data.size())
                    share.insert(share.end(), data.begin() + long(offset), data.begin() + long(offset + unit));
                offset += unit;
            }
            member->SetResult(status, slot.dataStatus, share.data(), DWORD(share.size()), slot.result);
        }
    }
    // The temporary item and the batch were created for this one read, so both are discarded once
    // the members have their results.
    CHSObjectMgr::Discard(m_item->Handle());
    CHSObjectMgr::Discard(Handle());
    return 0;
}
