// The serial simulator takes whatever the code under test sends: the input
// is cut into frames by the simulator's assembler and answered by its
// network of modules. With an odd first byte each line is a command to an
// address instead (its first character), framed with a valid checksum so
// that the commands themselves are reached.
#include "simframe.h"
#include "simnetwork.h"
#include "simstate.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

vxsim::SimConfig Installation()
{
    const std::string mis = VX_TEST_DATA_DIR "/mis/";
    vxsim::SimConfig config;
    config.network = {0, mis + "vx2100.mis"};
    config.modules = {{1, mis + "vx1104.mis"}, {2, mis + "vx3108.mis"}, {3, mis + "vx4216.mis"}, {4, mis + "vx5412.mis"}};
    return config;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    vxsim::CSimNetwork network(Installation());
    std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1) {
        while (!rest.empty()) {
            const size_t eol = rest.find('\n');
            const std::string_view line = rest.substr(0, eol);
            rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
            if (line.empty())
                continue;
            (void)network.HandleFrame(vxsim::BuildFrame(static_cast<unsigned char>(line[0]) % 16, line.substr(1)),
                                      false);
        }
        return 0;
    }
    vxsim::CFrameAssembler assembler;
    const auto now = vxsim::CFrameAssembler::Clock::now();
    for (char c : rest)
        if (assembler.Feed(c, now))
            (void)network.HandleFrame(assembler.Frame(), assembler.Overflowed());
    return 0;
}
