// The output members' command texts, as the link sends them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "link/link_codec.h"
#include "poll/output_frames.h"

using namespace varnx;

namespace {

// The frame the link makes of a command text.
std::string Sent(std::string_view command) {
    // BuildFrame fills the array while the string's arguments are evaluated. The order of the two
    // does not matter, because data() is the same before and after.
    std::array<char, 256> frame{};
    return std::string(frame.data(), BuildFrame(frame, kSendOutput, command, 0));
}

} // namespace

// Values are limited to 0 to 65535 and then cut to whole numbers: 1234.9 becomes 1234, or 04D2.
// Without the limit, 70000 could wrap to 1170 in hexadecimal. NaN has no place in the range and is
// sent as 0.
TEST(OutputFrames, AnalogValuesAreClampedBeforeTruncation) {
    struct Case {
        double value;
        const char *command;
    } cases[] = {
        {1234.9, ">03!I000104D2"}, {70000, ">03!I0001FFFF"}, {-5, ">03!I00010000"},
        {NAN, ">03!I00010000"},    {INFINITY, ">03!I0001FFFF"}, {-INFINITY, ">03!I00010000"},
    };
    for (const Case &c : cases) {
        std::array<char, 32> out{};
        const size_t n = AnalogOutputCommand(out, 3, 0, c.value);
        EXPECT_EQ(std::string(out.data(), n), c.command) << c.value;
    }
    std::array<char, 32> out{};
    EXPECT_EQ(Sent({out.data(), AnalogOutputCommand(out, 3, 0, 70000)}), ">03!I0001FFFFA6\r");
}

TEST(OutputFrames, DiscreteAndMultiBitOutputs) {
    std::array<char, 32> out{};
    // The first four digits select the channel as a bit, 0002 for channel 1, and the last four
    // hold FFFF for on or 0000 for off.
    EXPECT_EQ(std::string(out.data(), DiscreteOutputCommand(out, 4, 1, true)), ">04!M0002FFFF");
    EXPECT_EQ(std::string(out.data(), DiscreteOutputCommand(out, 4, 15, false)), ">04!M80000000");
    EXPECT_EQ(Sent({out.data(), MultiOutputCommand(out, 12, 0x00F0, 5)}), ">0C!M00F000507C\r");
    // The command text has 13 characters, yet a buffer of 13 is refused: unlike BuildFrame, this
    // function wants more room than the text itself.
    std::array<char, 13> tight{};
    EXPECT_EQ(MultiOutputCommand(tight, 12, 0x00F0, 5), 0u);
}

TEST(OutputFrames, BitsSpreadOverTheMaskAndGatherBack) {
    // The lowest value bit goes to the lowest set mask bit: 5 is 101, so bits 4 and 6 are set and
    // 5 is not, giving 0050.
    EXPECT_EQ(SpreadBits(0x00F0, 5), 0x0050);
    EXPECT_EQ(SpreadBits(0x8101, 0x7), 0x8101);
    // The mask's bits are 0, 8 and 15. The value 6 leaves out the first and sets the other two.
    EXPECT_EQ(SpreadBits(0x8101, 0x6), 0x8100);
    EXPECT_EQ(SpreadBits(0x000F, 0x30), 0x0000); // bits beyond the mask are dropped
    EXPECT_EQ(GatherBits(0x8101, 0x8100), 0x6u);
    // Bits outside the mask are ignored: FF5F keeps only 0050 under 00F0, which gathers to 5.
    EXPECT_EQ(GatherBits(0x00F0, 0xFF5F), 0x5u);
}
