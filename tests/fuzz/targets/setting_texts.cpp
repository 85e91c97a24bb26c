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

void Stable(bool same)
{
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const CModule *module = Fixture(data[0] >> 3);
    switch (data[0] % 5) {
    case 0: {
        CVXAttrib a;
        if (a.ParseText(text)) {
            const std::string once = a.BuildText();
            CVXAttrib b;
            Stable(b.ParseText(once) && b.BuildText() == once);
        }
        break;
    }
    case 1: {
        const size_t cut = text.find('\n');
        CVXAttrib a;
        if (cut != std::string_view::npos && a.ParseReply(text.substr(0, cut), text.substr(cut + 1))) {
            const std::string once = a.BuildText();
            CVXAttrib b;
            Stable(b.ParseText(once) && b.BuildText() == once);
        }
        break;
    }
    case 2: {
        CVXWatchdog w;
        if (w.ParseText(text)) {
            const std::string once = w.BuildText();
            CVXWatchdog v;
            Stable(v.ParseText(once) && v.BuildText() == once);
        }
        break;
    }
    case 3: {
        CVXDeadband d;
        if (d.Init(module, text) && d.ParseText()) {
            const std::string once = d.BuildText();
            CVXDeadband e;
            Stable(e.Init(module, once) && e.ParseText() && e.BuildText() == once);
        }
        break;
    }
    default: {
        CVXPUValues p;
        if (p.ParseElement(module, text)) {
            const std::string once = p.BuildElement();
            CVXPUValues q;
            Stable(q.ParseElement(module, once) && q.BuildElement() == once);
        }
        break;
    }
    }
    return 0;
}
