// The link over the stand-in host's port service, with scripted replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_state.h"
#include "link/link_codec.h"
#include "link/port_link.h"
#include "osworks.h"
#include "sup_host.h"

using namespace varnx;
using namespace vxsup;

namespace {

// Drives a port link through grant, send, reply and release with no real line behind it. The
// fixture binds the host's services, builds one block and brings its link to the granted phase;
// the tests then call LinkSend and play the device by feeding text to LinkPortEvent. Frames reads
// what went out from the host's journal, while Capture gathers the reported events. The grant
// itself is reported too, so it is event 0 until a test clears the list.
std::vector<LinkEvent> g_events;
std::vector<std::string> g_data;

void Capture(BlockState &, const LinkEvent &e) {
    g_events.push_back(e);
    g_data.emplace_back(e.data);
}

// Builds a good reply: a 12-character body becomes 16 characters with the A, two checksum
// characters and the carriage return. The checksum covers the body alone.
std::string Answer(const std::string &body) {
    char sum[2];
    WireChecksum(body, sum);
    return "A" + body + std::string(sum, 2) + "\r";
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BindServices());
        ASSERT_TRUE(SetUpBlock(&block));
        state = StateOf(&block);
        link = state->link;
        g_events.clear();
        g_data.clear();
        SetLinkReport(&Capture);
        ASSERT_EQ(LinkRequest(*link), 1);
        EXPECT_EQ(link->phase, kLinkRequested);
        // Event 0 with no data is the grant; Reply uses event 1 for received text.
        LinkPortEvent(*link, 0, reinterpret_cast<const uint8_t *>("x"), 0);
        EXPECT_EQ(link->phase, kLinkGranted);
    }
    void TearDown() override {
        // The report is removed first, so freeing the block can't add events, and the heap balance
        // is read only after the state is freed.
        SetLinkReport(nullptr);
        FreeBlockState(&block);
        EXPECT_EQ(host.HeapBalance(), 0u);
    }
    void Reply(const std::string &text) {
        LinkPortEvent(*link, 1, reinterpret_cast<const uint8_t *>(text.data()), int32_t(text.size()));
    }
    std::vector<std::string> Frames() const {
        std::vector<std::string> out;
        for (const auto &l : host.journal)
            if (l.rfind("1266 send ", 0) == 0)
                out.push_back(l.substr(l.rfind(' ') + 1));
        return out;
    }
    CSupHost host;
    SupBlock &block = host.AddBlock("LINE");
    BlockState *state = nullptr;
    PortLink *link = nullptr;
    const char *read = ">03!G0003";
};

} // namespace

TEST_F(LinkTest, GrantIsReportedAndReleaseOnlyWhenIdle) {
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kLinkEventGranted);
    EXPECT_NE(g_events[0].grant, nullptr);
    LinkSend(*link, kSendCommand, read, 9, 12, 0x3);
    LinkRelease(*link); // a command is outstanding
    EXPECT_FALSE(host.Journaled("1265 releasePort"));
    Reply(Answer("000001230456"));
    LinkRelease(*link);
    EXPECT_TRUE(host.Journaled("1265 releasePort"));
    EXPECT_EQ(link->phase, kLinkIdle);
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[1].kind, kLinkEventReply);
    EXPECT_EQ(g_data[1], "000001230456");
    EXPECT_EQ(g_events[2].kind, kLinkEventReleased);
}

TEST_F(LinkTest, PowerUpClearAndQCommandPrecedeTheRead) {
    // A pending Q for device 3 adds an exchange before the read, so the command takes three
    // replies, the data last.
    state->sendQ[3] = 1;
    LinkSend(*link, kSendClearRead, read, 9, 12, 0x3);
    Reply("A\r");
    EXPECT_EQ(state->powerUpCleared[3], 1u);
    Reply("A\r");
    EXPECT_EQ(state->sendQ[3], 0u);
    Reply(Answer("000001230456"));
    EXPECT_EQ(Frames(), (std::vector<std::string>{">03AA4", ">03!Q020097", ">03!G00038E"}));
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].kind, kLinkEventReply);
    EXPECT_EQ(link->phase, kLinkGranted);
}

TEST_F(LinkTest, FailuresRetryOrEndTheCommand) {
    std::string badSum = Answer("000001230456");
    // Index 13 is the first checksum character, after the A at 0 and the data at 1 to 12. The swap
    // makes sure that it differs.
    badSum[13] = badSum[13] == '0' ? '1' : '0';
    // The frame count is the first send plus the retries, so 4 retries give 5 frames and 1 gives
    // 2; the hot-swap reply is the exception and uses none.
    struct Case {
        const char *name;
        uint32_t retries;
        std::string reply;
        size_t frames;
        uint32_t code;
    } cases[] = {
        {"wrong checksum retried", 4, badSum, 5, kLinkBadChecksum},
        {"no retries", 0, badSum, 1, kLinkBadChecksum},
        {"silence", 4, "", 5, kLinkNoReply},
        {"hot-swapped ends at once", 4, "N88\r", 1, kLinkHotSwapped},
        {"question mark", 1, Answer("0000?1230456"), 2, kLinkQuestion},
    };
    for (const Case &c : cases) {
        host.journal.clear();
        g_events.clear();
        link->retries = c.retries;
        LinkSend(*link, kSendCommand, read, 9, 12, 0x3);
        for (size_t i = 0; i < 6 && g_events.empty(); ++i)
            Reply(c.reply);
        EXPECT_EQ(Frames(), std::vector<std::string>(c.frames, ">03!G00038E")) << c.name;
        ASSERT_EQ(g_events.size(), 1u) << c.name;
        EXPECT_EQ(g_events[0].kind, kLinkEventFailed) << c.name;
        EXPECT_EQ(g_events[0].code, c.code) << c.name;
        EXPECT_STREQ(g_events[0].commandId, "03!G") << c.name;
        EXPECT_EQ(link->phase, kLinkGranted) << c.name;
    }
}

TEST_F(LinkTest, PowerFailForgetsTheClearsOfTheTens) {
    for (unsigned d = 0; d < 12; ++d)
        state->powerUpCleared[d] = 1;
    link->retries = 0;
    LinkSend(*link, kSendCommand, read, 9, 12, 0x3);
    Reply("N00\r");
    // Device 3 reported the power failure, yet the flags of 0 to 9 are all dropped; 10 belongs to
    // the next ten and keeps its flag.
    for (unsigned d = 0; d < 10; ++d)
        EXPECT_EQ(state->powerUpCleared[d], 0u) << d;
    EXPECT_EQ(state->powerUpCleared[10], 1u);
}

TEST_F(LinkTest, FailingChannelsAreAskedForBeforeTheValues) {
    // The first four digits are a mask of failing channels: 0004 is bit 2, channel 02 in the alarm
    // text. Four values of four digits follow for mask F, which makes the 20 characters expected.
    const std::string data = "0004" + std::string(16, '1');
    LinkSend(*link, kSendCommand, ">03!G000F", 9, 20, 0xF);
    Reply(Answer(data));
    EXPECT_EQ(Frames().back(), ">03!O000497");
    EXPECT_EQ(g_events.size(), 1u); // nothing posted yet
    Reply("A4\r");
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].kind, kLinkEventReply);
    EXPECT_EQ(g_data[1], data);
    EXPECT_EQ(state->channelError[3], 1u);
    ASSERT_EQ(host.alarms.size(), 1u);
    EXPECT_EQ(host.alarms[0]->text, "Channel specific error: dev:003,ch:02,err:4 ");

    // A later answer with no failing digit clears the channel alarm.
    LinkSend(*link, kSendCommand, ">03!G000F", 9, 20, 0xF);
    Reply(Answer(data));
    Reply("A0\r");
    EXPECT_EQ(state->channelError[3], 0u);
    EXPECT_FALSE(host.alarms[0]->raised);
}
