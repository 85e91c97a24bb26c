/*
 * Raises, clears and frees a block's two alarms through the host's services and words their
 * messages. Both alarms go through the same Raise and Clear and share the last code and text in
 * BlockState, so an unchanged condition is passed to the host once and not on each call. An alarm
 * handle is created at its first Raise and kept through Clear until FreeAlarms.
 */
#include "alarms.h"

#include <cstdio>
#include <cstring>

#include "block_state.h"
#include "osworks.h"

namespace varnx {
namespace {

struct AlarmMessage {
    uint32_t code;
    const char *format; // "%s" takes the caller's text
};

constexpr AlarmMessage kMessages[] = {
    {1, "No response within timeout period:%s"},
    {2, "Message Garbled - Bad CRC:%s"},
    {3, "Unexpected data response length:%s"},
    {5, "Module returning ?? checksum:%s"},
    {6, "Error loading HSQ configuration file"},
    {7, "Channel specific error: %s"},
    {101, "VX error:  Power-up clear expected"},
    {102, "VX error:  Undefined command"},
    {103, "VX error:  Checksum error"},
    {104, "VX error:  Input buffer overrun"},
    {105, "VX error:  Non-printable ASCII character received"},
    {106, "VX error:  Data field error"},
    {107, "VX error:  Communications link network watchdog timed out"},
    {108, "VX error:  Specified limits invalid for the command"},
    {109, "VX error:  ASCII to binary conversion error"},
    {110, "VX error:  Invalid device address"},
    {111, "VX error:  Serial framing error"},
    {112, "VX error:  Addressed module does not exist"},
    {113, "VX error:  Invalid channel"},
    {114, "VX error:  Invalid range setting"},
    {115, "VX error:  Invalid attribute"},
    {116, "VX error:  Invalid operation for the module"},
    {117, "VX error:  Module has been hotswapped since last command"},
    {118, "VX error:  Address not same"},
    {119, "VX error:  Response to the last command unavailable"},
    {120, "VX error:  Irrecoverable hardware fault"},
    {121, "VX error:  Unidentifiable error condition"},
};
constexpr const char *kUnhandled = "unhandled error:%s";

void Raise(BlockState &state, void *&alarm, uint32_t code, const char *text)
{
    // Priority 0 turns alarms off: nothing is recorded and no handle is created.
    if (state.alarmPriority == 0)
        return;
    char kept[kAlarmTextSize];
    // Cut to the stored size before the comparison; otherwise a longer text would never match its
    // stored copy and would be raised anew each time. A null text counts as empty.
    std::snprintf(kept, sizeof kept, "%s", text ? text : "");
    if (code == state.lastAlarmCode && std::strcmp(kept, state.lastAlarmText) == 0)
        return;
    state.lastAlarmCode = code;
    std::memcpy(state.lastAlarmText, kept, sizeof kept);
    const Services &h = Host();
    if (!alarm)
        alarm = h.createAlarm(state.block, kAlarmArea, int32_t(state.alarmPriority));
    if (!alarm)
        return;
    char message[300];
    FormatAlarmMessage(code, state.lastAlarmText, message, sizeof message);
    h.setAlarm(alarm, 1, message);
}

// Forgetting the code lets the same alarm be raised again later. As the code is shared, clearing
// one alarm also ends the repeat check for the other, and this happens even when no handle exists
// yet.
void Clear(BlockState &state, void *alarm)
{
    state.lastAlarmCode = 0;
    if (alarm)
        Host().setAlarm(alarm, 2, nullptr);
}

} // namespace

void FormatAlarmMessage(uint32_t code, const char *text, char *out, size_t size)
{
    if (!size)
        return;
    // A code without an entry keeps this format, so the message carries the caller's text but not
    // the number.
    const char *format = kUnhandled;
    for (const auto &m : kMessages)
        if (m.code == code)
            format = m.format;
    // The text is put in by splitting the format around "%s", so the table entry itself never
    // serves as a printf format. Code 1 with "COM1" gives "No response within timeout
    // period:COM1"; entries without "%s" ignore the text.
    const char *insert = std::strstr(format, "%s");
    if (!insert) {
        std::snprintf(out, size, "%s", format);
        return;
    }
    std::snprintf(out, size, "%.*s%s%s", int(insert - format), format, text ? text : "", insert + 2);
}

void AppendChannelError(char *out, size_t size, unsigned device, unsigned channel, char digit)
{
    // out must already hold a terminated string, if need be an empty one. With room for just the
    // terminator nothing is added; with a little more the entry is cut short.
    const size_t used = strnlen(out, size);
    if (used + 1 >= size)
        return;
    const char shown = (digit >= 0x20 && digit < 0x7F) ? digit : '?';
    std::snprintf(out + used, size - used, "dev:%03u,ch:%02u,err:%c ", device, channel, shown);
}

void RaiseCommAlarm(BlockState &state, uint32_t code, const char *text) { Raise(state, state.commAlarm, code, text); }
void RaiseChannelAlarm(BlockState &state, uint32_t code, const char *text)
{
    Raise(state, state.channelAlarm, code, text);
}
void ClearCommAlarm(BlockState &state) { Clear(state, state.commAlarm); }
void ClearChannelAlarm(BlockState &state) { Clear(state, state.channelAlarm); }

void FreeAlarms(BlockState &state)
{
    const Services &h = Host();
    // Goes through the addresses of both handles so that they can be reset: a second call then
    // does nothing, and a later Raise creates a new alarm.
    for (void **alarm : {&state.commAlarm, &state.channelAlarm})
        if (*alarm) {
            h.freeAlarm(*alarm);
            *alarm = nullptr;
        }
}

} // namespace varnx
