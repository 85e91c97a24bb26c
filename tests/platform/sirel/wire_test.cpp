// The session wire protocol: frames, messages and their limits.
#include <sirel/sirelwire.h>

#include <gtest/gtest.h>

namespace {

using namespace sirel::wire;

// Drops the four-byte length prefix that Encode puts in front, because Decode takes the body
// alone. A frame shorter than four bytes would make substr throw.
std::string Body(const std::string &frame) { return frame.substr(4); }

TEST(Wire, EveryMessageSurvivesTheRoundTrip)
{
    const Message messages[] = {
        Hello{},
        Welcome{},
        Subscribe{7, u"VX\\1MX\\00"},
        Unsubscribe{7},
        Write{9, {{7, OsdValue(true)}, {8, OsdValue(-1.5)}, {9, OsdValue::Ansi("00FF")}, {10, OsdValue::Wide(u"\u20AC")}}},
        Ping{3},
        Confirm{7},
        Data{7, 7, OsdValue(int64_t{-5}), 0x0C000020u, 0x01D2000011112222ull},
        Data{7, 2, OsdValue(), 0x20u, 0},
        Data{7, 1, OsdValue(), 0, 0},
        WriteAck{9, static_cast<int32_t>(0x8ABC0006u)},
        Pong{3},
        Status{7, 20, static_cast<int32_t>(0x8ABC0004u)},
    };
    for (size_t n = 0; n < std::size(messages); ++n) {
        auto frame = Encode(messages[n]);
        ASSERT_TRUE(frame) << n;
        auto decoded = Decode(Body(*frame));
        ASSERT_TRUE(decoded) << n;
        EXPECT_EQ(decoded->index(), messages[n].index()) << n;
        // Comparing the re-encoded frame with the first catches a field that Decode loses. A field
        // that Encode itself drops would still pass, so one message is also checked field by field
        // below.
        EXPECT_EQ(Encode(*decoded), frame) << n;
    }
    // Index 7 is the first Data in the table, the one with flags 7 and with value, status and time
    // all filled in.
    auto d = Decode(Body(*Encode(messages[7])));
    const auto &data = std::get<Data>(*d);
    EXPECT_EQ(data.value, OsdValue(int64_t{-5}));
    EXPECT_EQ(data.status, 0x0C000020u);
    EXPECT_EQ(data.time, 0x01D2000011112222ull);
}

TEST(Wire, SplitterCutsFramesAndRefusesBadLengths)
{
    const std::string a = *Encode(Ping{1}), b = *Encode(Subscribe{2, u"GL\\Flow"});
    const std::string stream = a + b;
    FrameSplitter s;
    std::vector<std::string> bodies;
    std::string body;
    for (char c : stream) { // one byte at a time
        // Single bytes make the splitter pause at every possible cut, inside the length as well as
        // inside a body.
        s.Feed(std::span<const char>(&c, 1));
        while (s.Next(body) == FrameSplitter::Result::Frame)
            bodies.push_back(body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{Body(a), Body(b)}));
    EXPECT_EQ(s.Buffered(), 0u);

    // The limit itself is allowed: kMaxFrame gives NeedMore since only the length has arrived, and
    // one more is Bad before any body is fed. 0xFFFFFFFF also covers wrapping, as adding 4 to it
    // in 32 bits gives 3.
    struct Case {
        uint32_t length;
        FrameSplitter::Result first;
    } cases[] = {{0, FrameSplitter::Result::Bad},
                 {kMaxFrame + 1, FrameSplitter::Result::Bad},
                 {0xFFFFFFFFu, FrameSplitter::Result::Bad},
                 {kMaxFrame, FrameSplitter::Result::NeedMore}};
    for (const auto &c : cases) {
        FrameSplitter t;
        const char len[4] = {char(c.length), char(c.length >> 8), char(c.length >> 16), char(c.length >> 24)};
        t.Feed(len);
        EXPECT_EQ(t.Next(body), c.first) << c.length;
    }
}

TEST(Wire, MalformedBodiesAreRefused)
{
    const std::string ping = Body(*Encode(Ping{1}));
    const std::string text = Body(*Encode(Data{1, 1, OsdValue::Ansi("abc"), 0, 0}));
    const std::string flag = Body(*Encode(Data{1, 1, OsdValue(true), 0, 0}));
    std::string longName = Body(*Encode(Subscribe{1, std::u16string(kMaxName, u'a')}));
    longName[5] = char(0x00), longName[6] = char(0x01); // claims 256 characters
    std::string badBool = flag;
    badBool.back() = 2;
    std::string longText = text;
    longText[11] = 4; // claims 4 characters, carries 3
    std::string badFlags = text;
    // Byte 5 follows the type byte and the four-byte id. The value 8 lies outside the flags 0 to
    // 7.
    badFlags[5] = 8;
    // Id 1 in four little-endian bytes, then an entry count of zero. The explicit length 7 keeps
    // the zero bytes in the string.
    const std::string emptyWrite = std::string("\x04\x01\x00\x00\x00\x00\x00", 7);

    const std::string cases[] = {
        "",            "\x7F",       ping + "x",      ping.substr(0, 3), longName,
        badBool,       longText,     badFlags,        emptyWrite,
    };
    for (size_t n = 0; n < std::size(cases); ++n)
        EXPECT_FALSE(Decode(cases[n])) << n;
    // The unedited body still decodes, so the refusals above come from the edits.
    EXPECT_TRUE(Decode(text));
}

TEST(Wire, EncodingRefusesWhatBreaksTheLimits)
{
    EXPECT_TRUE(Encode(Subscribe{1, std::u16string(kMaxName, u'a')}));
    EXPECT_FALSE(Encode(Subscribe{1, std::u16string(kMaxName + 1, u'a')}));
    EXPECT_TRUE(Encode(Data{1, 1, OsdValue::Ansi(std::string(kMaxText, 'x')), 0, 0}));
    EXPECT_FALSE(Encode(Data{1, 1, OsdValue::Ansi(std::string(kMaxText + 1, 'x')), 0, 0}));
    EXPECT_FALSE(Encode(Data{1, 8, OsdValue(), 0, 0}));
    EXPECT_FALSE(Encode(Write{1, {}}));
    Write many{1, std::vector<WriteEntry>(kMaxGroup + 1, WriteEntry{1, OsdValue(1.0)})};
    EXPECT_FALSE(Encode(many));
    // Leaves exactly kMaxGroup entries, the largest group accepted.
    many.entries.pop_back();
    EXPECT_TRUE(Encode(many));
    // A group of long texts that would make a frame above the limit.
    Write big{1, std::vector<WriteEntry>(5, WriteEntry{1, OsdValue::Ansi(std::string(kMaxText, 'x'))})};
    // Each text alone is within kMaxText, so it is the sum that is refused.
    EXPECT_FALSE(Encode(big));
}

} // namespace
