// A stand-in for the Ethernet configurator library, libvxeconfig.so, for the
// tests of "Browse...". Its entries answer as the environment scripts them
// and append their names, one a line, to a journal file:
//   VXTEST_VXECONFIG_JOURNAL  the journal's path (no journal without it)
//   VXTEST_VXECONFIG_SCRIPT   "key=value" words: init, select, config (the
//                             entries' results, default 1), configured (the
//                             selected module's flag, default 1), ip (its
//                             address, dotted), configure_sets (whether the
//                             property sheet sets the configured flag, default 1)
// Built without DoConfigDialog when VX_FAKE_WITHOUT_CONFIG is defined.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ethconfig/vxeconfig.h>

namespace {

std::string Word(const char *key, const char *fallback)
{
    const char *script = std::getenv("VXTEST_VXECONFIG_SCRIPT");
    const std::string words = script ? std::string(" ") + script + " " : "";
    const std::string find = std::string(" ") + key + "=";
    const size_t at = words.find(find);
    if (at == std::string::npos)
        return fallback;
    const size_t start = at + find.size();
    return words.substr(start, words.find(' ', start) - start);
}

int Number(const char *key) { return std::atoi(Word(key, "1").c_str()); }

void Journal(const char *entry)
{
    const char *path = std::getenv("VXTEST_VXECONFIG_JOURNAL");
    if (!path)
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", entry);
        std::fclose(f);
    }
}

// The module a dialog hands back into the caller's record.
void Fill(CEthernetCfg *record, bool configured)
{
    CEthernetCfg module{};
    constexpr char kComment[] = "Line 3 pump house, north wall"; // shorter than 32
    std::memcpy(module.comment, kComment, std::min(sizeof kComment, sizeof module.comment));
    module.firmwareVersion = 0x0203;
    module.serial = 0x41001234;
    inet_pton(AF_INET, Word("ip", "0.0.0.0").c_str(), &module.ipAddress);
    module.configured = configured;
    *record = module;
}

} // namespace

extern "C" {

VX_ECFG_API int InitDLL(void)
{
    Journal("InitDLL");
    return Number("init");
}

VX_ECFG_API int DoSelectDialog(CEthernetCfg *record)
{
    Journal("DoSelectDialog");
    const int result = Number("select");
    if (result && record)
        Fill(record, Number("configured") != 0);
    return result;
}

#ifndef VX_FAKE_WITHOUT_CONFIG
VX_ECFG_API int DoConfigDialog(CEthernetCfg *record)
{
    Journal("DoConfigDialog");
    const int result = Number("config");
    if (result && record)
        record->configured = Number("configure_sets");
    return result;
}
#endif

VX_ECFG_API int ShutdownDLL(void)
{
    Journal("ShutdownDLL");
    return 1;
}

} // extern "C"
