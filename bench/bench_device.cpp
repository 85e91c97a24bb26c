// vxbench_device: a simulated device in a process of its own, so that the
// CPU it spends is counted neither for our server nor for libmodbus, and
// each sleeps until its command comes (no watching of the line).
//
//   vxbench_device serial --network FILE --module ADDR=FILE [--baud RATE]
//   vxbench_device modbus
//
// Prints the pseudo-terminal's slave path on its first line and serves until
// its standard input closes. The serial module also answers lines on its
// standard input: "clear" (forget the frame log; answers "ok") and "log"
// (one line per frame since the last clear, "R" received or "S" sent, the
// CLOCK_MONOTONIC nanoseconds at which the module saw it and the frame
// without its carriage return; then "end").
#include <fcntl.h>
#include <modbus/modbus.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "sersim.h"

namespace {

int Usage()
{
    std::fputs("usage: vxbench_device serial --network FILE --module ADDR=FILE [--baud RATE]\n"
               "       vxbench_device modbus\n",
               stderr);
    return 2;
}

void PrintLog(const vxsim::CFrameLog &log)
{
    for (const auto &e : log.Entries()) {
        std::string_view text = e.text;
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(e.time.time_since_epoch()).count();
        std::printf("%c %lld %.*s\n", e.direction == vxsim::FrameDirection::Received ? 'R' : 'S', ns,
                    int(text.size()), text.data());
    }
    std::puts("end");
}

int ServeSerial(int argc, char **argv)
{
    vxsim::SimConfig config;
    config.startCleared = true;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        const std::string value = argv[i + 1];
        if (opt == "--network") {
            config.network = {0, value};
        } else if (opt == "--module") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos)
                return Usage();
            config.modules.push_back({unsigned(std::stoul(value.substr(0, eq))), value.substr(eq + 1)});
        } else if (opt == "--baud") {
            config.baud = unsigned(std::stoul(value));
        } else {
            return Usage();
        }
    }
    vxsim::CSerialSimulator sim(config);
    std::printf("%s\n", sim.Start().c_str());
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "clear", 5) == 0) {
            sim.Log().Clear();
            std::puts("ok");
        } else if (std::strncmp(line, "log", 3) == 0) {
            PrintLog(sim.Log());
        }
        std::fflush(stdout);
    }
    sim.Stop();
    return 0;
}

// libmodbus's RTU server as its examples run it: one unit (1) with 16
// holding registers, sleeping in modbus_receive until a query comes.
int ServeModbus()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const std::string path = ptsname(master);
    // Our own hold on the slave side, raw: the master never sees a hang-up
    // between clients, and nothing is echoed before the client sets it up.
    const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0)
        return 1;
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    modbus_t *server = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    modbus_mapping_t *map = modbus_mapping_new(0, 0, 16, 0);
    if (!server || !map)
        return 1;
    modbus_set_slave(server, 1);
    modbus_set_socket(server, master);
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    // Standard input closing ends the process, whatever the server waits for.
    std::thread([] {
        char buf[64];
        while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
        }
        std::_Exit(0);
    }).detach();
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(server, query);
        if (rc > 0)
            modbus_reply(server, query, rc, map);
        else if (rc < 0 && errno != EMBBADCRC && errno != ETIMEDOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a broken line: don't spin on it
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const std::string_view mode = argv[1];
    try {
        if (mode == "serial")
            return ServeSerial(argc, argv);
        if (mode == "modbus")
            return ServeModbus();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vxbench_device: %s\n", e.what());
        return 1;
    }
    return Usage();
}
