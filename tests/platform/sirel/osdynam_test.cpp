// The tagged value: conversions, equality and copies.
#include <sirel/osdynam.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// One optional per getter, in the order bool, double, integer, text. A row's brace list fills them
// by position, so {true, 12.5, 12, " 12.5 "} reads in that order and a bare {} expects all four
// conversions to fail.
struct Expect {
    std::optional<bool> b;
    std::optional<double> d;
    std::optional<int64_t> i;
    std::optional<std::string> text;
};

TEST(OsdValue, Conversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        OsdValue value;
        WORD type;
        Expect want; // nullopt: the conversion fails
    } cases[] = {
        {"empty", OsdValue(), OSD_EMPTY, {}},
        {"true", OsdValue(true), OSD_BOOL, {true, 1.0, 1, "1"}},
        {"false", OsdValue(false), OSD_BOOL, {false, 0.0, 0, "0"}},
        {"double", OsdValue(-2.75), OSD_DOUBLE, {true, -2.75, -2, "-2.75"}},
        {"zero double", OsdValue(0.0), OSD_DOUBLE, {false, 0.0, 0, "0"}},
        {"tenth", OsdValue(0.1), OSD_DOUBLE, {true, 0.1, 0, "0.1"}},
        {"huge double", OsdValue(1e30), OSD_DOUBLE, {true, 1e30, std::nullopt, "1e+30"}},
        {"integer", OsdValue(int64_t{-42}), OSD_INTEGER, {true, -42.0, -42, "-42"}},
        {"number text", OsdValue::Ansi(" 12.5 "), OSD_ANSI, {true, 12.5, 12, " 12.5 "}},
        {"integer text", OsdValue::Ansi("9007199254740993"), OSD_ANSI,
         {true, 9007199254740992.0, 9007199254740993, "9007199254740993"}},
        {"word text", OsdValue::Ansi("TRUE"), OSD_ANSI, {true, std::nullopt, std::nullopt, "TRUE"}},
        {"other text", OsdValue::Ansi("abc"), OSD_ANSI, {std::nullopt, std::nullopt, std::nullopt, "abc"}},
        {"8-bit text", OsdValue::Ansi("\xE9t\xE9"), OSD_ANSI, {std::nullopt, std::nullopt, std::nullopt, "\xE9t\xE9"}},
        {"wide number", OsdValue::Wide(u"-3"), OSD_UNICODE, {true, -3.0, -3, "-3"}},
        {"wide beyond 8 bits", OsdValue::Wide(u"\u20AC"), OSD_UNICODE, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.Type(), c.type);
        bool b = false;
        double d = 0;
        int64_t i = 0;
        std::string s;
        // Whether a getter succeeds is compared before its value, and with ASSERT, so the optional
        // is dereferenced only when a value is expected. A mismatch ends the whole test, not just
        // this row.
        ASSERT_EQ(c.value.GetBool(b), c.want.b.has_value());
        if (c.want.b) {
            EXPECT_EQ(b, *c.want.b);
        }
        ASSERT_EQ(c.value.GetDouble(d), c.want.d.has_value());
        if (c.want.d) {
            // The comparison is exact. The text 9007199254740993 is 2^53 + 1, which a double
            // cannot hold, so GetDouble has to give 9007199254740992 while GetInteger below keeps
            // the last digit.
            EXPECT_EQ(d, *c.want.d);
        }
        ASSERT_EQ(c.value.GetInteger(i), c.want.i.has_value());
        if (c.want.i) {
            // Fractions are cut towards zero: -2.75 gives -2, and 0.1 gives 0 although GetBool
            // calls it true. 1e30 does not fit into 64 bits, so its row expects a failure and not
            // a clamped number.
            EXPECT_EQ(i, *c.want.i);
        }
        ASSERT_EQ(c.value.GetAnsi(s), c.want.text.has_value());
        if (c.want.text) {
            EXPECT_EQ(s, *c.want.text);
        }
    }

    // A NaN stays a double but is neither true nor false, nor an integer.
    bool b = false;
    int64_t i = 0;
    double d = 0;
    // NaN stands outside the table because it is unequal to itself, so the EXPECT_EQ on the double
    // would fail even for a correct result; isnan is used instead.
    EXPECT_FALSE(OsdValue(nan).GetBool(b));
    EXPECT_FALSE(OsdValue(nan).GetInteger(i));
    ASSERT_TRUE(OsdValue(nan).GetDouble(d));
    EXPECT_TRUE(std::isnan(d));

    std::u16string w;
    // The byte 0xE9 widens to the code unit with the same number. The euro sign has no 8-bit form
    // here, so GetAnsi fails for it in the table, while GetWide hands it back unchanged.
    ASSERT_TRUE(OsdValue::Ansi("\xE9").GetWide(w));
    EXPECT_EQ(w, u"\u00E9");
    ASSERT_TRUE(OsdValue::Wide(u"\u20AC").GetWide(w));
    EXPECT_EQ(w, u"\u20AC");
    EXPECT_FALSE(OsdValue().GetWide(w));
}

// The row with 9.2233720368547758e18 holds 2^63, one more than the largest int64_t. Turning that
// integer into a double would round it up to 2^63 and make the two look equal, so a comparison
// between integer and double must not go through double alone.
TEST(OsdValue, EqualityIsNumericAmongNumbersAndExactAmongTexts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        OsdValue a, b;
        bool equal;
    } cases[] = {
        {OsdValue(), OsdValue(), true},
        {OsdValue(), OsdValue(0.0), false},
        {OsdValue(true), OsdValue(1.0), true},
        {OsdValue(true), OsdValue(int64_t{1}), true},
        {OsdValue(false), OsdValue(0.0), true},
        {OsdValue(int64_t{3}), OsdValue(3.0), true},
        {OsdValue(int64_t{3}), OsdValue(3.5), false},
        // 2^53 + 1 has no double; the nearest double must not compare equal.
        {OsdValue(int64_t{9007199254740993}), OsdValue(9007199254740992.0), false},
        {OsdValue(9.2233720368547758e18), OsdValue(std::numeric_limits<int64_t>::max()), false},
        {OsdValue(nan), OsdValue(nan), false},
        {OsdValue(1.5), OsdValue(1.5), true},
        {OsdValue::Ansi("abc"), OsdValue::Ansi("abc"), true},
        {OsdValue::Ansi("abc"), OsdValue::Ansi("abd"), false},
        {OsdValue::Ansi("\xE9"), OsdValue::Wide(u"\u00E9"), true},
        {OsdValue::Ansi("ab"), OsdValue::Wide(u"abc"), false},
        {OsdValue::Ansi("1"), OsdValue(int64_t{1}), false},
        {OsdValue::Ansi(""), OsdValue(), false},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const auto &c = cases[n];
        // Each pair is compared both ways round, since the operands often differ in type and the
        // result must not depend on which one stands on the left.
        EXPECT_EQ(c.a == c.b, c.equal) << "case " << n;
        EXPECT_EQ(c.b == c.a, c.equal) << "case " << n << " reversed";
    }
}

TEST(OsdValue, CopiesAndAssignmentsAreIndependent)
{
    OsdValue a = OsdValue::Ansi("first");
    OsdValue b = a;
    a.SetAnsi("second");
    std::string s;
    ASSERT_TRUE(b.GetAnsi(s));
    EXPECT_EQ(s, "first");
    // Assignment replaces the text b already held. Changing a to a double afterwards must leave
    // both the text and the type of b as they were.
    b = a;
    a.SetDouble(2.0);
    EXPECT_EQ(b, OsdValue::Ansi("second"));
    EXPECT_EQ(a.Type(), OSD_DOUBLE);
    OsdValue moved = std::move(b);
    // Only the target of the move is looked at; b is not read again, so nothing is required of a
    // moved-from value.
    EXPECT_EQ(moved, OsdValue::Ansi("second"));
    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(OsdValue::Wide(u"four").TextLength(), 4u);
    EXPECT_EQ(OsdValue(4.0).TextLength(), 0u);
}

} // namespace
