/*
 * Works as a state machine that link events and host datagrams step forward: a step sends one
 * frame and returns, and the reply resumes it. RequestPoll asks for the link; the grant leads
 * through Start to ReadNext, which sends one group after another, then to WriteNext for queued
 * outputs, and at last to EndCycle and GoIdle, which releases the link. BlockState carries the
 * phase, the flags, the lists and their indices between steps. An index stays on the entry whose
 * frame is in flight until OnReply moves it, so the lists must not be replaced in the middle of a
 * cycle.
 */
#include "poll/poll_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <platform/hex.h>

#include "alarms.h"
#include "contract.h"
#include "link/link_codec.h"
#include "members.h"
#include "osworks.h"
#include "poll/output_frames.h"
#include "poll/read_plan.h"

namespace varnx {

namespace {

constexpr uint32_t kKindNone = 1;
constexpr uint32_t kKindLogical = 2;
constexpr uint32_t kKindNumber = 4;

// A member id holds the device in its top byte and, above its lowest byte, a channel of 8 bits or
// a mask of 16: 0x02001300 is device 2 with channel 19 or mask 0x0013, and the member code decides
// which reading applies.
uint32_t Device(uint32_t id) { return id >> 24; }
uint32_t Channel(uint32_t id) { return (id >> 8) & 0xFF; }
uint16_t Mask(uint32_t id) { return static_cast<uint16_t>(id >> 8); }

bool IsOutputCode(uint32_t code) { return code == kCodeAO || code == kCodeDO || code == kCodeMDO; }

void SetFlag(BlockState &s, uint32_t bit, bool on) { s.flags = on ? s.flags | bit : s.flags & ~bit; }
bool Failed(const BlockState &s) { return s.flags & kCommFailed; }

// Four hexadecimal characters of a reply; what is not a digit reads as 0
// (a previous reply that was never filled).
uint16_t Word(const char *text)
{
    uint32_t v = 0;
    // The max turns a non-digit's negative result into 0, because or-ing in -1 would set every
    // bit. "01F4" gives 500.
    for (int i = 0; i < 4; ++i)
        v = v << 4 | uint32_t(std::max(HexDigitValue(text[i]), 0));
    return static_cast<uint16_t>(v);
}

void PostFlag(BlockState &s, uint32_t code, bool value) { PostLogical(s.block, 0, code, value ? 1 : 0); }

bool AnyChannelError(const BlockState &s)
{
    return std::any_of(s.channelError, s.channelError + kDeviceCount, [](uint32_t f) { return f != 0; });
}

void ClearChannelAlarmWhenNoneFails(BlockState &s)
{
    if (!AnyChannelError(s))
        ClearChannelAlarm(s);
}

// The first frame of a command to device: the power-up clear until the
// device answered one, then the Q command while its flag is set.
int32_t ModeFor(const BlockState &s, unsigned device, bool output)
{
    if (!s.powerUpCleared[device])
        return output ? kSendClearOutput : kSendClearRead;
    if (s.sendQ[device])
        return output ? kSendQOutput : kSendQRead;
    return output ? kSendOutput : kSendCommand;
}

// Both marks are needed: the flag makes ReadNext enter the write phase, and pending tells
// WriteNext which entries to send. An entry queued twice before its turn still goes out once, with
// the latest value.
void QueueOutput(BlockState &s, OutputEntry &e)
{
    e.pending = 1;
    s.flags |= kOutputsPending;
}

void RequeueOutputsWithValues(BlockState &s)
{
    // An entry of kind none has no value yet and stays out until a datagram gives it one.
    for (uint32_t i = 0; i < s.outputCount; ++i)
        if (s.outputs[i].kind != kKindNone)
            QueueOutput(s, s.outputs[i]);
}

// The stored kind need not match the command: a logical true goes to an analog output as 1, and a
// non-zero number switches a discrete output on.
double NumberOf(const OutputEntry &e) { return e.kind == kKindLogical ? (e.value.logical ? 1.0 : 0.0) : e.value.number; }
bool LogicalOf(const OutputEntry &e) { return e.kind == kKindLogical ? e.value.logical != 0 : e.value.number != 0; }

// The value's low bits as an integer; NaN and negative values give 0.
uint32_t BitsOf(double v)
{
    if (!(v >= 0))
        return 0;
    // Wraps a large finite value modulo 2^32, since converting an out-of-range double directly is
    // undefined: 4294967301 gives 5.
    return static_cast<uint32_t>(std::fmod(std::trunc(v), 4294967296.0));
}

size_t BuildOutput(const OutputEntry &e, std::span<char> out)
{
    const unsigned device = Device(e.memberId);
    switch (e.memberCode) {
    case kCodeAO: return AnalogOutputCommand(out, device, Channel(e.memberId), NumberOf(e));
    case kCodeDO: return DiscreteOutputCommand(out, device, Channel(e.memberId), LogicalOf(e));
    // Only multi-bit outputs get here, because BuildOutputs admits just the three output codes.
    default: return MultiOutputCommand(out, device, Mask(e.memberId), BitsOf(NumberOf(e)));
    }
}

void GoIdle(BlockState &s)
{
    // After a failure, Update stays at the false that Start posted, and kPostAll, if set, is kept
    // for the next good cycle.
    if (!Failed(s)) {
        SetFlag(s, kPostAll, false);
        if (s.flags & kUpdateUsed)
            PostFlag(s, kCodeUpdate, true);
    }
    // Set before LinkRelease, so that a release reported from inside that call would not have its
    // idle phase overwritten.
    s.pollPhase = kPollReleasing;
    Host().setBlockStatus(s.block, Failed(s) ? 0 : 1);
    LinkRelease(*s.link);
}

void EndCycle(BlockState &s)
{
    s.pollPhase = kPollDone;
    // A cycle that got through ends an earlier failure. The flag must be cleared before GoIdle,
    // which reads it to choose the block status and whether to post Update.
    if (Failed(s)) {
        SetFlag(s, kCommFailed, false);
        ClearCommAlarm(s);
        if (s.flags & kCommFailUsed)
            PostFlag(s, kCodeCommFail, false);
    }
    GoIdle(s);
}

void WriteNext(BlockState &s)
{
    const Services &h = Host();
    for (; s.outputIndex < s.outputCount; ++s.outputIndex) {
        OutputEntry &e = s.outputs[s.outputIndex];
        if (!e.pending)
            continue;
        // Cleared before the checks and the send: an output that is not writable or yields no text
        // is dropped until it is queued again, and a new value arriving while the frame is in
        // flight marks the entry for the next cycle.
        e.pending = 0;
        if (!h.outputWritable(s.block, &e))
            continue;
        const size_t n = BuildOutput(e, std::span(s.outputCommand, sizeof s.outputCommand));
        if (!n)
            continue;
        const std::string_view command(s.outputCommand, n);
        // The index stays on this entry because OnReply needs it to find the device. The expected
        // 4 characters are the status word, all that OnReply reads from a write.
        LinkSend(*s.link, ModeFor(s, Device(e.memberId), true), s.outputCommand, uint32_t(n), 4,
                 CommandMask(command));
        return;
    }
    EndCycle(s);
}

void ReadNext(BlockState &s)
{
    if (s.readGroupIndex < s.readGroupCount) {
        const ReadGroup &g = s.readGroups[s.readGroupIndex];
        // A negative result counts as device 0, since ModeFor uses the number as an array index.
        const int device = CommandDevice({g.command, g.commandLength});
        LinkSend(*s.link, ModeFor(s, unsigned(std::max(device, 0)), false), g.command, g.commandLength,
                 g.expectedLength, g.statusMask);
        return;
    }
    // The failure flag dates from an earlier attempt, so the link works again and all outputs with
    // a value are written anew. This also recovers entries a broken write phase left unsent, whose
    // kOutputsPending flag was already cleared.
    if (Failed(s))
        RequeueOutputsWithValues(s);
    if (s.flags & kOutputsPending) {
        // Cleared before writing starts, so an output queued during the write phase sets it again
        // and is not lost when its index has already passed.
        SetFlag(s, kOutputsPending, false);
        s.pollPhase = kPollWriting;
        s.outputIndex = 0;
        WriteNext(s);
    } else {
        EndCycle(s);
    }
}

void Start(BlockState &s)
{
    if (s.flags & kUpdateUsed)
        PostFlag(s, kCodeUpdate, false);
    // Between the grant and the first read no frame refers to a group, so the lists can be
    // replaced here. If that fails, kListsRebuild stays set and the next cycle tries again.
    if (s.flags & kListsRebuild)
        RebuildPollLists(s);
    s.pollPhase = kPollReading;
    s.readGroupIndex = 0;
    ReadNext(s);
}

// A status word that changed for the member's channels sets the device's
// channel error flag.
void NoteStatus(BlockState &s, unsigned device, uint16_t status, uint16_t previous, uint16_t channels)
{
    // The whole status word decides the flag, not just the member's bits: for channel 0, going
    // from 0x0003 to 0x0002 is a change, but the flag stays set because bit 1 remains.
    if ((status & channels) != (previous & channels))
        s.channelError[device] = status != 0;
}

void DecodeRead(BlockState &s, ReadGroup &g, std::string_view data)
{
    const size_t n = g.expectedLength;
    // A reply equal to the last one is dropped without looking at the members. Eight characters
    // are the least that hold the status word and one data word. A new group's zeroed
    // previousReply differs from any hexadecimal text, so its first full reply is decoded.
    if (data.size() < n || n < 8 || std::memcmp(data.data(), g.previousReply, n) == 0)
        return;
    const char *now = data.data();
    const char *before = g.previousReply;
    const uint16_t status = Word(now);
    const uint16_t previous = Word(before);
    const bool all = s.flags & kPostAll;
    for (uint32_t i = 0; i < g.memberCount; ++i) {
        const GroupMember &m = g.members[i];
        const unsigned device = Device(m.id);
        switch (m.code) {
        case kCodeDI:
        case kCodeDO: {
            const unsigned bit = Channel(m.id) & 15;
            NoteStatus(s, device, status, previous, uint16_t(1u << bit));
            // A discrete read has one data word right after the status word, so the channel
            // selects a bit in it and the member's position is not used.
            const bool value = (Word(now + 4) >> bit) & 1;
            if (all || value != bool((Word(before + 4) >> bit) & 1))
                PostLogical(s.block, m.id, m.code, value ? 1 : 0);
            break;
        }
        case kCodeAI:
        case kCodeAO: {
            NoteStatus(s, device, status, previous, uint16_t(1u << (Channel(m.id) & 15)));
            // The position counts from the end of the status word: at position 4 the value takes
            // characters 8 to 11, so the reply must be at least 12 long.
            if (m.position + 8 > n)
                break;
            const uint16_t value = Word(now + m.position + 4);
            if (all || value != Word(before + m.position + 4))
                PostNumber(s.block, m.id, m.code, value);
            break;
        }
        default: {
            const uint16_t mask = Mask(m.id);
            NoteStatus(s, device, status, previous, mask);
            // Compared after gathering, so a change in bits outside the member's mask does not
            // post it.
            const uint32_t value = GatherBits(mask, Word(now + 4));
            if (all || value != GatherBits(mask, Word(before + 4)))
                PostNumber(s.block, m.id, m.code, value);
            break;
        }
        }
    }
    // Must come last, because the loop compares each value with the old text.
    std::memcpy(g.previousReply, now, n);
}

void OnReply(BlockState &s, std::string_view data)
{
    // A reply counts only in a phase that sends frames and with the index in range; one that comes
    // after a failure or after FreePollLists does nothing.
    if (s.pollPhase == kPollReading && s.readGroupIndex < s.readGroupCount) {
        DecodeRead(s, s.readGroups[s.readGroupIndex], data);
        ClearChannelAlarmWhenNoneFails(s);
        ++s.readGroupIndex;
        ReadNext(s);
    } else if (s.pollPhase == kPollWriting && s.outputIndex < s.outputCount) {
        // A write reply sets the flag from its status word without comparing it with an earlier
        // one; a reply shorter than that word leaves the flag as it was.
        if (data.size() >= 4)
            s.channelError[Device(s.outputs[s.outputIndex].memberId)] = Word(data.data()) != 0;
        ClearChannelAlarmWhenNoneFails(s);
        ++s.outputIndex;
        WriteNext(s);
    }
}

void OnGranted(BlockState &s, const uint8_t *grant)
{
    if (grant) {
        Start(s);
        return;
    }
    // A null grant marks the block failed without raising the alarm, and the phase goes straight
    // to idle without a LinkRelease.
    if (!Failed(s)) {
        if (s.flags & kCommFailUsed)
            PostFlag(s, kCodeCommFail, true);
        s.flags |= kCommFailed;
    }
    s.pollPhase = kPollIdle;
    if (s.flags & kPollWaiting)
        RequestPoll(s);
}

void OnFailed(BlockState &s, uint32_t code, const char *commandId)
{
    if (!Failed(s)) {
        s.flags |= kCommFailed;
        if (s.flags & kCommFailUsed)
            PostFlag(s, kCodeCommFail, true);
    }
    // Called at every failure, whereas CommFail is posted only when the block was not failed
    // before.
    RaiseCommAlarm(s, code, commandId);
    GoIdle(s);
}

void OnReleased(BlockState &s)
{
    // Idle has to come first, or RequestPoll would only mark the request as waiting again.
    s.pollPhase = kPollIdle;
    if (s.flags & kPollWaiting)
        RequestPoll(s);
}

OutputEntry *FindOutput(BlockState &s, uint32_t code, uint32_t id)
{
    const auto less = [](const OutputEntry &e, std::pair<uint32_t, uint32_t> key) {
        return std::pair(e.memberCode, e.memberId) < key;
    };
    OutputEntry *end = s.outputs + s.outputCount;
    // The search relies on BuildOutputs having sorted by the same pair. The result is null for an
    // output not in the table, and PollDatagram then drops the value.
    OutputEntry *e = std::lower_bound(s.outputs, end, std::pair(code, id), less);
    return e != end && e->memberCode == code && e->memberId == id ? e : nullptr;
}

void SetPollRate(BlockState &s, double seconds)
{
    const Services &h = Host();
    HostTime period{};
    // A period the host cannot convert leaves the present timer unchanged.
    if (!h.toHostTime(&seconds, &period))
        return;
    if (s.pollTimer) {
        h.changeTimer(s.pollTimer, &period);
        return;
    }
    const HostTime start{};
    // Created at the first usable rate; later rates only change its period. It carries kCodePoll,
    // the code that PollDatagram answers with RequestPoll.
    s.pollTimer = h.createTimer(s.block, 0, 260, &start, &period, 0, kCodePoll);
    if (s.pollTimer)
        h.startTimer(s.pollTimer, 1);
}

bool BuildGroups(BlockState &s, const std::vector<ReadPlan> &plans)
{
    const Services &h = Host();
    if (plans.empty())
        return true;
    s.readGroups = static_cast<ReadGroup *>(h.allocZeroed(uint32_t(plans.size()), sizeof(ReadGroup)));
    if (!s.readGroups)
        return false;
    // Set before the loop so that FreePollLists can walk a half-filled list; groups not reached
    // yet still hold null pointers from allocZeroed.
    s.readGroupCount = uint32_t(plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
        const ReadPlan &p = plans[i];
        ReadGroup &g = s.readGroups[i];
        g.command = static_cast<char *>(h.allocZeroed(10, 1));
        g.previousReply = static_cast<char *>(h.allocZeroed(p.expectedLength + 4, 1));
        g.members = static_cast<GroupMember *>(h.allocZeroed(uint32_t(p.members.size()), sizeof(GroupMember)));
        // A command has at most 9 characters, because the tenth byte is its terminating zero.
        if (!g.command || !g.previousReply || !g.members || p.command.size() >= 10)
            return false;
        std::memcpy(g.command, p.command.data(), p.command.size());
        g.commandLength = uint32_t(p.command.size());
        g.expectedLength = p.expectedLength;
        g.memberCount = uint32_t(p.members.size());
        g.statusMask = 0;
        for (size_t k = 0; k < p.members.size(); ++k) {
            const PlanMember &m = p.members[k];
            g.members[k] = {m.position, m.id, m.code};
            const bool multi = m.code == kCodeMDI || m.code == kCodeMDO;
            // Channels 1 and 3 together give 0x000A; a multi-bit member adds its whole mask.
            g.statusMask |= multi ? Mask(m.id) : uint16_t(1u << (Channel(m.id) & 15));
        }
    }
    return true;
}

bool BuildOutputs(BlockState &s)
{
    const Services &h = Host();
    std::vector<OutputEntry> entries;
    MemberRef ref{};
    MemberValue value{};
    // Collected in a vector first, since the table's size is known only when the enumeration ends.
    for (int32_t cursor = 0; h.nextMemberValue(s.block, &ref, &value, &cursor);) {
        if (!IsOutputCode(ref.code))
            continue;
        OutputEntry e{};
        e.memberId = ref.id;
        e.memberCode = ref.code;
        e.kind = value.kind;
        if (value.kind == kKindLogical)
            e.value.logical = value.value != 0 ? 1 : 0;
        else
            e.value.number = value.value;
        entries.push_back(e);
    }
    // Searched by (code, id): keep that order whatever order the host gave.
    std::sort(entries.begin(), entries.end(), [](const OutputEntry &a, const OutputEntry &b) {
        return std::pair(a.memberCode, a.memberId) < std::pair(b.memberCode, b.memberId);
    });
    if (entries.empty())
        return true;
    s.outputs = static_cast<OutputEntry *>(h.allocZeroed(uint32_t(entries.size()), sizeof(OutputEntry)));
    if (!s.outputs)
        return false;
    std::copy(entries.begin(), entries.end(), s.outputs);
    s.outputCount = uint32_t(entries.size());
    RequeueOutputsWithValues(s);
    return true;
}

} // namespace

void PostLogical(void *block, uint32_t id, uint32_t code, uint16_t value)
{
    ValueRecord v{id, code, kKindLogical, {}};
    v.value.logical = value;
    Host().postValue(block, &v);
}

void PostNumber(void *block, uint32_t id, uint32_t code, double value)
{
    ValueRecord v{id, code, kKindNumber, {}};
    v.value.number = value;
    Host().postValue(block, &v);
}

// Copes with half-built lists and repeated calls: null pointers are skipped, and the zeroed counts
// keep a late reply from reaching a freed entry.
void FreePollLists(BlockState &s)
{
    const Services &h = Host();
    for (uint32_t i = 0; s.readGroups && i < s.readGroupCount; ++i) {
        ReadGroup &g = s.readGroups[i];
        for (void *p : {static_cast<void *>(g.command), static_cast<void *>(g.previousReply),
                        static_cast<void *>(g.members)})
            if (p)
                h.free(p);
    }
    if (s.readGroups)
        h.free(s.readGroups);
    if (s.outputs)
        h.free(s.outputs);
    s.readGroups = nullptr;
    s.readGroupCount = s.readGroupIndex = 0;
    s.outputs = nullptr;
    s.outputCount = s.outputIndex = 0;
    SetFlag(s, kListsBuilt, false);
}

void RebuildPollLists(BlockState &s)
{
    FreePollLists(s);
    const Services &h = Host();
    std::vector<PlanMember> used;
    MemberRef ref{};
    for (int32_t cursor = 0; h.nextMember(s.block, &ref, &cursor);) {
        // The engine posts Update and CommFail itself, so they need no read; the other members,
        // outputs included, go to the planner.
        if (ref.code == kCodeUpdate)
            s.flags |= kUpdateUsed;
        else if (ref.code == kCodeCommFail)
            s.flags |= kCommFailUsed;
        else
            used.push_back({ref.id, ref.code});
    }
    if (!BuildGroups(s, PlanReadGroups(used)) || !BuildOutputs(s)) {
        FreePollLists(s);
        return;
    }
    s.flags |= kListsBuilt | kPostAll;
    SetFlag(s, kListsRebuild, false);
}

void RequestPoll(BlockState &s)
{
    if (!s.link)
        return;
    if (s.pollPhase != kPollIdle) {
        s.flags |= kPollWaiting;
        return;
    }
    // After a failure, calls are at first only counted: with a skipCount of 5, five calls return
    // here and the sixth asks the link again and restarts the count.
    if (Failed(s) && s.skipped < s.skipCount) {
        ++s.skipped;
        s.flags |= kPollWaiting;
        return;
    }
    SetFlag(s, kPollWaiting, false);
    s.skipped = 0;
    // Set before LinkRequest because PollLinkEvent accepts a grant only in this phase, even one
    // reported from inside the call.
    s.pollPhase = kPollRequested;
    if (LinkRequest(*s.link))
        return;
    s.pollPhase = kPollIdle;
    if (!Failed(s)) {
        // Posted whether or not the member is used.
        PostFlag(s, kCodeCommFail, true);
        s.flags |= kCommFailed | kPostAll;
    }
}

void PollLinkEvent(BlockState &s, const LinkEvent &e)
{
    switch (e.kind) {
    case kLinkEventGranted:
        if (s.pollPhase == kPollRequested)
            OnGranted(s, e.grant);
        break;
    case kLinkEventReply: OnReply(s, e.data); break;
    case kLinkEventFailed: OnFailed(s, e.code, e.commandId); break;
    case kLinkEventReleased: OnReleased(s); break;
    default: break;
    }
}

void PollDatagram(BlockState &s, const ValueRecord &v)
{
    const uint32_t code = v.memberCode & 0xFF;
    if (IsOutputCode(code)) {
        OutputEntry *e = FindOutput(s, code, v.memberId);
        if (!e)
            return;
        e->kind = v.kind;
        // The raw union is copied, so kind must be taken over with it to tell which field holds
        // the value.
        std::memcpy(&e->value, &v.value, sizeof e->value);
        QueueOutput(s, *e);
        RequestPoll(s);
    } else if (code == kCodePoll) {
        // The count is compared before it grows, so starting from 0 the 102nd delivery queues all
        // outputs with a value again. An off value counts too, but then the outputs wait for a
        // later request.
        if (s.pollDeliveries++ > 100) {
            s.pollDeliveries = 0;
            RequeueOutputsWithValues(s);
        }
        const bool on = v.kind == kKindNumber ? v.value.number != 0 : v.value.logical != 0;
        if (on)
            RequestPoll(s);
    } else if (code == kCodePollRate && v.kind == kKindNumber) {
        SetPollRate(s, v.value.number);
    }
}

} // namespace varnx
