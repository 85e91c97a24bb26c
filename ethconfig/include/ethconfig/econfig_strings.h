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
