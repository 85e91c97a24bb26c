#include <ethconfig/econfig_strings.h>

#include <vector>

namespace vxecfg {

namespace {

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

} // namespace

CStringTable &EConfigStrings()
{
    // Filled on first use, so the texts are there whatever order static
    // objects of the library are made in.
    static CStringTable table;
    static const CStringTableEntries protocol(table, kProtocolStrings);
    return table;
}

std::string FileChooserFilter(std::string_view pipeFilter)
{
    std::vector<std::string_view> fields;
    while (!pipeFilter.empty()) {
        const size_t bar = pipeFilter.find('|');
        fields.push_back(pipeFilter.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        pipeFilter.remove_prefix(bar + 1);
    }
    std::string filter;
    for (size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        std::string patterns(fields[i + 1]);
        for (char &c : patterns)
            if (c == ';')
                c = ' ';
        if (!filter.empty())
            filter += ";;";
        filter += fields[i];
        if (fields[i].find("(" + patterns + ")") == std::string_view::npos)
            filter += " (" + patterns + ")";
    }
    return filter;
}

} // namespace vxecfg
