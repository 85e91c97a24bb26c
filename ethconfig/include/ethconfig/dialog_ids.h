// The control ids of the configurator's dialogs. The views name their
// controls by them ("id<N>") and help reports them.
#ifndef VX_ETHCONFIG_DIALOG_IDS_H
#define VX_ETHCONFIG_DIALOG_IDS_H

#include <platform/wintypes.h>

namespace vxecfg {

enum ControlId : UINT {
    kIdOk = 1,
    kIdCancel = 2,
    kIdApply = 12321,

    // Network Devices
    kIdDeviceList = 3260,
    kIdRefresh = 3261,
    kIdDeviceProperties = 3262,
    kIdListView = 3263,
    kIdDetailsView = 3264,
    kIdLookOn = 3265,
    kIdDevicesOfType = 3266,
    kIdDeviceAddress = 3267,

    // General page
    kIdSuggestValues = 3227,
    kIdResetModule = 3228,
    kIdIpAddress = 3229,
    kIdSubnetMask = 3230,
    kIdGateway = 3231,
    kIdDnsServer = 3232,
    kIdMacAddress = 3234,
    kIdSerial = 3235,
    kIdFirmware = 3236,
    kIdHistoryServer = 3238,
    kIdTimeServer = 3239,
    kIdComment = 3240,
    kIdHistoryLabel = 3329,

    // Suggest Network Configuration
    kIdUseHost = 3201,
    kIdSearchAddress = 3202,
    kIdHostName = 3209,
    kIdEditHosts = 3210,

    // Progress
    kIdProgressBar = 3254,
    kIdProgressText = 3255,
};

enum TemplateId : UINT {
    kProgressTemplate = 149,
    kSuggestTemplate = 3139,
    kGeneralTemplate = 3140,
    kDevicesTemplate = 3141,
};

} // namespace vxecfg

#endif
