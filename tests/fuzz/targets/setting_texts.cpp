// The module setting texts of device records: attributes and their read
// replies, watchdog, deadband and power-up values, against the analog,
// discrete-output and mixed fixture modules. The first byte picks the text
// kind and the module. A text that is accepted builds a text that, parsed
// again, builds itself (the stored form is stable).
#include "mis/module.h"
#include "mis/settings_attrib.h"
#include "mis/settings_deadband.h"
#include "mis/settings_puvalues.h"
#include "mis/settings_watchdog.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

const CModule *Fixture(unsigned which)
{
    static const auto load = [](const char *file) {
        auto module = std::make_unique<CModule>();
        if (module->Open(std::string(VX_TEST_DATA_DIR "/mis/") + file, MIS_SOURCE_FILE) != 0)
            std::abort();
        (void)module->Close({}, MIS_SOURCE_FILE);
        return module;
    };
    static const std::unique_ptr<CModule> modules[] = {load("vx3108.mis"), load("vx4216.mis"), load("vx5412.mis")};
    return modules[which % 3].get();
}

// When first takes the input, the text the holder builds is parsed again
// (by again) and builds itself.
template <class Holder, class First, class Again, class Build>
void CheckStable(First first, Again again, Build build)
{
    Holder a;
    if (!first(a))
        return;
    const std::string once = build(a);
    Holder b;
    if (!again(b, once) || build(b) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const CModule *module = Fixture(data[0] >> 3);
    const auto parseAttrib = [](CVXAttrib &a, std::string_view t) { return a.ParseText(t); };
    const auto buildAttrib = [](CVXAttrib &a) { return a.BuildText(); };
    const auto parseWatchdog = [](CVXWatchdog &w, std::string_view t) { return w.ParseText(t); };
    const auto parseDeadband = [module](CVXDeadband &d, std::string_view t) { return d.Init(module, t) && d.ParseText(); };
    const auto parsePowerUp = [module](CVXPUValues &p, std::string_view t) { return p.ParseElement(module, t); };
    switch (data[0] % 5) {
    case 0:
        CheckStable<CVXAttrib>([&](CVXAttrib &a) { return parseAttrib(a, text); }, parseAttrib, buildAttrib);
        break;
    case 1: {
        const size_t cut = text.find('\n');
        if (cut != std::string_view::npos)
            CheckStable<CVXAttrib>(
                [&](CVXAttrib &a) { return a.ParseReply(text.substr(0, cut), text.substr(cut + 1)); }, parseAttrib,
                buildAttrib);
        break;
    }
    case 2:
        CheckStable<CVXWatchdog>([&](CVXWatchdog &w) { return parseWatchdog(w, text); }, parseWatchdog,
                                 [](CVXWatchdog &w) { return w.BuildText(); });
        break;
    case 3:
        CheckStable<CVXDeadband>([&](CVXDeadband &d) { return parseDeadband(d, text); }, parseDeadband,
                                 [](CVXDeadband &d) { return d.BuildText(); });
        break;
    default:
        CheckStable<CVXPUValues>([&](CVXPUValues &p) { return parsePowerUp(p, text); }, parsePowerUp,
                                 [](CVXPUValues &p) { return p.BuildElement(); });
        break;
    }
    return 0;
}
