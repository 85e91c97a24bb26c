/*
 * Holds the library's English texts in two arrays keyed by string id and joins them in one string
 * table, built on the first call of EConfigStrings. Separately, FileChooserFilter rewrites a file
 * filter from the Windows form, with labels and patterns separated by bars, into the form Qt's
 * file dialogs read, with patterns in parentheses and entries joined by two semicolons.
 */
#include <ethconfig/econfig_strings.h>

#include <vector>

namespace vxecfg {

namespace {

// The file filter among these texts is in the bar form with a double bar at its end, which
// FileChooserFilter can convert.
const VxStringEntry kProtocolStrings[] = {
    {kIdsNetworkError, "A network error occurred.  Please check your network and retry the operation."},
    {kIdsNoResponse, "There was no response from the module."},
    {kIdsConfigConfirmed,
     "The module's configuration was confirmed.  The VX-2400 will now reboot with the new IP address."},
    {kIdsUpgradeCaption, "Upgrade Firmware"},
    {kIdsFirmwareFilter, "Varnex Firmware (*.vxf)|*.vxf||"},
    {kIdsFileNotAvailable, "File not available."},
    {kIdsMustBeConfigured, "The module must be properly configured before you can update the firmware."},
    {kIdsRevisionFailed, "Firmware revision failed. "},
    {kIdsMustBeUnlocked, "The module must be unlocked before you can update the firmware."},
    {kIdsNoMemoryForImage, "Not enough memory to load binary file."},
    {kIdsRevisionSuccessful, "Firmware revision successful.  The VX-2400 will now reboot with the new firmware."},
    {kIdsBrowsing, "Browsing the network..."},
    {kIdsConfiguring, "Configuring device..."},
    {kIdsResetting, "Resetting module..."},
    {kIdsUpgrading, "Upgrading firmware..."},
    {kIdsLibraryTitle, "Varnex Ethernet"},
};

// Texts with percent signs are printf patterns, so the number, order and types of their
// conversions must match the arguments. For example, 0x1A2B and 'C' give "001A2B - Revision C",
// and 2 and 5 give "version 2.05".
const VxStringEntry kDialogStrings[] = {
    {kIdsSuggestTitle, "Suggest Network Configuration"},
    {kIdsGeneralPage, "General"},
    {kIdsDevicesTitle, "Network Devices"},
    {kIdsConfirmReset, "Confirm Reset"},
    {kIdsError, "Error"},
    {kIdsPropertiesTitle, "VX-2400 Properties"},
    {kIdsQuit, "Quit"},
    {kIdsSerialRevision, "%06X - Revision %c"},
    {kIdsResetQuestion, "Reset the module to its factory settings?"},
    {kIdsFirmwareMissing,
     "The module's firmware is missing or corrupt.  Most likely an earlier firmware upgrade was interrupted.\n\n"
     "Upgrading the firmware takes several minutes.  You must NOT interrupt the process or disconnect the device "
     "until the upgrade is complete.\n\nPlease stop all data access before starting the upgrade.\n\n"
     "Do you want to upgrade the firmware?"},
    {kIdsFirmwareQuestion,
     "The module is currently running firmware version %x.%02x.\n\n"
     "Upgrading the firmware takes several minutes.  You must NOT interrupt the process or disconnect the device "
     "until the upgrade is complete.\n\nPlease stop all data access before starting the upgrade.\n\n"
     "Do you want to upgrade the firmware?"},
    {kIdsFirmwareNeedsAddress, "The module is currently running firmware version %x.%02x.\n\n"
                               "You must assign an IP address to the device before upgrading the firmware."},
    {kIdsAddressSearchFailed, "Address search failed: Error %d."},
    {kIdsModuleNotFound, "The module could not be found."},
    {kIdsNoModule, "No module specified."},
    {kIdsSearchingForIp, "Searching for IP..."},
    {kIdsTipRefresh, "Refresh the list of network devices"},
    {kIdsTipProperties, "View or change the device's properties"},
    {kIdsTipOk, "Close window and use the selected device"},
    {kIdsTipCancel, "Close window"},
    {kIdsTipList, "List"},
    {kIdsTipDetails, "Details"},
    {kIdsTipSuggest, "Suggests values for all network settings"},
    {kIdsTipReset, "Resets the device to its factory settings"},
    // The next five and the two radio buttons' are ours.
    {kIdsTipIpAddress, "The IP address of the VX-2400"},
    {kIdsTipSubnetMask, "The subnet mask of the VX-2400's network"},
    {kIdsTipGateway, "The IP address of your network's gateway"},
    {kIdsTipDns, "The IP address of your DNS server"},
    {kIdsTipMac, "The MAC address of the VX-2400"},
    {kIdsTipSerial, "The serial number of the VX-2400"},
    {kIdsTipComment, "A short comment to help you identify this device"},
    {kIdsTipHistory, "The IP address of your historical database server"},
    {kIdsTipTimeServer, "The IP address of your Time Synchronization server (required)"},
    {kIdsTipFirmware, "Shows the firmware version and lets you upgrade the firmware"},
    {kIdsTipHostName, "The hostname that you have reserved for the VX-2400"},
    {kIdsTipUseHost, "Use the hostname or IP address reserved for the VX-2400"},
    {kIdsTipSearch, "Search the local network for an IP address no computer uses"},
};

} // namespace

CStringTable &EConfigStrings()
{
    // Filled on first use, so the texts are there whatever order static
    // objects of the library are made in.
    static CStringTable table;
    // The table is declared first because both entry objects refer to it. Statics are destroyed in
    // reverse order, so the entries go before the table does.
    static const CStringTableEntries protocol(table, kProtocolStrings);
    static const CStringTableEntries dialogs(table, kDialogStrings);
    return table;
}

// For example, "Text|*.txt;*.log|All (*.*)|*.*||" becomes "Text (*.txt *.log);;All (*.*)". Empty
// input, or a label with no bar after it, gives an empty string.
std::string FileChooserFilter(std::string_view pipeFilter)
{
    // The fields are views into pipeFilter; text is copied only when the result is put together.
    std::vector<std::string_view> fields;
    while (!pipeFilter.empty()) {
        const size_t bar = pipeFilter.find('|');
        fields.push_back(pipeFilter.substr(0, bar));
        // With no bar left, substr has already taken the whole rest as the last field.
        if (bar == std::string_view::npos)
            break;
        pipeFilter.remove_prefix(bar + 1);
    }
    std::string filter;
    // Fields are used in pairs of label and patterns. The loop ends at an empty label or at a
    // label without a partner; the closing double bar leaves one such empty field.
    for (size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        std::string patterns(fields[i + 1]);
        for (char &c : patterns)
            if (c == ';')
                c = ' ';
        if (!filter.empty())
            filter += ";;";
        filter += fields[i];
        // Qt takes the patterns from the parentheses, so they are added unless the label already
        // shows them in the same form. A label "Logs (*.a;*.b)" still has its semicolon, does not
        // match "(*.a *.b)", and so gets that added.
        if (fields[i].find("(" + patterns + ")") == std::string_view::npos)
            filter += " (" + patterns + ")";
    }
    return filter;
}

} // namespace vxecfg
