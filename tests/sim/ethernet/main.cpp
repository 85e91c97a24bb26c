// vxethsim: runs a simulated Ethernet network module until its standard input
// closes or it is interrupted. Prints "listening ADDRESS PORT" once it serves.
#include "ethernet_sim.h"
#include "mis_desc.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Reads the options into a network description and a list of placed modules, starts the simulator
// with them and then blocks on standard input until it ends or a signal sets g_stop. Bad usage
// returns 2; a file that cannot be read or an address that cannot be listened on returns 1, before
// the listening line is printed. With --live, a LiveInputs thread writes input values through the
// simulator; it lives in an inner scope so that it is joined before the simulator stops.
constexpr const char kUsage[] =
    "usage: vxethsim [--address A] [--port P] [--register HOST] [--network FILE] [--module POS=FILE]...\n"
    "                [--live]\n"
    "  --address A        loopback address to listen on (default 127.0.0.1)\n"
    "  --port P           TCP port, 0 to 65535 (default 0: one the system picks)\n"
    "  --register HOST    record the port as the session library's port of HOST\n"
    "  --network FILE     module information file of the network module (default: built in)\n"
    "  --module POS=FILE  an I/O module at position POS (1 to 15), described by a module\n"
    "                     information file; repeatable\n"
    "  --live             inputs change by themselves: analog inputs follow slow waves,\n"
    "                     discrete inputs count, counters count up\n"
    "Positions are decimal. Close standard input to stop.\n";

// The handler does nothing but set this flag, the kind of object a signal handler may write; main
// tests it after each interrupted read.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage(const std::string &problem)
{
    std::fprintf(stderr, "vxethsim: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// A whole decimal number from low to high.
bool ParseNumber(const std::string &text, long low, long high, long &value)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first bad character and reports overflow through errno, so "12x" and a
    // number too large for long are both refused. The empty test has to come before front(). value
    // is set only on success.
    if (text.empty() || *end || errno || v < low || v > high || text.front() == '+' || text.front() == '-')
        return false;
    value = v;
    return true;
}

// Moves the inputs of every module four times a second until stopped.
class LiveInputs {
public:
    // The thread keeps references to both arguments, so they must outlive this object.
    LiveInputs(vxethsim::EthernetModuleSim &sim, const std::vector<std::pair<unsigned, vxethsim::ModuleDesc>> &modules)
        : m_thread([this, &sim, &modules] { Run(sim, modules); })
    {
    }
    ~LiveInputs()
    {
        {
            // The flag is set under the lock that Run holds while it works, so the wake-up cannot
            // slip in between its check and its wait. The lock is given up before join, as Run
            // needs it to leave the wait.
            std::lock_guard hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run(vxethsim::EthernetModuleSim &sim, const std::vector<std::pair<unsigned, vxethsim::ModuleDesc>> &modules)
    {
        std::unique_lock hold(m_lock);
        for (unsigned tick = 0; !m_stop; ++tick) {
            for (const auto &[position, desc] : modules)
                for (unsigned p = 0; p < desc.points.size(); ++p) {
                    const vxethsim::ChannelTypeDesc *c = desc.FindChannel(desc.points[p]);
                    const std::string name = sim.PointName(position, p);
                    // Points without a description or without a name in the simulator are skipped;
                    // odd kinds, the outputs, match no branch below and stay as they are.
                    if (!c || name.empty())
                        continue;
                    // Point p shows bit p of the seconds: at tick 20 the count is 5, so points 0
                    // and 2 are on and point 1 is off.
                    if (c->kind == 0) // discrete inputs count in binary, once a second
                        sim.SetValue(name, OsdValue(((tick / 4) >> p & 1u) != 0));
                    else if (c->kind == 2) // a slow wave per channel
                        sim.SetValue(name, OsdValue(9.0 * std::sin(0.05 * double(tick) + 0.7 * double(p))));
                    else if (c->kind == 4)
                        sim.SetValue(name, OsdValue(int64_t(tick)));
                }
            m_wake.wait_for(hold, std::chrono::milliseconds(250), [this] { return m_stop; });
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is made
};

} // namespace

int main(int argc, char **argv)
{
    std::string address = "127.0.0.1";
    long port = 0;
    std::string registerHost;
    vxethsim::ModuleDesc network = vxethsim::NetworkModuleDesc();
    std::vector<std::pair<unsigned, vxethsim::ModuleDesc>> modules;

    bool live = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--live") {
            live = true;
            continue;
        }
        if (arg != "--address" && arg != "--port" && arg != "--register" && arg != "--network" && arg != "--module")
            return Usage("unknown option '" + arg + "'");
        if (i + 1 >= argc)
            return Usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--address") {
            address = value;
        } else if (arg == "--port") {
            if (!ParseNumber(value, 0, 65535, port))
                return Usage("--port wants a number from 0 to 65535, not '" + value + "'");
        } else if (arg == "--register") {
            registerHost = value;
        } else if (arg == "--network") {
            auto d = vxethsim::DescFromMisFile(value);
            if (!d) {
                std::fprintf(stderr, "vxethsim: cannot read %s\n", value.c_str());
                return 1;
            }
            network = *d;
        } else { // --module
            // The first equals sign splits, so the path may contain more of them; with nothing
            // before it, ParseNumber refuses the empty position.
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq + 1 == value.size())
                return Usage("--module wants POS=FILE, not '" + value + "'");
            long pos = 0;
            if (!ParseNumber(value.substr(0, eq), 1, 15, pos))
                return Usage("--module position must be a decimal number from 1 to 15, not '" + value.substr(0, eq) +
                             "'");
            auto d = vxethsim::DescFromMisFile(value.substr(eq + 1));
            if (!d) {
                std::fprintf(stderr, "vxethsim: cannot read %s\n", value.substr(eq + 1).c_str());
                return 1;
            }
            modules.emplace_back(static_cast<unsigned>(pos), *d);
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
    // The port comes from the simulator, since a request for 0 does not name the port in use.
    // Without the flush, a reader at a pipe would wait for a line still in the buffer.
    std::printf("listening %s %u\n", sim.Address().c_str(), sim.Port());
    std::fflush(stdout);

    // No SA_RESTART: a signal ends the blocking read below.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    {
        std::optional<LiveInputs> changing;
        if (live)
            changing.emplace(sim, modules);
        char buf[256];
        while (!g_stop) {
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // Input is read and thrown away. End of file or a real error stops the loop; an
            // interrupted read goes back to test g_stop.
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
    }
    sim.Stop();
    return 0;
}
