// vxethsim: runs a simulated Ethernet network module until its standard input
// closes or it is interrupted.
//
//   vxethsim [--address 127.0.0.1] [--port 0] [--register HOST]
//            [--network FILE.mis] [--module POSITION=FILE.mis ...]
//
// --register writes the chosen port as the session library's port of HOST.
// Prints "listening ADDRESS PORT" once it serves.
#include "ethernet_sim.h"
#include "mis_desc.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage()
{
    std::fprintf(stderr, "usage: vxethsim [--address A] [--port P] [--register HOST] [--network FILE]"
                         " [--module POS=FILE ...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string address = "127.0.0.1";
    long port = 0;
    std::string registerHost;
    vxethsim::ModuleDesc network = vxethsim::NetworkModuleDesc();
    std::vector<std::pair<unsigned, vxethsim::ModuleDesc>> modules;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--address") {
            address = value;
        } else if (arg == "--port") {
            char *end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535)
                return Usage();
        } else if (arg == "--register") {
            registerHost = value;
        } else if (arg == "--network") {
            auto d = vxethsim::DescFromMisFile(value);
            if (!d) {
                std::fprintf(stderr, "vxethsim: cannot read %s\n", value.c_str());
                return 1;
            }
            network = *d;
        } else if (arg == "--module") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos)
                return Usage();
            char *end = nullptr;
            const long pos = std::strtol(value.substr(0, eq).c_str(), &end, 16);
            if (*end || pos < 1 || pos > 15)
                return Usage();
            auto d = vxethsim::DescFromMisFile(value.substr(eq + 1));
            if (!d) {
                std::fprintf(stderr, "vxethsim: cannot read %s\n", value.substr(eq + 1).c_str());
                return 1;
            }
            modules.emplace_back(static_cast<unsigned>(pos), *d);
        } else {
            return Usage();
        }
    }

    vxethsim::EthernetModuleSim sim(network);
    for (auto &[pos, d] : modules)
        sim.PlaceModule(pos, d);
    if (!sim.Start(address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "vxethsim: cannot listen on %s:%ld\n", address.c_str(), port);
        return 1;
    }
    if (!registerHost.empty() && !vxethsim::RegisterSirelPort(registerHost, sim.Port()))
        std::fprintf(stderr, "vxethsim: cannot register the port of %s\n", registerHost.c_str());
    std::printf("listening %s %u\n", sim.Address().c_str(), sim.Port());
    std::fflush(stdout);

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    while (!g_stop) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 500) > 0) {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
    }
    sim.Stop();
    return 0;
}
