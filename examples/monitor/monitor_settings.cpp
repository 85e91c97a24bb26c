/*
 * Looks up the module information list and the port mapping in the registry and words one message
 * for each that is missing, in that order; an empty result means both were found.
 */
#include "monitor_settings.h"

#include <platform/registry.h>

namespace {

constexpr char kMachine[] = "HKEY_LOCAL_MACHINE\\";
constexpr char kMisFilesKey[] = "SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files";
constexpr char kPortsKey[] = "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports";

// The number of values of an HKEY_LOCAL_MACHINE key, and whether it has name.
struct KeyValues {
    DWORD count = 0;
    bool hasName = false;
};

KeyValues Values(const char *key, const std::string &name)
{
    // A key that cannot be opened is reported like an empty one: no values and no name.
    KeyValues found;
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return found;
    RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &found.count, nullptr, nullptr, nullptr,
                     nullptr);
    DWORD type = 0;
    DWORD size = 0;
    // Without a data buffer the query fetches just type and size, so it tests for existence. An
    // empty name would ask for the key's default value, hence the test before it.
    found.hasName = !name.empty() && RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    return found;
}

} // namespace

std::vector<std::string> MissingSettings(const std::string &port)
{
    std::vector<std::string> missing;
    if (Values(kMisFilesKey, {}).count == 0)
        missing.push_back(std::string("no module information list: the registry key ") + kMachine + kMisFilesKey +
                          " names no module information files");
    if (!Values(kPortsKey, port).hasName)
        missing.push_back(std::string("no port mapping: the registry key ") + kMachine + kPortsKey +
                          " has no value " + port + " naming its terminal device");
    return missing;
}
