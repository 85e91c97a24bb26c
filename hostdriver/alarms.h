// The block's communication alarms in the host's alarm area "comm": the
// communication alarm and the channel alarm, created on first use with the
// block's priority and sharing the last code and text.
#ifndef VX_HOSTDRIVER_ALARMS_H
#define VX_HOSTDRIVER_ALARMS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnx {

struct BlockState;

inline constexpr const char *kAlarmArea = "comm";
constexpr uint32_t kAlarmImport = 6;
constexpr uint32_t kAlarmChannel = 7;

void RaiseCommAlarm(BlockState &state, uint32_t code, const char *text);
void RaiseChannelAlarm(BlockState &state, uint32_t code, const char *text);
void ClearCommAlarm(BlockState &state);
void ClearChannelAlarm(BlockState &state);
void FreeAlarms(BlockState &state);

// The message of a code with the caller's text, bounded into out.
void FormatAlarmMessage(uint32_t code, const char *text, char *out, size_t size);

// Appends "dev:%03d,ch:%02d,err:%c " to the failing-channel list in out
// (bounded by size); an error digit that is not printable shows as "?".
void AppendChannelError(char *out, size_t size, unsigned device, unsigned channel, char digit);

} // namespace varnx

#endif
