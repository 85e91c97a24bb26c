// The example host's command line.
#ifndef VX_EXAMPLE_MONITOR_OPTIONS_H
#define VX_EXAMPLE_MONITOR_OPTIONS_H

#include <cstdint>
#include <string>

struct MonitorOptions {
    std::string port = "COM1";
    std::string ethernetHost; // empty: no Ethernet network
    std::string library;      // empty: libvarnex.so beside the program
    long seconds = 0;         // 0: until Ctrl+C
    uint32_t rateMs = 1000;
};

struct ParsedOptions {
    enum class Outcome { Run, Help, Error } outcome = Outcome::Run;
    MonitorOptions options;
    std::string error; // one line, for Outcome::Error
};

// Parses argv with getopt_long; argv[0] names the program in messages.
ParsedOptions ParseMonitorOptions(int argc, char **argv);

// The text --help prints.
std::string MonitorUsage(const char *program);

#endif
