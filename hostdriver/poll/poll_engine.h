// The block's poll engine: turns the used members into read groups, runs
// poll cycles over the link (request, read every group, write the pending
// outputs, release), posts changed values, keeps Update, CommFail and the
// block status current, and queues the outputs the host sends.
#ifndef VX_HOSTDRIVER_POLL_ENGINE_H
#define VX_HOSTDRIVER_POLL_ENGINE_H

#include <cstdint>

#include "block_state.h"
#include "link/port_link.h"

namespace varnx {

struct ValueRecord;

enum PollPhase : int32_t {
    kPollIdle = 0,
    kPollRequested = 1,
    kPollReading = 2,
    kPollWriting = 3,
    kPollDone = 5,
    kPollReleasing = 6,
};

struct GroupMember {
    uint32_t position; // of the value in the reply data, after the status word
    uint32_t id;
    uint32_t code;
};

// One read command of a poll cycle, in the host's heap.
struct ReadGroup {
    uint8_t zero;
    char *command;          // 10 bytes, zero-terminated
    uint32_t commandLength; // 9 for "!G", 5 for "!K"
    char *previousReply;    // expected length + 4 bytes
    uint32_t expectedLength;
    GroupMember *members;
    uint32_t memberCount;
    uint32_t powerUpMark;
    // The channels the reply's status word may report for this group (the
    // discrete read's text names none).
    uint16_t statusMask;
};

// Builds the read groups and the output table from the host's used members
// and queues every output that has a value.
void RebuildPollLists(BlockState &state);
void FreePollLists(BlockState &state);

// Asks for a poll cycle: waits while one runs and skips after a failure.
void RequestPoll(BlockState &state);

// The link's report to the engine.
void PollLinkEvent(BlockState &state, const LinkEvent &event);

// A value the host delivers to a member.
void PollDatagram(BlockState &state, const ValueRecord &value);

// Posts a member's value to the host.
void PostLogical(void *block, uint32_t id, uint32_t code, uint16_t value);
void PostNumber(void *block, uint32_t id, uint32_t code, double value);

} // namespace varnx

#endif
