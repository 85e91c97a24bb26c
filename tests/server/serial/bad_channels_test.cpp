// Evaluation of a module's bad channel status word and cause digits into one
// status per item.
#include <gtest/gtest.h>

#include <array>

#include "module_fixtures.h"
#include "serial/bad_channels.h"

namespace {

// Two channels whose error list holds numbers too large for the plain form
// (0x70) or for either form (0xA0), and a channel with a single error.
const char *const kLargeCodes = R"(
[module]
type_id = 0x0192
name = VX-TESTL
[channel]
type = 0x0013
count = 2
kind = 2
width = 16
[error]
code = 0x70
text = Large
[error]
code = 0xA0
text = Too large
[channel]
type = 0x0014
count = 2
kind = 2
width = 16
[error]
code = 0x05
text = Only one
)";

class BadChannels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_vx3108 = FixtureModule("vx3108.mis"); // points 0-7: errors 0x10, 0x11
        s_large = DescribedModule(kLargeCodes);
    }
    static void TearDownTestSuite()
    {
        s_vx3108.reset();
        s_large.reset();
    }
    static std::shared_ptr<CModule> s_vx3108;
    static std::shared_ptr<CModule> s_large;
};
std::shared_ptr<CModule> BadChannels::s_vx3108;
std::shared_ptr<CModule> BadChannels::s_large;

TEST_F(BadChannels, StatusOfOneItem)
{
    const CModule *vx3108 = s_vx3108.get();
    const CModule *large = s_large.get();
    struct Case {
        const char *name;
        WORD s;
        const char *t;
        WORD mask;
        DWORD count;
        const CModule *module;
        DWORD status;
    } const cases[] = {
        {"bad channel outside the mask", 0x0004, "3", 0x0003, 2, vx3108, 0},
        {"cause digit 0", 0x0001, "0", 0x0001, 1, vx3108, 0},
        {"one channel unconfigured", 0x0001, "3", 0x0001, 1, vx3108, 33440},
        {"one of two unconfigured", 0x0001, "3", 0x0003, 2, vx3108, 33446},
        {"three channels, mixed digits, all bad", 0x0007, "311", 0x0007, 3, vx3108, 33436},
        {"three channels, mixed digits, some good", 0x0003, "31", 0x0007, 3, nullptr, 33443},
        {"specific error A from the module", 0x0001, "1", 0x0001, 1, vx3108, 33486 + 0x10},
        {"specific error B from the module", 0x0001, "2", 0x0001, 1, vx3108, 33486 + 0x11},
        {"specific error A, some good", 0x0002, "1", 0x0003, 2, vx3108, 33586 + 0x10},
        {"specific error B, some good", 0x0002, "2", 0x0003, 2, vx3108, 33586 + 0x11},
        {"specific error A without module", 0x0001, "1", 0x0001, 1, nullptr, 33438},
        {"specific error B without module", 0x0001, "2", 0x0001, 1, nullptr, 33439},
        {"specific error A without module, some good", 0x0001, "1", 0x0003, 2, nullptr, 33444},
        {"specific error B without module, some good", 0x0001, "2", 0x0003, 2, nullptr, 33445},
        {"count 0 skips the module", 0x0001, "1", 0x0001, 0, vx3108, 33438},
        {"point without a channel type", 0x0100, "1", 0x0100, 1, vx3108, 33438},
        {"error list lacks the position", 0x0004, "2", 0x0004, 1, large, 33439},
        {"number too large for the plain form", 0x0001, "1", 0x0001, 1, large, 33438},
        {"the same number, some good", 0x0001, "1", 0x0003, 2, large, 33586 + 0x70},
        {"number too large for either form", 0x0001, "2", 0x0003, 2, large, 33445},
        {"other digit", 0x0001, "7", 0x0001, 1, vx3108, 33436},
        {"other digit, some good", 0x0001, "F", 0x0003, 2, vx3108, 33443},
        {"lower-case hex digit", 0x0001, "a", 0x0001, 1, vx3108, 33436},
        {"not a hex digit", 0x0001, "?", 0x0001, 1, vx3108, 33436},
        {"too few cause digits", 0x0003, "1", 0x0002, 1, vx3108, 33436},
        {"no cause digits", 0x0001, "", 0x0001, 1, vx3108, 33436},
        // The lowest bad channel's digit is rightmost; the item's channel
        // takes its digit by the bad channels below it.
        {"digit of a higher channel", 0x0006, "31", 0x0004, 1, vx3108, 33440},
        {"digit of a lower channel", 0x0006, "31", 0x0002, 1, vx3108, 33486 + 0x10},
        // Only the digits of the item's own channels count: channel 1 ("1")
        // is not in the mask, so channels 0 and 2 agree.
        {"digits outside the mask do not count", 0x0007, "313", 0x0005, 2, vx3108, 33440},
    };
    for (const Case &c : cases) {
        const VXBadChannelReport report{c.s, c.t, c.module};
        EXPECT_EQ(BadChannelStatus(report, {c.mask, c.count}), c.status) << c.name;
    }
}

TEST_F(BadChannels, BatchEvaluatesEachMemberAndAnswersBadChannelStatus)
{
    // Channels 0 ("1") and 2 ("3") bad; the members read 0, 2 and 3.
    const VXBadChannelReport report{0x0005, "31", s_vx3108.get()};
    const std::array<VXBadChannelItem, 3> members{{{0x0001, 1}, {0x0004, 1}, {0x0008, 1}}};
    std::array<DWORD, 3> status{99, 99, 99};
    EXPECT_EQ(EvaluateBadChannels(report, members, status), 33436u);
    EXPECT_EQ(status, (std::array<DWORD, 3>{33486 + 0x10, 33440, 0}));

    EXPECT_EQ(EvaluateBadChannels(report, {}, {}), 33436u); // a batch without members
}

} // namespace
