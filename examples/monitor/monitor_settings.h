// The registry entries the example needs and the server does not name when
// they are missing: the module information list and the port mapping.
#ifndef VX_EXAMPLE_MONITOR_SETTINGS_H
#define VX_EXAMPLE_MONITOR_SETTINGS_H

#include <string>
#include <vector>

// One line per entry that is missing for monitoring on port ("COMn").
std::vector<std::string> MissingSettings(const std::string &port);

#endif
