// Serial items: ReadData and WriteData, the retry loop around the exchanges
// (purges, resends, re-identification, bounded attempts) and the evaluation of
// a bad channel status into the tasks' results.
#include "product/serial_items.h"

#include <cstring>

#include "core/commrs232.h"
#include "core/status.h"
#include "product/item_types.h"
#include "serial/bad_channels.h"
#include "serial/serial_wire.h"
#include "strings/status_codes.h"

// Combines the status word and codes this item received with the mask and count of memberItem. The
// two items differ in a batch read, where one exchange serves several members.
DWORD CVXSerialIOPoint::BadChannelStatus(CTask &task, const CVXSerialIOPoint &memberItem)
{
    auto *device = static_cast<CVXSerialDevice *>(m_device.get());
    const VXBadChannelReport report{m_statusWord, m_badChannelCodes, device->Module().get()};
    const DWORD status = ::BadChannelStatus(report, {memberItem.Mask(), memberItem.Count()});
    std::lock_guard lock(task.ObjectLock());
    task.WriteSlot().status = status;
    return status;
}

DWORD CVXSerialIOPoint::EvaluateBadChannels(CTask &task)
{
    // Members of a batch get their own status in their own slots, while the batch reports the
    // general bad channel status.
    if (auto *batch = dynamic_cast<CVXBatchReadTask *>(&task)) {
        for (const auto &member : batch->Members())
            if (auto *mi = dynamic_cast<CVXSerialIOPoint *>(member->Item().get()))
                BadChannelStatus(*member, *mi);
        return VX_BAD_CHANNEL_STATUS;
    }
    return BadChannelStatus(task, *this);
}

// ---- item: read and write -----------------------------------------------------

bool CVXSerialIOPoint::CountAttempt(AttemptCounter &n, bool counted, bool retry, DWORD code, DWORD result) const
{
    if (counted) {
        // Power-up attempts have a separate counter. Raw items are judged by the code too, because
        // ClassifyAttempt does not turn their power-up reply into a result; their timeouts also
        // count here.
        const bool powerUp = m_raw ? (code == VX_POWER_UP_CLEAR_EXPECTED || code == VX_MODULE_WATCHDOG_TIMEOUT ||
                                      result == HS_TIMEOUT)
                                   : result == VX_POWER_UP_CLEAR_SENT;
        (powerUp ? n.powerUp : n.general)++;
    }
    // With m_retryCount 3, the general counter reaches 4 after the fourth attempt and ends the
    // loop. A second power-up attempt ends it as well, so a raw item that keeps timing out is
    // tried twice.
    return retry && n.general <= m_retryCount && n.powerUp <= 1;
}

// Rewrites code and result in place for the retry loops: code is what still stands against the
// exchange, result is what the caller should be told. The outcome says whether to give up, send
// the command again or ask for the last reply again.
CVXSerialIOPoint::AttemptOutcome CVXSerialIOPoint::ClassifyAttempt(DWORD &code, DWORD &result, bool reading,
                                                                  CTask &task, CVXSerialDevice &device,
                                                                  CSerialWire &wire)
{
    AttemptOutcome out;
    switch (code) {
    case 0:
        break;
    case HS_TIMEOUT: // the module may have changed: identify it again
        // The next pass of ReadData then identifies the module before it repeats the read; raw
        // items skip that step.
        device.SetIdentificationPending(true);
        result = HS_TIMEOUT;
        code = 0;
        out.retry = true;
        break;
    case VX_POWER_UP_CLEAR_EXPECTED:
        wire.Purge();
        out.retry = true;
        // WriteData does not reset result between attempts, so a write that goes through on the
        // next attempt returns VX_POWER_UP_CLEAR_SENT and tells the caller that the module had
        // restarted.
        if (!reading && !m_raw) {
            result = VX_POWER_UP_CLEAR_SENT;
            code = 0;
        }
        break;
    case VX_MODULE_CHECKSUM_ERROR: // the module saw a damaged command
    case VX_MODULE_WATCHDOG_TIMEOUT: // communications watchdog
        out.retry = true;
        break;
    case VX_BAD_CHECKSUM: // a damaged reply: ask for it again
        out.retry = true;
        out.resend = true;
        break;
    case VX_MODULE_IDENTIFY_ERROR:
        // WriteData identifies before its loop and not inside it, so another attempt could not
        // cure a mismatch.
        if (!reading) {
            out.fail = true;
            break;
        }
        device.SetIdentificationPending(true);
        result = VX_MODULE_IDENTIFY_ERROR;
        out.retry = true;
        break;
    case VX_BAD_CHANNEL_STATUS:
        // The exchange itself was complete. Clearing code ends the loop without a retry, and
        // result carries the evaluated channel status.
        result = EvaluateBadChannels(task);
        code = 0;
        break;
    default:
        out.fail = true;
        break;
    }
    return out;
}

// Repeats the exchange until ClassifyAttempt asks for no retry, reports a failure, or CountAttempt
// finds the limits used up. Identification, when pending, happens inside the loop and precedes the
// data command.
DWORD CVXSerialIOPoint::ReadData(CCommMgr &resource, CTask &task)
{
    auto *device = dynamic_cast<CVXSerialDevice *>(m_device.get());
    auto *port = dynamic_cast<CCommRS232Mgr *>(&resource);
    TaskSlot &slot = task.WriteSlot();
    if (!device || !port) {
        task.SetDataStatus(DATA_BAD);
        return HS_UNKNOWN_ERROR;
    }
    // Clears the buffer first, because DecodeValues skips elements that do not fit and a failed
    // exchange may write nothing.
    if (slot.data)
        std::memset(slot.data, 0, slot.size);
    if (m_access == VX_ACCESS_WRITE) {
        task.SetDataStatus(DATA_BAD);
        return HS_ITEM_WRITE_ONLY;
    }
    CSerialWire wire(*port);
    AttemptCounter n;
    bool resend = false;
    DWORD code = 0;
    DWORD result = 0;
    for (;;) {
        // Reset per pass, so a timeout on an earlier attempt does not mark a read that succeeds
        // later.
        result = 0;
        bool retry = false;
        bool classify = true;
        wire.Purge();
        if (resend) {
            code = ResendRead(wire, slot.data, slot.size);
        } else if (m_raw) {
            code = RawReadExchange(wire, slot.data, slot.size);
            // A raw command is repeated once at once, within the same counted attempt.
            if (code == VX_POWER_UP_CLEAR_EXPECTED)
                code = RawReadExchange(wire, slot.data, slot.size);
        } else if (device->IdentificationPending()) {
            code = Identify(wire, task, *device);
            if (code == 0) {
                // Cleared just after success; otherwise the next pass identifies again.
                device->SetIdentificationPending(false);
                code = ReadExchange(wire, slot.data, slot.size);
            } else if (code == VX_POWER_UP_CLEAR_EXPECTED) {
                // Handled here without ClassifyAttempt. The pending flag stays set, so the next
                // pass starts over with the identification, and the pass counts as a power-up
                // attempt.
                result = VX_POWER_UP_CLEAR_SENT;
                wire.Purge();
                retry = true;
                classify = false;
            }
        } else {
            code = ReadExchange(wire, slot.data, slot.size);
        }
        if (classify) {
            const auto outcome = ClassifyAttempt(code, result, true, task, *device, wire);
            if (outcome.fail) {
                task.SetDataStatus(DATA_BAD);
                // Codes outside the server's own statuses are replaced here, whereas WriteData
                // returns them unchanged.
                return IsServerStatus(code) ? code : DWORD(HS_UNKNOWN_ERROR);
            }
            retry = outcome.retry;
            resend = outcome.resend;
        }
        // A clean pass is not counted. A timeout is, although its code is 0 by now, because it
        // asks for a retry.
        if (!CountAttempt(n, !(classify && code == 0 && !retry), retry, code, result))
            break;
    }
    task.SetDataStatus(code == 0 ? DATA_GOOD : DATA_BAD);
    // An evaluated result takes precedence over the code of the exchange; WriteData has it the
    // other way round.
    return result != 0 ? result : code;
}

DWORD CVXSerialIOPoint::WriteData(CCommMgr &resource, CTask &task)
{
    auto *device = dynamic_cast<CVXSerialDevice *>(m_device.get());
    auto *port = dynamic_cast<CCommRS232Mgr *>(&resource);
    if (!device || !port) {
        task.SetDataStatus(DATA_BAD);
        return HS_UNKNOWN_ERROR;
    }
    CSerialWire wire(*port);
    TaskSlot &slot = task.WriteSlot();
    std::string frame = m_writeFrame;
    DWORD result = 0;
    if (!m_raw) {
        if (device->IdentificationPending()) {
            DWORD st = Identify(wire, task, *device);
            // One power-up reply is answered by identifying again. If a second follows, the write
            // goes ahead and result still reports the power-up.
            if (st == VX_POWER_UP_CLEAR_EXPECTED) {
                result = VX_POWER_UP_CLEAR_SENT;
                st = Identify(wire, task, *device);
                if (st == VX_POWER_UP_CLEAR_EXPECTED)
                    st = 0;
            }
            if (st != 0)
                return st;
        }
        device->SetIdentificationPending(false);
        std::string data;
        // Encoding must follow the identification, which loads the channel ranges that analog
        // values are scaled with.
        if (DWORD st = EncodeValues(data, *device, slot.data, slot.size); st != 0) {
            task.SetDataStatus(DATA_BAD);
            return st;
        }
        frame += data;
    }
    frame = CSerialWire::Frame(frame);

    AttemptCounter n;
    bool resend = false;
    bool lastTimedOut = false;
    DWORD code = 0;
    for (;;) {
        bool retry = false;
        wire.Purge();
        // A resend asks for the lost reply and does not send the values a second time.
        code = resend ? ResendWrite(wire) : m_raw ? RawWriteExchange(wire, frame) : WriteExchange(wire, frame);
        resend = false;
        // Noted before ClassifyAttempt, which sets the code of a timeout to 0.
        lastTimedOut = code == HS_TIMEOUT;
        const auto outcome = ClassifyAttempt(code, result, false, task, *device, wire);
        if (outcome.fail) {
            task.SetDataStatus(DATA_BAD);
            return code;
        }
        retry = outcome.retry;
        resend = outcome.resend;
        if (!CountAttempt(n, retry, retry, code, result))
            break;
    }
    // The result belongs to the last attempt: a write that timed out and then
    // went through is a success, one that timed out every time a failure.
    if (lastTimedOut)
        code = HS_TIMEOUT;
    else if (result == HS_TIMEOUT)
        result = 0;
    task.SetDataStatus(code == 0 ? DATA_GOOD : DATA_BAD);
    return code != 0 ? code : result;
}
