/*
 * Pins the text form of CVXWatchdog: a 14-digit header followed by four digits per channel value.
 * A new holder builds nothing until Init or ParseText succeeds, and a refused text leaves it in
 * that state. Edits through the setters must show up in the next BuildText.
 */
#include <gtest/gtest.h>

#include "mis/settings_watchdog.h"

namespace {

TEST(VXWatchdog, NewHolderBuildsTheEmptyText)
{
    CVXWatchdog w;
    EXPECT_TRUE(w.IsUnchanged());
    EXPECT_EQ(w.BuildText(), "");
}

TEST(VXWatchdog, InitParsesTheZeroTextAndMarksTheHolderChanged)
{
    CVXWatchdog w;
    ASSERT_TRUE(w.Init(4));
    EXPECT_EQ(w.GetText(), "000000000400000000000000000000");
    EXPECT_FALSE(w.IsUnchanged());
    EXPECT_EQ(w.BuildText(), "000000000400000000000000000000");
}

TEST(VXWatchdog, ParsesFieldsAndValuesHighestChannelFirst)
{
    CVXWatchdog w;
    // The fields are enable 01, a second byte 00, delay 01F4, value count 03 and channel mask 0005
    // (channels 2 and 0). The values run from channel 2 down to channel 0, so the last one, 0001,
    // is channel 0's.
    ASSERT_TRUE(w.ParseText("01" "00" "01F4" "03" "0005" "0003" "0002" "0001"));
    EXPECT_TRUE(w.IsEnabled());
    EXPECT_EQ(w.GetDelay(), 0x1F4u);
    EXPECT_EQ(w.GetValueCount(), 3u);
    EXPECT_EQ(w.GetValue(0), 1u);
    EXPECT_EQ(w.GetValue(2), 3u);
    EXPECT_TRUE(w.IsChannelEnabled(2));
    EXPECT_FALSE(w.IsChannelEnabled(1));

    // Results start with a mask of the channels covered. FormatNonZero(0, 3) covers four channels,
    // 000F, but channel 3 is beyond the three values and counts as zero, leaving 0007. A reversed
    // or too long range gives just 0000.
    struct Case {
        std::string got, want;
    } const cases[] = {
        {w.FormatValues(0, 2), "0007" "0003" "0002" "0001"},
        {w.FormatValues(1, 1), "0002" "0002"},
        {w.FormatValues(2, 1), "0000"},
        {w.FormatValues(0, 16), "0000"},
        {w.FormatNonZero(0, 3), "000F" "0007"},
        {w.FormatEnableMask(), "0007" "0005"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);

    w.SetValue(1, 0x12345); // keeps the low 16 bits
    w.SetEnable(1, true);
    w.SetEnable(0, false);
    // Enabling channel 1 and disabling channel 0 turns mask 0005 into 0006.
    EXPECT_EQ(w.BuildText(), "01" "00" "01F4" "03" "0006" "0003" "2345" "0001");
    EXPECT_FALSE(w.SetValue(16, 1));
    EXPECT_EQ(w.GetValue(16), 0u);
}

TEST(VXWatchdog, RefusesMoreThanSixteenValuesAndShortTexts)
{
    std::string seventeen = "00000000" "11" "0000";
    for (int i = 0; i < 17; ++i)
        seventeen += "0000";
    const std::string cases[] = {seventeen, "0000000002000000", "000000", "0000000001000G0000"};
    for (const std::string &text : cases) {
        CVXWatchdog w;
        EXPECT_FALSE(w.ParseText(text)) << text;
        EXPECT_TRUE(w.IsUnchanged());
        EXPECT_EQ(w.BuildText(), "");
    }
    CVXWatchdog w;
    EXPECT_FALSE(w.Init(17));
    EXPECT_TRUE(w.Init(16));
    EXPECT_EQ(w.BuildText().size(), 14u + 16 * 4);
}

} // namespace
