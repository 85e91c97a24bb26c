// The run-time state of one block, in the host's heap, and its set-up and
// release.
#ifndef VX_HOSTDRIVER_BLOCK_STATE_H
#define VX_HOSTDRIVER_BLOCK_STATE_H

#include <cstdint>

#include "contract.h"

namespace varnx {

struct BlockState;
struct ReadGroup;

// The block's serial link: opened at set-up, closed at release.
struct PortLink {
    void *block;
    BlockState *state;
    int32_t phase;
    int32_t sendMode;
    char *command;
    uint8_t *savedReply;
    uint32_t savedReplyLength;
    uint16_t failingMask;
    uint32_t commandLength;
    uint32_t expectedLength;
    uint32_t lastError;
    char commandId[5];
    void *port;
    uint32_t triesLeft;
    uint32_t retries;
    uint32_t timeoutMs;
    PortRecord record; // the host may keep it while the port is open
    // The channels whose failures the command's status word may report (a
    // discrete read names none in its text).
    uint16_t statusMask;
};

enum BlockFlag : uint32_t {
    kPollWaiting = 1u << 0,
    kPostAll = 1u << 1,
    kListsBuilt = 1u << 2,
    kUpdateUsed = 1u << 3,
    kCommFailUsed = 1u << 4,
    kListsRebuild = 1u << 6,
    kCommFailed = 1u << 7,
    kOutputsPending = 1u << 8,
};

constexpr uint32_t kDeviceCount = 256;
constexpr uint32_t kAlarmTextSize = 200;

struct BlockState {
    void *block;
    int32_t classIndex;
    PortLink *link;
    int32_t pollPhase;
    void *pollTimer;
    uint32_t flags;
    uint32_t skipCount;
    uint32_t skipped;
    uint32_t pollDeliveries;
    void *commAlarm;
    void *channelAlarm;
    uint32_t alarmPriority;
    uint32_t lastAlarmCode;
    char lastAlarmText[kAlarmTextSize];
    ReadGroup *readGroups;
    uint32_t readGroupCount;
    uint32_t readGroupIndex;
    OutputEntry *outputs;
    uint32_t outputCount;
    uint32_t outputIndex;
    char outputCommand[250];
    uint32_t *powerUpCleared; // per device address
    uint32_t *channelError;
    uint32_t *sendQ;
};

// The state kept in the block; NULL before set-up and after release.
BlockState *StateOf(void *block);

// Builds the state from the parameters; false when it cannot be allocated.
bool SetUpBlock(void *block);
// Releases everything the state holds and the state itself.
void FreeBlockState(void *block);

bool OpenLink(BlockState &state);
void CloseLink(BlockState &state);

} // namespace varnx

#endif
