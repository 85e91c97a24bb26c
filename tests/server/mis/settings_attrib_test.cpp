/*
 * Exercises CVXAttrib in both directions: values set one by one must build a fixed text, and that
 * text must parse back to the same values. ParseText takes a text with masks, flags and values
 * interleaved, while ParseReply gets the values in a second string and must reach the same state.
 * A refused parse has to leave the holder as it was, so the tests look at its texts or its
 * unchanged flag afterwards.
 */
#include <gtest/gtest.h>

#include "mis/settings_attrib.h"

namespace {

// Channel mask 0009 names channels 3 and 0. Channel 3 follows with attribute mask 0005, range flag
// 1, values 01 (attribute 2) and 05 (attribute 0) and range 0A; channel 0 has mask 0002, flag 0
// and value 02.
const char kExample[] = "00090005101050A0002002";

TEST(VXAttrib, BuildsTheStoredFormChannelsAndBitsHighestFirst)
{
    CVXAttrib a;
    a.SetAttribute(3, 0, 0x05);
    a.SetAttribute(3, 2, 0x01);
    a.SetRange(3, 0x0A);
    a.SetAttribute(0, 1, 0x02);
    EXPECT_FALSE(a.IsUnchanged());
    EXPECT_EQ(a.BuildText(), kExample);
    EXPECT_EQ(a.GetText(), kExample);
}

TEST(VXAttrib, ParsesTheStoredForm)
{
    CVXAttrib a;
    ASSERT_TRUE(a.ParseText(kExample));
    EXPECT_FALSE(a.IsUnchanged());
    EXPECT_EQ(a.GetChannelMask(), 0x0009u);
    EXPECT_EQ(a.GetAttribute(3, 0), 0x05);
    EXPECT_EQ(a.GetAttribute(3, 2), 0x01);
    EXPECT_EQ(a.GetAttributeMask(3), 0x0005);
    EXPECT_TRUE(a.HasRange(3));
    EXPECT_EQ(a.GetRange(3), 0x0A);
    EXPECT_EQ(a.GetAttribute(0, 1), 0x02);
    EXPECT_FALSE(a.HasRange(0));
    EXPECT_TRUE(a.IsChannelEmpty(1));
    EXPECT_FALSE(a.IsChannelEmpty(0));
    EXPECT_EQ(a.BuildText(), kExample);
}

TEST(VXAttrib, EmptyTextAndNoChannelLeaveTheHolderUnchanged)
{
    for (const char *text : {"", "0000"}) {
        CVXAttrib a;
        EXPECT_TRUE(a.ParseText(text));
        EXPECT_TRUE(a.IsUnchanged());
        EXPECT_EQ(a.GetText(), "0000");
        EXPECT_EQ(a.BuildText(), "0000");
    }
}

TEST(VXAttrib, RefusesDamagedTextsWithoutChangingAnything)
{
    const char *cases[] = {
        "000",                     // mask cut short
        "0009000510105",           // channel 3's values cut short
        "00090005101050A000200",   // channel 0's value cut short
        "0009000520105",           // range flag 2
        "0009000G101050A0002002",  // non-hex digit
    };
    for (const char *text : cases) {
        CVXAttrib a;
        // A valid text goes in first, so a refused parse that cleared or half filled the holder
        // would show.
        ASSERT_TRUE(a.ParseText("00010001003"));
        EXPECT_FALSE(a.ParseText(text)) << text;
        EXPECT_EQ(a.GetText(), "00010001003");
        EXPECT_EQ(a.BuildText(), "00010001003") << text;
    }
}

TEST(VXAttrib, ReplyFormFillsValuesFromTheReply)
{
    CVXAttrib a;
    ASSERT_TRUE(a.ParseReply("0009" "00051" "00020", "01050A" "02"));
    EXPECT_EQ(a.BuildText(), kExample);
    CVXAttrib b;
    // Channel 0 announces one value, but the reply ends after channel 3's range.
    EXPECT_FALSE(b.ParseReply("0009" "00051" "00020", "01050A"));
    EXPECT_TRUE(b.IsUnchanged());
}

TEST(VXAttrib, FieldsAreMaskedToTheirWidthAndChannelsBounded)
{
    CVXAttrib a;
    EXPECT_TRUE(a.SetAttribute(15, 15, 0x1AB));
    EXPECT_TRUE(a.SetRange(15, 0x1FF));
    EXPECT_FALSE(a.SetAttribute(16, 0, 1));
    EXPECT_FALSE(a.SetAttribute(0, 16, 1));
    EXPECT_FALSE(a.SetRange(-1, 1));
    EXPECT_EQ(a.BuildText(), "8000" "8000" "1" "AB" "FF");
    a.SetUnchanged(true);
    EXPECT_TRUE(a.IsUnchanged());
}

} // namespace
