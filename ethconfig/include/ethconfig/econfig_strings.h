// The configurator library's string table, keyed by the ids the library
// uses. Later parts of the library add their texts with a
// CStringTableEntries object.
#ifndef VX_ETHCONFIG_ECONFIG_STRINGS_H
#define VX_ETHCONFIG_ECONFIG_STRINGS_H

#include <platform/strtable.h>

#include <string>
#include <string_view>

namespace vxecfg {

enum StringId : UINT {
    kIdsNetworkError = 3104,
    kIdsNoResponse = 3111,
    kIdsConfigConfirmed = 3113,
    kIdsUpgradeCaption = 3272,
    kIdsFirmwareFilter = 3274,
    kIdsFileNotAvailable = 3279,
    kIdsMustBeConfigured = 3287,
    kIdsRevisionFailed = 3288,
    kIdsMustBeUnlocked = 3289,
    kIdsNoMemoryForImage = 3290,
    kIdsRevisionSuccessful = 3291,
    kIdsBrowsing = 3292,
    kIdsConfiguring = 3293,
    kIdsResetting = 3294,
    kIdsUpgrading = 3296,
    kIdsLibraryTitle = 57344,
};

// The dialogs' texts: titles, messages and tooltips.
enum DialogStringId : UINT {
    kIdsSuggestTitle = 3139,
    kIdsGeneralPage = 3140,
    kIdsDevicesTitle = 3141,
    kIdsConfirmReset = 3270,
    kIdsError = 3271,
    kIdsPropertiesTitle = 3275,
    kIdsQuit = 3276,
    kIdsSerialRevision = 3277,
    kIdsResetQuestion = 3278,
    kIdsFirmwareMissing = 3280,
    kIdsFirmwareQuestion = 3281,
    kIdsFirmwareNeedsAddress = 3282,
    kIdsAddressSearchFailed = 3284,
    kIdsModuleNotFound = 3285,
    kIdsNoModule = 3286,
    kIdsSearchingForIp = 3295,
    kIdsTipRefresh = 3300,
    kIdsTipProperties = 3301,
    kIdsTipOk = 3306,
    kIdsTipCancel = 3307,
    kIdsTipList = 3308,
    kIdsTipDetails = 3309,
    kIdsTipSuggest = 3310,
    kIdsTipReset = 3311,
    kIdsTipIpAddress = 3312,
    kIdsTipSubnetMask = 3313,
    kIdsTipGateway = 3314,
    kIdsTipDns = 3315,
    kIdsTipMac = 3316,
    kIdsTipSerial = 3317,
    kIdsTipComment = 3319,
    kIdsTipHistory = 3320,
    kIdsTipTimeServer = 3321,
    kIdsTipFirmware = 3322,
    kIdsTipHostName = 3326,
    kIdsTipUseHost = 3327,
    kIdsTipSearch = 3328,
};

// Texts the dialogs show that have no string id.
inline constexpr std::string_view kSelectAnItem = "Select an item.";
inline constexpr std::string_view kSelectCaption = "Select";
inline constexpr std::string_view kNeedValidIp = "You must assign a valid IP address to the VX-2400.";
inline constexpr std::string_view kInvalidIpCaption = "Invalid IP Address";
inline constexpr std::string_view kNoFreeAddress = "No available IP address was found.";
inline constexpr std::string_view kHostNotFound = "The speficied host could not be found.";
inline constexpr std::string_view kSuggestCaption = "Suggest Values";
inline constexpr std::string_view kUnconfigured = "Unconfigured";
inline constexpr std::string_view kModelName = "VX-2400";
inline constexpr std::string_view kLookOnEthernet = "Ethernet";
inline constexpr std::string_view kDeviceType = "Varnex Network Module";

// Added to 3288 when the module acknowledged the whole image too early.
inline constexpr std::string_view kAckTooSoon = "Ack came too soon.";

CStringTable &EConfigStrings();
inline std::string_view EConfigText(UINT id) { return EConfigStrings().Text(id); }

// "Name (*.a)|*.a|Other (*.b;*.c)|*.b;*.c||" as a file chooser filter list
// "Name (*.a);;Other (*.b *.c)": a name that does not already show its
// patterns gets them in parentheses.
std::string FileChooserFilter(std::string_view pipeFilter);

} // namespace vxecfg

#endif
