// vxecfg-probe: runs one operation of the module configuration protocol and
// prints what the user would have seen, the result code and the records.
//
//   vxecfg-probe [--scale S] discover
//   vxecfg-probe [--scale S] query|configure|reset MAC [key=value...]
//   vxecfg-probe [--scale S] upgrade MAC FILE [key=value...]
//
// key=value fills the record passed to the operation: ip, mask, gateway,
// dns, history, time, comment, locked, configured, version. --scale shortens
// the protocol's waits (1 is the real timing).
#include "printing_ui.h"

#include <ethconfig/config_engine.h>
#include <record_text.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <string_view>

namespace {

int Usage(const char *problem)
{
    std::fprintf(stderr,
                 "vxecfg-probe: %s\n"
                 "usage: vxecfg-probe [--scale S] discover\n"
                 "       vxecfg-probe [--scale S] query|configure|reset MAC [key=value...]\n"
                 "       vxecfg-probe [--scale S] upgrade MAC FILE [key=value...]\n",
                 problem);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int i = 1;
    double scale = 1.0;
    if (i + 1 < argc && std::string_view(argv[i]) == "--scale") {
        char *end = nullptr;
        scale = std::strtod(argv[i + 1], &end);
        if (*end || !(scale > 0))
            return Usage("bad --scale");
        i += 2;
    }
    if (i >= argc)
        return Usage("no operation");
    const std::string_view operation = argv[i++];
    const bool discover = operation == "discover";
    if (!discover && operation != "query" && operation != "configure" && operation != "reset" &&
        operation != "upgrade")
        return Usage("unknown operation");

    CEthernetCfg record{};
    std::optional<std::string> file;
    if (!discover) {
        if (i >= argc || !vxecfgsim::ApplyRecordArgument("mac=" + std::string(argv[i++]), record))
            return Usage("bad or missing MAC");
        if (operation == "upgrade") {
            if (i >= argc)
                return Usage("no firmware file");
            file = argv[i++];
        }
        for (; i < argc; ++i)
            if (std::string_view(argv[i]).starts_with("mac=") || !vxecfgsim::ApplyRecordArgument(argv[i], record))
                return Usage("bad key=value");
    } else if (i < argc) {
        return Usage("discover takes no arguments");
    }

    vxecfgprobe::CPrintingUi ui(stdout, file);
    const vxecfg::CConfigClock clock(scale);
    vxecfg::CConfigEngine engine(ui, clock);
    if (!engine.Open()) {
        std::printf("result 0\n");
        return 1;
    }
    std::list<CEthernetCfg> found;
    int result;
    if (discover)
        result = engine.DiscoverModules(found);
    else if (operation == "query")
        result = engine.QueryModule(&record);
    else if (operation == "configure")
        result = engine.ConfigureModule(record);
    else if (operation == "reset")
        result = engine.ResetModule(record);
    else
        result = engine.UpgradeFirmware(nullptr, &record);
    if (!discover)
        found.push_back(record);
    std::printf("result %d\n", result);
    for (const auto &r : found)
        std::printf("record %s\n", vxecfgsim::RecordLine(r).c_str());
    return 0;
}
