// The poll engine in-process over the stand-in host, its port scripted by a
// small model of the modules: cycles, frames, posted values, alarms, outputs
// and the Poll and PollRate members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "block_state.h"
#include "link/link_codec.h"
#include "members.h"
#include "parameters.h"
#include "poll/poll_engine.h"
#include "sup_host.h"

// The tests call the block's entry points directly, in the place of the host: this one brings a
// value, the next one tells of a change in a member's use.
extern "C" int32_t ReceiveDatagram(void *block, const varnx::ValueRecord *value);
extern "C" int32_t UpdateMemberStatus(void *block, uint32_t status, void *, uint32_t code);

using namespace varnx;
using namespace vxsup;

namespace {

// Masking to 16 bits keeps the result at exactly four digits, which the fixed positions in the
// frames depend on.
std::string Hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

unsigned HexOf(const std::string &s) { return unsigned(std::stoul(s, nullptr, 16)); }

// The checksum covers the body without the leading A. It is two characters with no terminator,
// hence the explicit length when it becomes a string.
std::string Answer(const std::string &body) {
    char sum[2];
    WireChecksum(body, sum);
    return "A" + body + std::string(sum, 2) + "\r";
}

// A frame of command with its checksum (without the carriage return).
std::string F(const std::string &command) {
    // The leading > stays out of the sum. For >03A the character codes 0x30, 0x33 and 0x41 add up
    // to 0xA4, which gives >03AA4.
    char sum[2];
    WireChecksum(command.substr(1), sum);
    return command + std::string(sum, 2);
}

// The fields are member id, member code and kind. Kind 2 marks a logical value, so the flag goes
// into value.logical and not into value.number.
ValueRecord PollValue(bool on = true) {
    ValueRecord v{0, kCodePoll, 2, {}};
    v.value.logical = on;
    return v;
}

// Answers frames as the modules would: analog words per channel, one
// discrete word, a status word and the failing channels' digits. A scripted
// reply for a command (its text after the address) goes first, once.
struct FakeModules {
    struct Module {
        uint16_t status = 0;
        uint16_t analog[16] = {};
        uint16_t discrete = 0;
        std::string digits; // the answer to "!O"
    };
    // Looking up an address that no test has set creates a module with all words zero, so an
    // unprepared device still answers, with zeros.
    std::map<unsigned, Module> modules;
    // The key has neither address nor checksum, so a scripted reply goes to whichever device is
    // sent that command first.
    std::map<std::string, std::vector<std::string>> scripted; // by command, in order
    bool silent = false; // nothing but power-up clears and Q commands is answered

    // A frame is >, two address digits, the command and two checksum digits, which makes five
    // characters around the command. From >03!G00018C, 11 long, the 6 characters at position 3
    // give !G0001.
    std::string Respond(const std::string &frame) {
        const unsigned device = HexOf(frame.substr(1, 2));
        const std::string command = frame.substr(3, frame.size() - 5);
        // A reply is removed once used, and an exhausted list falls through to the normal answers.
        // Scripted replies come before the silence check, so they are given even by silent
        // modules.
        if (auto it = scripted.find(command); it != scripted.end() && !it->second.empty()) {
            const std::string reply = it->second.front();
            it->second.erase(it->second.begin());
            return reply;
        }
        if (command == "A" || command == "!Q0200")
            return "A\r";
        if (silent)
            return "";
        Module &m = modules[device];
        const std::string op = command.substr(0, 2);
        if (op == "!G") {
            const unsigned mask = HexOf(command.substr(2, 4));
            std::string body = Hex4(m.status);
            // Channel words follow the status from the highest channel down. With mask 0005 the
            // reply carries channel 2 and then channel 0, so a reader has to walk its channels in
            // the same direction.
            for (int ch = 15; ch >= 0; --ch)
                if (mask >> ch & 1)
                    body += Hex4(m.analog[ch]);
            return Answer(body);
        }
        if (op == "!K")
            return Answer(Hex4(m.status) + Hex4(m.discrete));
        if (op == "!I") {
            // The command holds a mask and one value word, and that word goes to all channels in
            // the mask.
            const unsigned mask = HexOf(command.substr(2, 4));
            for (int ch = 0; ch < 16; ++ch)
                if (mask >> ch & 1)
                    m.analog[ch] = uint16_t(HexOf(command.substr(6, 4)));
            return Answer(Hex4(m.status));
        }
        if (op == "!M") {
            const unsigned mask = HexOf(command.substr(2, 4));
            // Bits outside the mask keep their state. Writing 0050 under mask 00F0 to a module at
            // zero leaves 0050, and writing FFFF under 0004 sets bit 2 alone.
            m.discrete = uint16_t((m.discrete & ~mask) | (HexOf(command.substr(6, 4)) & mask));
            return Answer(Hex4(m.status));
        }
        if (op == "!O")
            return "A" + m.digits + "\r";
        return "N02\r";
    }
};

// "AI003.02=4660", "MDI004.00F0=10", "CommFail=1".
std::string Describe(const ValueRecord &v) {
    const char *prefix = "?";
    for (const MemberType &row : MemberTable())
        if (row.code == v.memberCode)
            prefix = row.prefix;
    char name[32];
    // The device sits in the top byte of the id, and the channel or the 16-bit mask starts at bit
    // 8. Id 0x04000200 is thus device 4, channel 2. Members from kCodeUpdate on have no address,
    // so their prefix is the full name.
    const unsigned device = v.memberId >> 24;
    if (v.memberCode == kCodeMDI || v.memberCode == kCodeMDO)
        std::snprintf(name, sizeof name, "%s%03u.%04X", prefix, device, (v.memberId >> 8) & 0xFFFF);
    else if (v.memberCode >= kCodeUpdate)
        std::snprintf(name, sizeof name, "%s", prefix);
    else
        std::snprintf(name, sizeof name, "%s%03u.%02u", prefix, device, (v.memberId >> 8) & 0xFF);
    const double value = v.kind == 2 ? double(v.value.logical) : v.value.number;
    char out[48];
    std::snprintf(out, sizeof out, "%s=%g", name, value);
    return out;
}

// Marks the member used and tells the block.
void UseMember(SupBlock &b, const char *name) {
    const auto m = ParseMemberName(name);
    ASSERT_TRUE(m) << name;
    // The host's list is extended before the block is told, so a block that enumerates the used
    // members during the call already finds this one.
    b.used.push_back({m->id, m->code});
    UpdateMemberStatus(&b, 0x20, nullptr, m->code);
}

// A Poll delivery and everything that follows from it.
void PollOnce(CSupHost &h, SupBlock &b, bool on = true) {
    // The delivery may only start a cycle; replies, further frames and posted values come out of
    // the host's event queue, so RunEvents must follow before a test looks at results.
    const ValueRecord poll = PollValue(on);
    ReceiveDatagram(&b, &poll);
    h.RunEvents();
}

// The values posted to b since the last call.
std::vector<std::string> TakePosted(SupBlock &b) {
    std::vector<std::string> out;
    for (const ValueRecord &v : b.posted)
        out.push_back(Describe(v));
    b.posted.clear();
    return out;
}

// Runs the engine against the scripted modules. Values go in through Poll and Deliver, and tests
// look at the frames sent, the values posted, the alarms and the journal. Start must come before
// these because it creates the block state.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BindServices());
        host.responder = [this](const std::string &frame) { return modules.Respond(frame); };
        host.receiveDatagram = &ReceiveDatagram;
        // With a skip count of 0 a poll right after a failure starts a cycle again. Tests about
        // skipping store their own count before Start.
        host.SetNumber(block, kParamSkip, 0);
    }
    void TearDown() override {
        // State stays null in tests that never call Start and bring their own hosts; those free
        // their blocks themselves.
        if (state)
            FreeBlockState(&block);
        EXPECT_EQ(host.HeapBalance(), 0u);
    }
    void Start(std::initializer_list<const char *> members) {
        ASSERT_TRUE(SetUpBlock(&block));
        state = StateOf(&block);
        for (const char *name : members)
            Use(name);
    }
    void Use(const char *name) { UseMember(block, name); }
    // Puts the value where the host keeps it without telling the block, so it has no effect until
    // the engine asks for it. Deliver, in contrast, hands the block a datagram at once.
    void HostValue(const char *name, double value) {
        const auto m = ParseMemberName(name);
        ASSERT_TRUE(m) << name;
        block.values[{m->code, m->id}] = MemberValue{m->typeWord & 0xFFFF, 0, value};
    }
    void Deliver(const char *name, double value) {
        const auto m = ParseMemberName(name);
        ASSERT_TRUE(m) << name;
        ValueRecord v{};
        v.memberId = m->id;
        v.memberCode = m->code;
        v.kind = m->typeWord & 0xFFFF;
        if (v.kind == 2)
            v.value.logical = value != 0;
        else
            v.value.number = value;
        ReceiveDatagram(&block, &v);
        host.RunEvents();
    }
    void Poll(bool on = true) { PollOnce(host, block, on); }
    // The frames sent since the last call.
    std::vector<std::string> Frames() {
        // The use of at(0) turns a port that was never opened into an exception instead of an
        // invalid access. Clearing the list makes the next call show new frames alone.
        auto &frames = host.openedPorts.at(0)->frames;
        std::vector<std::string> out = frames;
        frames.clear();
        return out;
    }
    // The output frames sent since the last call (all frames are taken).
    std::vector<std::string> Writes() {
        std::vector<std::string> out;
        for (const std::string &f : Frames())
            if (f.find("!I") != std::string::npos || f.find("!M") != std::string::npos)
                out.push_back(f);
        return out;
    }
    // The values posted since the last call.
    std::vector<std::string> Posted() { return TakePosted(block); }
    // Counts port requests over the whole life of the host, so tests compare totals or take a
    // count beforehand. A poll that was skipped adds nothing here.
    size_t Requests() const {
        return size_t(std::count_if(host.journal.begin(), host.journal.end(),
                                    [](const std::string &l) { return l.rfind("1264 requestPort", 0) == 0; }));
    }
    // Returns null for a missing alarm so that a test can stop with ASSERT_NE before it reads the
    // text.
    const SupAlarm *Alarm(size_t i) const { return i < host.alarms.size() ? host.alarms[i].get() : nullptr; }

    CSupHost host;
    SupBlock &block = host.AddBlock("LINE");
    FakeModules modules;
    BlockState *state = nullptr;
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(EngineTest, ReadFramesAndTheValuesTheyPost) {
    struct Case {
        std::vector<const char *> members;
        Texts frames; // of the second cycle, after the power-up clears
        Texts values; // posted by the first
    } cases[] = {
        {{"AI003.00", "AI003.01"}, {">03!G00038E"}, {"AI003.00=4096", "AI003.01=4097"}},
        // The reply's first value is channel 2's, the second channel 0's.
        {{"AI003.00", "AI003.02"}, {">03!G000590"}, {"AI003.00=4096", "AI003.02=4098"}},
        // An input and an output on one channel share its word.
        {{"AI003.02", "AO003.02"}, {">03!G00048F"}, {"AI003.02=4098", "AO003.02=4098"}},
        {{"DI004.01", "DI005.01"}, {">04!KD0", ">05!KD1"}, {"DI004.01=1", "DI005.01=0"}},
    };
    for (const Case &c : cases) {
        // Each case has a fresh host and block, but the responder is copied from the fixture, so
        // the answers still come from the shared modules.
        CSupHost caseHost;
        caseHost.responder = host.responder;
        SupBlock &b = caseHost.AddBlock("CASE");
        caseHost.SetNumber(b, kParamSkip, 0);
        ASSERT_TRUE(SetUpBlock(&b));
        // Channel n holds 0x1000 + n, so each posted value tells which channel it came from: 4098
        // is 0x1002, channel 2. A reply read in the wrong order would swap the numbers.
        for (unsigned ch = 0; ch < 16; ++ch)
            modules.modules[3].analog[ch] = uint16_t(0x1000 + ch);
        modules.modules[4].discrete = 0x0002;
        for (const char *name : c.members)
            UseMember(b, name);
        PollOnce(caseHost, b);
        EXPECT_EQ(TakePosted(b), c.values) << c.frames.front();
        // The first cycle's frames include the power-up clears and are dropped; the second cycle
        // shows the plain read frames.
        caseHost.openedPorts[0]->frames.clear();
        PollOnce(caseHost, b);
        EXPECT_EQ(caseHost.openedPorts[0]->frames, c.frames);
        FreeBlockState(&b);
        EXPECT_EQ(caseHost.HeapBalance(), 0u);
    }
}

TEST_F(EngineTest, TheFirstCommandToADeviceClearsItAndSendsItsQCommand) {
    Start({"AI003.00", "AI003.01"});
    // The flag is indexed by device address and set before the first poll, because the Q command
    // goes out with the first contact and not again in the second cycle.
    state->sendQ[3] = 1;
    Poll();
    EXPECT_EQ(Frames(), (Texts{">03AA4", ">03!Q020097", ">03!G00038E"}));
    Poll();
    EXPECT_EQ(Frames(), (Texts{">03!G00038E"}));
}

TEST_F(EngineTest, OutputFramesFromTheHostsValuesAndDeliveries) {
    Start({"AO003.00", "MDO012.00F0", "DO004.02"});
    // The value is above the 16-bit range and is written as FFFF; the -5 delivered later goes out
    // as 0000. For the multi-bit output, 5 is shifted to its mask, so 00F0 receives 0050.
    HostValue("AO003.00", 70000);
    HostValue("MDO012.00F0", 5);
    Poll();
    // The outputs are read like inputs; the values the host holds are
    // written in the first cycle (DO004.02 has none).
    EXPECT_EQ(Frames(), (Texts{">03AA4", F(">03!G0001"), F(">04A"), F(">04!K"), F(">0CA"), F(">0C!K"),
                                ">03!I0001FFFFA6", ">0C!M00F000507C"}));
    EXPECT_EQ(modules.modules[12].discrete, 0x0050);

    Deliver("AO003.00", -5);
    EXPECT_EQ(Writes(), (Texts{F(">03!I00010000")}));
    // TRUE is sent as FFFF with the mask picking the bit, so the module ends up with 0004 and its
    // other bits untouched.
    Deliver("DO004.02", 1);
    EXPECT_EQ(Writes(), (Texts{F(">04!M0004FFFF")}));
    EXPECT_EQ(modules.modules[4].discrete, 0x0004);

    // The host may refuse a write; a value for an unused member is ignored.
    block.refusedOutputs.insert(ParseMemberName("DO004.02")->id);
    Deliver("DO004.02", 0);
    EXPECT_EQ(Writes(), Texts{});
    EXPECT_TRUE(host.Journaled("846 outputWritable id=0x04000200 no"));
    // The count is taken first because the refused write may already have been journaled; the
    // unused member must not add a request of its own.
    const size_t requests = Requests();
    Deliver("AO009.01", 7);
    EXPECT_EQ(Requests(), requests);
}

TEST_F(EngineTest, SilenceIsRetriedThenRaisesTheAlarm) {
    Start({"AI003.00", "AI003.01"}); // the defaults: retry 4, time-out 250
    modules.silent = true;
    Poll();
    // One clear, which the model answers even when silent, then the first read and its four
    // retries, five equal frames in all. The clear is not repeated with them.
    EXPECT_EQ(Frames(), (Texts{">03AA4", ">03!G00038E", ">03!G00038E", ">03!G00038E", ">03!G00038E",
                                ">03!G00038E"}));
    ASSERT_NE(Alarm(0), nullptr);
    EXPECT_EQ(Alarm(0)->text, "No response within timeout period:03!G");
    EXPECT_EQ(block.status, 0);
}

TEST_F(EngineTest, AHotSwappedModuleEndsTheCycleAtOnce) {
    Start({"AI003.00", "AI005.00"});
    // This reply to the first read is not retried, and device 5 is never asked, so the frame list
    // stops after device 3.
    modules.scripted["!G0001"] = {"N88\r"};
    Poll();
    EXPECT_EQ(Frames(), (Texts{">03AA4", ">03!G00018C"}));
    ASSERT_NE(Alarm(0), nullptr);
    EXPECT_EQ(Alarm(0)->text, "VX error:  Module has been hotswapped since last command");
}

TEST_F(EngineTest, FailingChannelsAreAskedForBeforeAnyValueIsPosted) {
    Start({"AI003.00", "AI003.01", "AI003.02", "AI003.03"});
    // Status 0004 marks channel 2, so the engine asks with !O and the same mask, and the digit 4
    // it gets back becomes err:4 in the alarm text.
    modules.modules[3].status = 0x0004;
    modules.modules[3].digits = "4";
    Poll();
    EXPECT_EQ(Frames(), (Texts{">03AA4", F(">03!G000F"), ">03!O000497"}));
    const auto query = std::find(host.journal.begin(), host.journal.end(), "1266 send 12 >03!O000497");
    const auto post = std::find_if(host.journal.begin(), host.journal.end(),
                                   [](const std::string &l) { return l.find("code=1 kind=4") != std::string::npos; });
    // Journal positions give the order of events. If the query had never been sent, its iterator
    // would be the end of the journal and the comparison would fail too.
    EXPECT_LT(query, post);
    EXPECT_EQ(Posted().size(), 4u);
    ASSERT_NE(Alarm(0), nullptr);
    EXPECT_EQ(Alarm(0)->text, "Channel specific error: dev:003,ch:02,err:4 ");
    EXPECT_EQ(state->channelError[3], 1u);

    // Good again: the status word changes back, the flag and the alarm go.
    modules.modules[3].status = 0;
    Poll();
    EXPECT_EQ(state->channelError[3], 0u);
    EXPECT_FALSE(Alarm(0)->raised);
}

TEST_F(EngineTest, DiscreteAndMultiBitReplies) {
    Start({"DI004.01", "DO004.03", "MDI004.00F0"});
    // 00A2 has bit 1 set and bit 3 clear, and bits 4 to 7 hold A, so the members read 1, 0 and 10.
    // One !K frame serves all three. Going to 00AA changes bit 3 alone, and 003A changes just the
    // multi-bit field, from 10 to 3.
    modules.modules[4].discrete = 0x00A2;
    Poll();
    EXPECT_EQ(Frames(), (Texts{">04AA5", ">04!KD0"}));
    EXPECT_EQ(Posted(), (Texts{"DI004.01=1", "DO004.03=0", "MDI004.00F0=10"}));
    // Only what changed is posted.
    modules.modules[4].discrete = 0x00AA;
    Poll();
    EXPECT_EQ(Posted(), (Texts{"DO004.03=1"}));
    modules.modules[4].discrete = 0x003A;
    Poll();
    EXPECT_EQ(Posted(), (Texts{"MDI004.00F0=3"}));
}

TEST_F(EngineTest, AfterAFailureSkipCountPollsAreSkipped) {
    host.SetNumber(block, kParamSkip, 5);
    Start({"AI003.00"});
    modules.silent = true;
    Poll();
    ASSERT_EQ(Requests(), 1u);
    // The failed poll is followed by five that make no request; the next one reaches the port
    // again, and its success takes the alarm back.
    for (int i = 0; i < 5; ++i)
        Poll();
    EXPECT_EQ(Requests(), 1u);
    modules.silent = false;
    Poll();
    EXPECT_EQ(Requests(), 2u);
    EXPECT_FALSE(Alarm(0)->raised);
}

TEST_F(EngineTest, EveryHundredAndSecondPollQueuesTheOutputsAgain) {
    Start({"DO003.00", "AO003.01"});
    // A stored FALSE counts as a value and is written as 0000, whereas an output without a value
    // is left out of the writes altogether.
    HostValue("DO003.00", 0); // a value, FALSE; AO003.01 has none
    Poll(false);              // 1st: no cycle
    EXPECT_EQ(Frames(), Texts{});
    Poll(); // 2nd
    const std::string off = F(">03!M00010000");
    EXPECT_EQ(Writes(), (Texts{off}));
    // Polls with a false value start no cycle but still count. The 98 here bring the total to 100,
    // so the next two are the 101st, which writes nothing, and the 102nd, which writes the output
    // again.
    for (int i = 3; i <= 100; ++i)
        Poll(false);
    Poll(); // 101st
    EXPECT_EQ(Writes(), Texts{});
    Poll(); // 102nd
    EXPECT_EQ(Writes(), (Texts{off}));
    Poll();
    EXPECT_EQ(Writes(), Texts{});
}

TEST_F(EngineTest, WhilePostingEveryValueAnUnchangedReplyStillPostsNothing) {
    Start({"AI003.00", "AI003.01"});
    Poll();
    EXPECT_EQ(Posted(), (Texts{"AI003.00=0", "AI003.01=0"}));
    // A refused request marks the failure and asks for every value.
    host.refuseRequests = true;
    Poll();
    EXPECT_EQ(Posted(), (Texts{"CommFail=1"}));
    host.refuseRequests = false;
    // The engine still owes every value after the refusal, but the reply equals the previous one,
    // so it is not unpacked into posts.
    Poll();
    EXPECT_EQ(Posted(), Texts{});
    host.refuseRequests = true;
    Poll();
    host.refuseRequests = false;
    Posted();
    // One changed word is enough to make the reply differ. Since every value is wanted after the
    // refusal, AI003.00 is posted as well, although it is still 0.
    modules.modules[3].analog[1] = 9;
    Poll();
    EXPECT_EQ(Posted(), (Texts{"AI003.00=0", "AI003.01=9"}));
}

TEST_F(EngineTest, UpdateAndCommFailFollowTheCycles) {
    Start({"Update", "CommFail", "AI003.00"});
    Poll();
    // Update goes to 0 when the cycle starts and to 1 after its values, so a reader of Update sees
    // 1 once the values are complete. A failed cycle leaves it at 0.
    EXPECT_EQ(Posted(), (Texts{"Update=0", "AI003.00=0", "Update=1"}));
    EXPECT_EQ(block.status, 1);

    modules.silent = true;
    Poll();
    EXPECT_EQ(Posted(), (Texts{"Update=0", "CommFail=1"}));
    EXPECT_EQ(block.status, 0);
    Poll();
    EXPECT_EQ(Posted(), (Texts{"Update=0"})) << "CommFail is posted once";
    ASSERT_NE(Alarm(0), nullptr);
    EXPECT_TRUE(Alarm(0)->raised);

    modules.silent = false;
    Poll();
    // The module's word has not changed since the last good cycle, so AI003.00 is absent from the
    // list while Update and CommFail report the recovery.
    EXPECT_EQ(Posted(), (Texts{"Update=0", "CommFail=0", "Update=1"}));
    EXPECT_FALSE(Alarm(0)->raised);
    EXPECT_EQ(block.status, 1);
}

TEST_F(EngineTest, ARefusedOrUnopenablePortFailsTheBlock) {
    Start({"AI003.00"}); // CommFail not used
    host.refuseRequests = true;
    Poll();
    EXPECT_EQ(Posted(), (Texts{"CommFail=1"})) << "posted although unused";
    EXPECT_TRUE(state->flags & kCommFailed);

    // A grant without a line fails the block too, CommFail only when used.
    CSupHost other;
    other.responder = host.responder;
    other.unopenable = {"COM1"};
    SupBlock &b = other.AddBlock("OTHER");
    ASSERT_TRUE(SetUpBlock(&b));
    UseMember(b, "AI003.00");
    PollOnce(other, b);
    EXPECT_TRUE(other.Journaled("port granted without a line"));
    EXPECT_TRUE(b.posted.empty());
    EXPECT_TRUE(StateOf(&b)->flags & kCommFailed);
    // The phase must return to idle even when the grant cannot be used, or a later poll would find
    // a cycle still under way.
    EXPECT_EQ(StateOf(&b)->pollPhase, kPollIdle);
    FreeBlockState(&b);
    EXPECT_EQ(other.HeapBalance(), 0u);
}

TEST_F(EngineTest, APollDuringACycleWaitsForItsEnd) {
    Start({"AI003.00"});
    // The host delivers a Poll while the reply is on its way.
    host.responder = [this](const std::string &frame) {
        // The request count limits the extra Poll to the first cycle. Without that condition each
        // cycle would post another Poll and RunEvents would not come to an end.
        if (frame.find("!G") != std::string::npos && Requests() == 1)
            host.Post([this] {
                const ValueRecord poll = PollValue();
                ReceiveDatagram(&block, &poll);
            });
        return modules.Respond(frame);
    };
    Poll();
    // A single call to Poll leads to two requests: the Poll that arrived during the cycle is kept
    // and starts the second one afterwards.
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(Frames(), (Texts{">03AA4", ">03!G00018C", ">03!G00018C"}));
    EXPECT_EQ(state->pollPhase, kPollIdle);
}

TEST_F(EngineTest, ScrambledEnumerationGivesTheSameFramesAndValues) {
    const std::vector<const char *> members = {"AI003.02", "AI003.00", "DI004.01", "AI005.01", "DO004.03",
                                               "AO003.02", "AI003.01"};
    std::vector<std::pair<Texts, Texts>> runs;
    // The first run, in the host's plain order, is the reference for the scrambled one. Both use
    // the same modules and members, so a difference can come only from the order in which the host
    // lists members.
    for (bool scrambled : {false, true}) {
        CSupHost h;
        h.responder = host.responder;
        h.scrambled = scrambled;
        SupBlock &b = h.AddBlock("S");
        ASSERT_TRUE(SetUpBlock(&b));
        for (unsigned ch = 0; ch < 16; ++ch)
            modules.modules[3].analog[ch] = modules.modules[5].analog[ch] = uint16_t(100 + ch);
        modules.modules[4].discrete = 0x000A;
        for (const char *name : members)
            UseMember(b, name);
        PollOnce(h, b);
        runs.emplace_back(h.openedPorts[0]->frames, TakePosted(b));
        FreeBlockState(&b);
    }
    EXPECT_EQ(runs[1].first, runs[0].first);
    EXPECT_EQ(runs[1].second, runs[0].second);
    // Values come out by device, then channel, with the input before the output where both use
    // channel 2, whatever order the members were marked in.
    EXPECT_EQ(runs[0].second, (Texts{"AI003.00=100", "AI003.01=101", "AI003.02=102", "AO003.02=102",
                                      "DI004.01=1", "DO004.03=1", "AI005.01=101"}));
}

TEST_F(EngineTest, PollRateStartsThenChangesTheTimer) {
    Start({"AI003.00"});
    Deliver("PollRate", 0.5);
    EXPECT_TRUE(host.Journaled("1300 createTimer LINE kind=260 start=0 period=500 code=22"));
    EXPECT_TRUE(host.Journaled("1302 startTimer"));
    // The timer fires at its start as well, so one second at a period of 500 gives polls at 0, 500
    // and 1000. The rate of 0.5 is in seconds and becomes 500 milliseconds.
    host.Advance(std::chrono::milliseconds(1000)); // at 0, 500 and 1000
    EXPECT_EQ(Requests(), 3u);
    Deliver("PollRate", 2);
    EXPECT_TRUE(host.Journaled("1303 changeTimer period=2000"));
    EXPECT_EQ(host.timers.size(), 1u);
    // The new period counts from the change: 1999 milliseconds bring nothing, and the one after
    // that brings the fourth request. The existing timer is altered, so no second one keeps
    // polling at the old rate.
    host.Advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(Requests(), 3u);
    host.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(Requests(), 4u);
}
