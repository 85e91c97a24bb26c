// The controls of the channel configuration dialog (dialog 132) and the
// state the model keeps for each, which the Qt dialog draws.
#ifndef VX_DIALOGMODELS_CHANNEL_CONTROLS_H
#define VX_DIALOGMODELS_CHANNEL_CONTROLS_H

#include <platform/wintypes.h>

#include "ui/control_state.h"

namespace vx::ui {

inline constexpr UINT IDD_CHANNEL_CONFIG = 132;

inline constexpr UINT IDC_CH_TYPE_LIST = 1041;
inline constexpr UINT IDC_CH_ONE_AT_A_TIME = 1059;
inline constexpr UINT IDC_CH_ALL = 2320;
inline constexpr UINT IDC_CH_BOX_FIRST = 1043; // "Channel 0"; "Channel 15" is 1058
inline constexpr UINT IDC_CH_RANGE = 1020;
inline constexpr UINT IDC_CH_WD_ENABLE = 2199;
inline constexpr UINT IDC_CH_WD_VALUE = 2250;
inline constexpr UINT IDC_CH_WD_LABEL = 2251;
inline constexpr UINT IDC_CH_PU_VALUE = 2249;
inline constexpr UINT IDC_CH_PU_LABEL = 2252;
inline constexpr UINT IDC_CH_DEADBAND = 2255;
inline constexpr UINT IDC_CH_DEADBAND_LABEL = 2256;
inline constexpr UINT IDC_CH_ATTR_LIST = 1023;
inline constexpr UINT IDC_CH_ATTR_VALUES = 2132;
inline constexpr UINT IDC_CH_ATTR_EDIT = 1033;
inline constexpr UINT IDC_CH_ATTR_LABEL = 2134;
inline constexpr UINT IDC_CH_ATTR_CREATE = 2265;
inline constexpr UINT IDC_CH_CMD_LIST = 1022;
inline constexpr UINT IDC_CH_CMD_ACTIONS = 2133;
inline constexpr UINT IDC_CH_CMD_EDIT = 1034;
inline constexpr UINT IDC_CH_CMD_LABEL = 2127;
inline constexpr UINT IDC_CH_SEND = 2264;
inline constexpr UINT IDC_CH_CMD_CREATE = 2266;
inline constexpr UINT IDC_CH_OK = 2224;
inline constexpr UINT IDC_CH_CANCEL = 2225;
inline constexpr UINT IDC_CH_APPLY = 2226;

inline constexpr int kChannelBoxes = 16;
constexpr UINT ChannelBox(int channel) { return IDC_CH_BOX_FIRST + UINT(channel); }

// Check box states; kIndeterminate only for the three-state "Enable".
inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;
inline constexpr int kIndeterminate = 2;

} // namespace vx::ui

#endif
