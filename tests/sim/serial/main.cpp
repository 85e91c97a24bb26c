// vxsersim: a serial network module and its I/O modules on a pseudo-terminal.
// Prints the terminal's path on its first line, then answers until it is
// killed or its standard input closes.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "sersim.h"

namespace {

constexpr const char kUsage[] =
    "usage: vxsersim [--network ADDR[=FILE]] [--module ADDR=FILE]... [--baud RATE] [--cleared] [--live]\n"
    "  --network ADDR[=FILE]  the network module: address ending in 0 (default: the tens of the\n"
    "                         first module, else 0) and its module information file\n"
    "                         (default: " VXSERSIM_DEFAULT_NETWORK ")\n"
    "  --module ADDR=FILE     an I/O module at one of the nine addresses after the network module,\n"
    "                         described by a module information file; repeatable\n"
    "  --baud RATE            pace replies at RATE baud (10 bits per character); default: at once\n"
    "  --cleared              modules start power-up cleared\n"
    "  --live                 inputs change by themselves: analog inputs follow slow waves,\n"
    "                         discrete inputs count, counters count up\n"
    "  --help                 print this text\n"
    "Addresses are decimal. Close standard input to stop. Lines on standard input, each\n"
    "answered by one line (\"ok\", the state, or \"error: \" and why):\n"
    "  value ADDR POINT RAW      set an analog or count point's raw value\n"
    "  error ADDR COMMAND CODE   answer the module's next frame starting with COMMAND\n"
    "                            with \"N\" and the hexadecimal CODE, once\n"
    "  state ADDR                print \"state ADDR discrete=HHHH values=V,...\" (hexadecimal)\n";

// Takes digits alone, with no sign or space. Nine digits reach at most 999999999, which fits 32
// bits, so the sum needs no overflow test. On failure value keeps what it had.
bool ParseNumber(std::string_view text, unsigned &value)
{
    if (text.empty() || text.size() > 9)
        return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + unsigned(c - '0');
    }
    value = v;
    return true;
}

// "ADDR=FILE", or "ADDR" alone when the file may be left out.
bool ParseEntry(std::string_view text, bool fileOptional, vxsim::SimModuleEntry &entry)
{
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        // An empty path tells main to fill in the default file. "20=" is refused below, since an
        // equals sign must be followed by a path.
        entry.misPath.clear();
        return fileOptional && ParseNumber(text, entry.address);
    }
    entry.misPath = std::string(text.substr(eq + 1));
    return ParseNumber(text.substr(0, eq), entry.address) && !entry.misPath.empty();
}

// Moves the inputs of every module four times a second until stop.
void ChangeInputs(vxsim::CSerialSimulator &sim, const vxsim::SimConfig &config, const std::atomic<bool> &stop)
{
    for (unsigned tick = 0; !stop; ++tick) {
        for (const auto &entry : config.modules) {
            // Read anew on each pass, so counting continues from a value set through standard
            // input.
            const auto state = sim.State(entry.address);
            if (!state)
                continue;
            uint16_t inputs = 0;
            for (unsigned p = 0; p < state->pointCount && p < vxsim::kMaxPoints; ++p) {
                switch (state->kinds[p]) {
                case vxsim::kDiscreteIn:
                    // Discrete inputs are gathered into a mask and written together after the
                    // loop.
                    inputs = uint16_t(inputs | (1u << p));
                    break;
                case vxsim::kAnalogIn: // a slow wave per channel
                    // The wave stays between 2767 and 62767, inside 16 bits. One turn takes about
                    // 126 ticks, or 31 seconds, and the 0.7 sets neighbouring points apart in
                    // phase.
                    sim.SetValue(entry.address, p,
                                 uint16_t(32767.5 + 30000.0 * std::sin(0.05 * double(tick) + 0.7 * double(p))));
                    break;
                case vxsim::kCountIn:
                    // The cast wraps the count from 65535 to 0.
                    sim.SetValue(entry.address, p, uint16_t(state->values[p] + 1));
                    break;
                default:
                    break;
                }
            }
            // Bits outside the mask keep their state, and tick / 4 counts up once a second. With
            // inputs 0x000F, discrete 0x00A3 and tick 20, the result is 0x00A0 | 5 = 0x00A5.
            if (inputs)
                sim.SetDiscrete(entry.address, uint16_t((state->discrete & ~inputs) | ((tick / 4) & inputs)));
        }
        // Stop is noticed after this sleep, so the join in main can wait up to a quarter of a
        // second.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// One line of standard input; the answer line.
std::string Command(vxsim::CSerialSimulator &sim, const std::string &line)
{
    // Sized for the 15 characters that %15s can store and the closing zero.
    char op[16] = {}, command[16] = {};
    unsigned address = 0, point = 0, raw = 0, code = 0;
    // The range is tested before the cast, which would otherwise turn 65536 into 0.
    if (std::sscanf(line.c_str(), "value %u %u %u", &address, &point, &raw) == 3)
        return raw <= 0xFFFF && sim.SetValue(address, point, uint16_t(raw)) ? "ok" : "error: no such point";
    if (std::sscanf(line.c_str(), "error %u %15s %x", &address, command, &code) == 3) {
        sim.ArmFault(vxsim::Fault::Error(code).At(int(address)).On(command));
        return "ok";
    }
    if (std::sscanf(line.c_str(), "%15s %u", op, &address) == 2 && std::string_view(op) == "state") {
        const auto state = sim.State(address);
        if (!state)
            return "error: no such module";
        char text[160];
        int n = std::snprintf(text, sizeof text, "state %u discrete=%04X values=", address, state->discrete);
        // The limit of 150 leaves room in the 160 characters for one more comma, four digits and
        // the closing zero.
        for (unsigned p = 0; p < state->pointCount && p < vxsim::kMaxPoints && n < 150; ++p)
            n += std::snprintf(text + n, sizeof text - size_t(n), p ? ",%04X" : "%04X", state->values[p]);
        return text;
    }
    return "error: cannot read \"" + line + "\"";
}

int Usage(const std::string &problem)
{
    std::fprintf(stderr, "vxsersim: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    vxsim::SimConfig config;
    std::optional<vxsim::SimModuleEntry> network;
    bool live = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--cleared") {
            config.startCleared = true;
            continue;
        }
        if (arg == "--live") {
            live = true;
            continue;
        }
        if (arg != "--network" && arg != "--module" && arg != "--baud")
            return Usage("unknown option '" + std::string(arg) + "'");
        if (i + 1 >= argc)
            return Usage(std::string(arg) + " needs a value");
        // Moving i on here keeps the value from being read as the next option.
        const std::string_view value = argv[++i];
        vxsim::SimModuleEntry entry;
        if (arg == "--network") {
            if (!ParseEntry(value, true, entry))
                return Usage("bad --network value");
            network = entry;
        } else if (arg == "--module") {
            if (!ParseEntry(value, false, entry))
                return Usage("bad --module value");
            config.modules.push_back(entry);
        } else if (arg == "--baud") {
            if (!ParseNumber(value, config.baud))
                return Usage("bad --baud value");
        }
    }
    // This waits until all options are read, because the first --module may come after other
    // options. A first module at 27 puts the network module at 27 / 10 * 10 = 20.
    if (!network) {
        network.emplace();
        network->address = config.modules.empty() ? 0 : config.modules.front().address / 10 * 10;
    }
    // Serves both a missing --network and one given as an address alone.
    if (network->misPath.empty())
        network->misPath = VXSERSIM_DEFAULT_NETWORK;
    config.network = *network;

    try {
        vxsim::CSerialSimulator simulator(config);
        std::printf("%s\n", simulator.Start().c_str());
        // Output to a pipe is buffered in full, so without the flush a program waiting for the
        // path would not see it.
        std::fflush(stdout);
        std::atomic<bool> stop{false};
        std::thread changing;
        // The thread uses simulator, config and stop by reference, so it must be joined before
        // they go out of scope.
        if (live)
            changing = std::thread([&] { ChangeInputs(simulator, config, stop); });
        char buffer[256];
        std::string pending;
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // An interrupted read adds nothing and is tried again; end of input or another error
            // ends the loop.
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
            pending.append(buffer, n > 0 ? size_t(n) : 0);
            // One read may bring several lines or part of one. The unfinished rest stays in
            // pending for the next read, and blank lines get no answer.
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (line.find_first_not_of(" \t\r") == std::string::npos)
                    continue;
                std::printf("%s\n", Command(simulator, line).c_str());
                std::fflush(stdout);
            }
        }
        // The order matters: join would not return without stop being set, and the simulator is
        // stopped once no thread is still changing its inputs.
        stop = true;
        if (changing.joinable())
            changing.join();
        simulator.Stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vxsersim: %s\n", e.what());
        return 1;
    }
    return 0;
}
