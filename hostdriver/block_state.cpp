/*
 * Builds, finds and releases the run-time state of one block. SetUpBlock attaches the state to the
 * block, fills it from the parameters, imports aliases if asked and opens the serial link;
 * FreeBlockState undoes this and also cleans up after a set-up that stops halfway. The link and
 * the state point at each other, and the host may keep a pointer into the link from openPort until
 * closePort.
 */
#include "block_state.h"

#include <algorithm>
#include <cstring>

#include "alarms.h"
#include "alias_import.h"
#include "module.h"
#include "osworks.h"
#include "parameters.h"
#include "poll/poll_engine.h"
#include "profile.h"

extern "C" int32_t CommPortFunc(void *block, int32_t reserved, int32_t event, const uint8_t *data, int32_t length);

namespace varnx {

BlockState *StateOf(void *block)
{
    return block ? static_cast<BlockState *>(static_cast<HostBlock *>(block)->driverState) : nullptr;
}

bool SetUpBlock(void *block)
{
    const Services &h = Host();
    auto *state = static_cast<BlockState *>(h.allocZeroed(1, sizeof(BlockState)));
    if (!state)
        return false;
    state->block = block;
    static_cast<HostBlock *>(block)->driverState = state;
    h.setUp(block, 0, 9999);

    state->classIndex = h.classIndex(block);
    state->skipCount = ReadSkipCount(block);
    state->alarmPriority = ReadPriority(block);
    state->flags = kListsRebuild;
    state->pollDeliveries = 0;
    for (uint32_t **array : {&state->powerUpCleared, &state->channelError, &state->sendQ}) {
        *array = static_cast<uint32_t *>(h.allocZeroed(kDeviceCount, sizeof(uint32_t)));
        if (!*array) {
            // Also right for a half-built state: the allocation is zeroed, so arrays, timer and
            // link not yet made are null and skipped.
            FreeBlockState(block);
            return false;
        }
    }

    const std::string path = ReadPath(block);
    // The path is remembered as the create dialog's next proposal only after an import that
    // succeeded. Clearing the flag then stops the next set-up from importing again; after a
    // failure it stays set.
    if (ReadImport(block) && !path.empty() && ImportAliases(*state, path.c_str())) {
        h.writeProfile(ModuleHandle(), kProfileSection, kProfileKey, path.c_str());
        h.storeNumber(block, kParamImport, 0.0, 0);
    }

    SetLinkReport(&PollLinkEvent);
    OpenLink(*state);
    state->pollPhase = kPollIdle;
    return true;
}

void FreeBlockState(void *block)
{
    BlockState *state = StateOf(block);
    if (!state)
        return;
    const Services &h = Host();
    h.setBlockStatus(block, 0);
    FreeAlarms(*state);
    if (state->pollTimer)
        h.freeTimer(state->pollTimer);
    for (uint32_t *array : {state->powerUpCleared, state->channelError, state->sendQ})
        if (array)
            h.free(array);
    CloseLink(*state);
    FreePollLists(*state);
    // Later calls and events for this block find no state and do nothing.
    static_cast<HostBlock *>(block)->driverState = nullptr;
    h.free(state);
}

bool OpenLink(BlockState &state)
{
    const Services &h = Host();
    auto *link = static_cast<PortLink *>(h.allocZeroed(1, sizeof(PortLink)));
    if (!link)
        return false;
    link->block = state.block;
    link->state = &state;
    link->retries = ReadRetries(state.block);
    link->timeoutMs = ReadTimeoutMs(state.block);
    PortRecord &r = link->record;
    r.size = sizeof(PortRecord);
    r.callback = &CommPortFunc;
    r.baud = ReadBaud(state.block);
    r.b8 = 8;
    r.n306a = 306;
    r.n306b = 306;
    r.timeoutMs = link->timeoutMs;
    const std::string phone = ReadPhone(state.block);
    // Copies at most 79 of the 80 bytes, so the zeroed last byte still ends the text.
    std::memcpy(r.phone, phone.data(), std::min(phone.size(), sizeof r.phone - 1));
    // Attached before the port opens, so whatever runs during openPort already finds the link in
    // the state.
    state.link = link;
    link->port = h.openPort(state.block, ReadPort(state.block).c_str(), &link->record);
    return true;
}

void CloseLink(BlockState &state)
{
    PortLink *link = state.link;
    if (!link)
        return;
    const Services &h = Host();
    if (link->savedReply)
        h.free(link->savedReply);
    // The port goes before the link is freed, because the record given to openPort lies inside the
    // link.
    if (link->port)
        h.closePort(link->port);
    h.free(link);
    state.link = nullptr;
}

} // namespace varnx
