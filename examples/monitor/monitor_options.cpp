/*
 * Turns the command line into a ParsedOptions and builds the usage text. A table for getopt_long
 * gives each long option a code, and the parse loop switches on it, storing texts as given and
 * passing numbers through a range check. The same two limits feed the checks, the error messages
 * and the usage text, so these stay in step. The first problem met ends the parse with Error, and
 * --help ends it with Help even if a later argument is wrong.
 */
#include "monitor_options.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

namespace {

constexpr long kMaxSeconds = 31L * 24 * 3600; // a month
constexpr long kMaxRateMs = 3600L * 1000;      // an hour

// The value options count up from 1, clear of getopt_long's own results -1, ':' (58) and '?' (63).
// kHelp is 'h' so that -h and --help reach the same case.
enum Option { kPort = 1, kEthernet, kSeconds, kRate, kLibrary, kHelp = 'h' };

const option kOptions[] = {
    {"port", required_argument, nullptr, kPort},       {"ethernet", required_argument, nullptr, kEthernet},
    {"seconds", required_argument, nullptr, kSeconds}, {"rate", required_argument, nullptr, kRate},
    {"library", required_argument, nullptr, kLibrary}, {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// Gives the user's spelling back from optopt: 4 (kRate) becomes "--rate". A code that is not in
// the table is taken as a short option letter.
std::string OptionName(int val)
{
    for (const option &o : kOptions)
        if (o.name && o.val == val)
            return std::string("--") + o.name;
    return "-" + std::string(1, char(val));
}

// A whole decimal number from low to high; false for anything else.
bool ParseNumber(std::string_view text, long low, long high, long &value)
{
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that is no digit, so "10s" fails the end test; empty
    // text and "+5" fail with an error code. value is left untouched on failure.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

std::string MonitorUsage(const char *program)
{
    return std::string("usage: ") + program +
           " [--port COMn] [--ethernet HOST] [--seconds N] [--rate MS] [--library PATH]\n"
           "  --port COMn      serial port of the serial network module (default COM1)\n"
           "  --ethernet HOST  also monitor the Ethernet network module at HOST\n"
           "  --seconds N      stop after N seconds, 0 to " +
           std::to_string(kMaxSeconds) +
           " (default 0: until Ctrl+C)\n"
           "  --rate MS        advise rate in milliseconds, 1 to " +
           std::to_string(kMaxRateMs) +
           " (default 1000)\n"
           "  --library PATH   the server library (default: ../lib/libvarnex.so beside the program)\n"
           "  --help           print this text\n";
}

ParsedOptions ParseMonitorOptions(int argc, char **argv)
{
    ParsedOptions parsed;
    const std::string program = argc > 0 && argv[0] ? argv[0] : "varnex-demo";
    const std::string hint = " (" + program + " --help lists the options)";
    auto fail = [&](const std::string &what) {
        parsed.outcome = ParsedOptions::Outcome::Error;
        parsed.error = program + ": " + what + hint;
        return parsed;
    };
    // Every parse starts afresh; messages are ours ('+': stop at the first
    // operand, ':': tell a missing value from an unknown option).
    optind = 0;
    opterr = 0;
    for (;;) {
        // Taken before the call, because getopt_long may already have stepped past the word that
        // the '?' message quotes. The reset value 0 stands for a scan that begins at argv[1].
        const int previous = optind ? optind : 1;
        const int c = getopt_long(argc, argv, "+:h", kOptions, nullptr);
        if (c == -1)
            break;
        const std::string value = optarg ? optarg : "";
        long number = 0;
        switch (c) {
        case kPort:
            parsed.options.port = value;
            break;
        case kEthernet:
            parsed.options.ethernetHost = value;
            break;
        case kLibrary:
            parsed.options.library = value;
            break;
        case kSeconds:
            if (!ParseNumber(value, 0, kMaxSeconds, number))
                return fail("--seconds wants a whole number from 0 to " + std::to_string(kMaxSeconds) + ", not '" +
                            value + "'");
            parsed.options.seconds = number;
            break;
        case kRate:
            if (!ParseNumber(value, 1, kMaxRateMs, number))
                return fail("--rate wants a whole number of milliseconds from 1 to " + std::to_string(kMaxRateMs) +
                            ", not '" + value + "'");
            // The cast loses nothing, since ParseNumber has bounded number to 1 to 3600000.
            parsed.options.rateMs = uint32_t(number);
            break;
        case kHelp:
            parsed.outcome = ParsedOptions::Outcome::Help;
            return parsed;
        case ':':
            return fail(OptionName(optopt) + " needs a value");
        default: // '?'
            return fail("unknown option '" + std::string(argv[previous]) + "'");
        }
    }
    // Scanning stops at the first operand, so whatever is left, also after "--", is refused here.
    if (optind < argc)
        return fail("unexpected argument '" + std::string(argv[optind]) + "'");
    return parsed;
}
