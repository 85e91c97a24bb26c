// vxecfgsim: simulated Ethernet network modules for the configuration
// protocol, on 0.0.0.0:44515 (UDP and TCP), until standard input closes.
//
//   vxecfgsim --module mac=00:1A:2B:3C:4D:5E[,key=value...] [--module ...]
//
// Keys as the protocol probe takes them, plus serial and silent=1 (a module
// that never answers). Prints "listening" once it serves.
#include "config_sim.h"
#include "record_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

int Usage(const char *problem)
{
    std::fprintf(stderr, "vxecfgsim: %s\nusage: vxecfgsim --module mac=MAC[,key=value...] [--module ...]\n",
                 problem);
    return 2;
}

bool ParseModule(std::string_view spec, vxecfgsim::SimModule &module)
{
    while (!spec.empty()) {
        const size_t comma = spec.find(',');
        const std::string_view item = spec.substr(0, comma);
        if (item == "silent=1")
            module.answers = false;
        else if (!vxecfgsim::ApplyRecordArgument(item, module.state))
            return false;
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<vxecfgsim::SimModule> modules;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--module" || i + 1 >= argc)
            return Usage("unknown option or missing value");
        vxecfgsim::SimModule module;
        if (!ParseModule(argv[++i], module))
            return Usage("bad --module value");
        modules.push_back(module);
    }
    if (modules.empty())
        return Usage("no module");
    try {
        vxecfgsim::CConfigSimulator simulator(modules);
        simulator.Start();
        std::printf("listening\n");
        std::fflush(stdout);
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        simulator.Stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vxecfgsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
