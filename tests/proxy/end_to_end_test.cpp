// The proxy with the real server library on a simulated serial network,
// driven by the dataflow stand-in host: values arrive, the shut-down ends
// every advise once more, and writes from a second host thread during the
// shut-down neither hang nor crash the host.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "../server/serialitems/serial_fixture.h"
#include "host_run.h"
#include "plant_file.h"

namespace {

constexpr double kSeconds1904To1970 = 2082844800.0;

double NowSince1904() { return double(::time(nullptr)) + kSeconds1904To1970; }

// The value of "name=" in a journal line.
double Field(const std::string &line, const std::string &name)
{
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1e300 : std::strtod(line.c_str() + at + name.size() + 2, nullptr);
}

TEST(ProxyEndToEnd, SerialValuesFlowAndShutDownRacesWrites)
{
    ScratchDir dir("proxye2e");
    setenv("VARNEX_REGISTRY_DIR", dir.Path("registry").c_str(), 1);
    for (const char *f : {"vx2100", "vx3108"})
        SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", f,
                        std::string(VX_TEST_DATA_DIR) + "/mis/" + f + ".mis");
    vxsim::CSerialSimulator sim(SimNetworkConfig({{3, "vx3108"}}, true));
    SetRegistryText("SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", "COM5", sim.Start());
    sim.SetValue(3, 0, 0x8000);

    const std::string plant = dir.Path("plant.hsq");
    PlantItems items;
    for (const char *channel : {"0001", "0002", "0004"})
        items.emplace_back(std::string("ch") + channel, SerialItemRecord(2, VT_R4, 2, 1, channel));
    WritePlant(plant, "serial", SerialCommRecord("COM5"), "ai", SerialDeviceRecord({3, 0x0181, 1, 2}), std::move(items));

    std::string script = "launch " + LibPath("libvarnex.so") + "\n";
    script += "start 1 Plant " + plant +
              " 1,serial\\ai,ch0001,0,0,0 2,serial\\ai,ch0002,0,0,0 3,serial\\ai,ch0004,0,0,0 "
              "4,serial\\ai,ch0001,0,1,0\n";
    // The second host thread writes while the values come and the instance shuts down.
    for (int i = 0; i < 20; ++i)
        script += "thread repeat 1 25 4 1.5\n";
    script += "await 1 KSEWriteInputQ ref=1 \nawait 1 KSEWriteInputQ ref=2 \nawait 1 KSEWriteInputQ ref=3 \n";
    script += "shutdown all\njoin\nwrite 1 4=1\n";

    const double before = NowSince1904();
    HostRun run = RunHost(dir, "vxdbhost", script);
    const double after = NowSince1904();
    SCOPED_TRACE(run.Journal());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.Count("ProxyInitServer id=1 result=1"), 1u);
    EXPECT_EQ(run.Count("await timed out"), 0u);
    for (int ref = 1; ref <= 3; ++ref) {
        auto values = run.With("KSEWriteInputQ ref=" + std::to_string(ref) + " ");
        ASSERT_GE(values.size(), 2u);
        EXPECT_NE(values.front().find(" code=0 "), std::string::npos) << values.front();
        const double t = Field(values.front(), "time");
        EXPECT_GE(t, before - 2);
        EXPECT_LE(t, after + 2);
        // The shut-down ends the advise once: "Task is terminated." as a warning.
        EXPECT_EQ(std::count_if(values.begin(), values.end(),
                                [](const std::string &v) { return v.find(" code=13205504 ") != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(run.Count("ShutdownServer result=1 remaining=0"), 1u);
    // Every write call either ran on the instance or found it gone.
    auto writes = run.With("WriteToDevice id=1 ");
    EXPECT_EQ(writes.size(), 21u);
    for (const auto &w : writes)
        EXPECT_TRUE(w.find("result=1") != std::string::npos || w.find("result=32800") != std::string::npos) << w;
    EXPECT_EQ(writes.back(), "WriteToDevice id=1 result=32800");
}

} // namespace
