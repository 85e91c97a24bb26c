// The plug-in's parts in-process over the stand-in host: parameters, alarms
// and the block dialog's model driven through its message entry.
#include <gtest/gtest.h>

#include "alarms.h"
#include "alias_fixture.h"
#include "alias_import.h"
#include "block_state.h"
#include "dialog/block_dialog_model.h"
#include "parameters.h"
#include "scratch_dir.h"
#include "sup_host.h"

// The tests pass the address of a CBlockDialogModel as window and a control id as wParam, so one
// entry drives the whole dialog without a real window.
extern "C" intptr_t CreateVarnxProc(void *window, uint32_t message, uintptr_t wParam, intptr_t lParam);

using namespace varnx;
using namespace vxsup;

namespace {

// Base fixture: gtest builds a new one for each test, so parameters, alarms and journal entries do
// not carry over. The host is declared before block because block is a reference obtained from it
// during construction.
class PartsTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on with unbound
    // services.
    void SetUp() override { ASSERT_TRUE(BindServices()); }
    CSupHost host;
    SupBlock &block = host.AddBlock("LINE");
};

TEST_F(PartsTest, ParametersReadWithDefaultsAndRanges)
{
    // Nothing has been stored in the block yet, so these reads must come from the defaults.
    EXPECT_EQ(ReadPriority(&block), 8u);
    EXPECT_EQ(ReadRetries(&block), 4u);
    EXPECT_EQ(ReadSkipCount(&block), 5u);
    EXPECT_EQ(ReadTimeoutMs(&block), 250u);
    EXPECT_EQ(ReadPort(&block), "COM1");
    EXPECT_EQ(ReadBaud(&block), 115200u);
    EXPECT_FALSE(ReadImport(&block));

    // Fractions are cut, not rounded: 3.9 retries read as 3, and 9600.7 still matches the rate
    // 9600. A rate outside the list, such as 57601, falls back to 115200. Too small a time-out
    // rises to 250, but a negative one goes to the upper limit, so -5 reads as 30000 and priority
    // -1 as 10.
    struct Case {
        int32_t index;
        double stored;
        uint32_t (*read)(void *);
        uint32_t expected;
    } cases[] = {
        {kParamBaud, 57601, ReadBaud, 115200},  {kParamBaud, 9600.7, ReadBaud, 9600},
        {kParamRetries, 25, ReadRetries, 10},   {kParamRetries, 3.9, ReadRetries, 3},
        {kParamTimeout, 100, ReadTimeoutMs, 250}, {kParamTimeout, 40000, ReadTimeoutMs, 30000},
        {kParamTimeout, -5, ReadTimeoutMs, 30000}, {kParamPriority, -1, ReadPriority, 10},
        {kParamSkip, 101, ReadSkipCount, 100},
    };
    // The cases share one block and overwrite each other's values, so a case relies on nothing but
    // its own stored number.
    for (const auto &c : cases) {
        host.SetNumber(block, c.index, c.stored);
        EXPECT_EQ(c.read(&block), c.expected) << "parameter " << c.index << " stored " << c.stored;
    }
    // Import is on for exactly 1 among these values; 2 does not count as true, unlike a plain
    // nonzero test.
    for (auto [stored, import] : {std::pair{1.0, true}, std::pair{2.0, false}, std::pair{0.0, false}}) {
        host.SetNumber(block, kParamImport, stored);
        EXPECT_EQ(ReadImport(&block), import) << stored;
    }
    // The last number stored here was 3.9, which reads as 3. Getting 4 therefore shows that the
    // default came back and not an older value.
    host.SetText(block, kParamRetries, "7");
    EXPECT_EQ(ReadRetries(&block), 4u) << "a text where a number belongs reads as absent";
}

// Adds a block state to the host's block, which raising an alarm needs. Import tests build on it
// too, because a failed import reports through the same alarms.
class AlarmTest : public PartsTest {
protected:
    // The base SetUp binds the services that SetUpBlock works with, so it runs first. Priority 6
    // is stored before the state is made and differs from the default 8, which lets a test tell
    // the stored value from the fallback.
    void SetUp() override
    {
        PartsTest::SetUp();
        host.SetNumber(block, kParamPriority, 6);
        ASSERT_TRUE(SetUpBlock(&block));
        state = StateOf(&block);
    }
    // Freeing the state must take its alarms along and return what was allocated on the host's
    // heap. The checks come after FreeBlockState for that reason, and import tests hand back their
    // remaining aliases before this point.
    void TearDown() override
    {
        FreeBlockState(&block);
        EXPECT_TRUE(host.alarms.empty());
        EXPECT_EQ(host.HeapBalance(), 0u);
    }
    BlockState *state = nullptr;
};

// The state remembers the last code and text, and an equal pair is dropped before it reaches the
// host. The raise count runs 1, 1, then 2 when the text changes to 04!G, and 3 after the clear,
// all on one alarm object that is reused.
TEST_F(AlarmTest, EqualRaisesCreateAndRaiseOnce)
{
    RaiseCommAlarm(*state, 1, "03!G");
    RaiseCommAlarm(*state, 1, "03!G");
    ASSERT_EQ(host.alarms.size(), 1u);
    EXPECT_EQ(host.alarms[0]->priority, 6);
    EXPECT_EQ(host.alarms[0]->area, "comm");
    EXPECT_EQ(host.alarms[0]->raises, 1);
    EXPECT_EQ(host.alarms[0]->text, "No response within timeout period:03!G");
    RaiseCommAlarm(*state, 1, "04!G");
    EXPECT_EQ(host.alarms[0]->raises, 2);

    // Clearing forgets the last code, so the same alarm is raised again.
    ClearCommAlarm(*state);
    EXPECT_FALSE(host.alarms[0]->raised);
    RaiseCommAlarm(*state, 1, "04!G");
    EXPECT_EQ(host.alarms[0]->raises, 3);
}

// There is one memory of the last code and text for both alarms. The channel alarm overwrites it,
// so the second communication raise no longer looks like a repeat and counts 2; separate memories
// would leave it at 1.
TEST_F(AlarmTest, BothAlarmsShareTheLastCodeAndText)
{
    RaiseCommAlarm(*state, 117, "03!G");
    RaiseChannelAlarm(*state, kAlarmChannel, "dev:003,ch:02,err:4 ");
    RaiseCommAlarm(*state, 117, "03!G");
    ASSERT_EQ(host.alarms.size(), 2u);
    EXPECT_EQ(host.alarms[0]->raises, 2);
    // For this code the message stands alone: the command text 03!G is not appended, though it
    // still takes part in the comparison for repeats.
    EXPECT_EQ(host.alarms[0]->text, "VX error:  Module has been hotswapped since last command");
    EXPECT_EQ(host.alarms[1]->text, "Channel specific error: dev:003,ch:02,err:4 ");
}

TEST_F(AlarmTest, PriorityZeroIsSilent)
{
    // The priority is changed in the state itself, after set-up. The journal check shows that the
    // host was not even asked to create an alarm, which an empty alarm list alone would not prove.
    state->alarmPriority = 0;
    RaiseCommAlarm(*state, 1, "03!G");
    RaiseChannelAlarm(*state, kAlarmChannel, "x");
    EXPECT_TRUE(host.alarms.empty());
    EXPECT_FALSE(host.Journaled("184 createAlarm"));
}

TEST(AlarmMessages, FormatBoundedWithTheirTexts)
{
    // Some codes put the caller's text after a colon, while those with the VX prefix leave it out,
    // as 121 shows by dropping 03!G. Codes 0 and 4 have no message of their own and get the
    // unhandled one with the text kept.
    struct Case {
        uint32_t code;
        const char *text;
        const char *message;
    } cases[] = {
        {101, "", "VX error:  Power-up clear expected"},
        {121, "03!G", "VX error:  Unidentifiable error condition"},
        {2, "12!K", "Message Garbled - Bad CRC:12!K"},
        {5, "01!G", "Module returning ?? checksum:01!G"},
        {6, "", "Error loading HSQ configuration file"},
        {0, "01!M", "unhandled error:01!M"},
        {4, "01!M", "unhandled error:01!M"},
        {7, "dev:001,ch:00,err:1 ", "Channel specific error: dev:001,ch:00,err:1 "},
    };
    for (const auto &c : cases) {
        char out[300];
        FormatAlarmMessage(c.code, c.text, out, sizeof out);
        EXPECT_STREQ(out, c.message) << c.code;
    }
    // Twelve bytes hold eleven characters and the terminator, so the message is cut right after
    // "No response", which is eleven characters long.
    char small[12];
    FormatAlarmMessage(1, "03!G", small, sizeof small);
    EXPECT_STREQ(small, "No response");

    // Entries are added to the text already in the buffer, which is why it must start as an empty
    // string. Address and channel are padded with zeros, and an error digit that cannot be printed
    // appears as a question mark.
    char list[64] = "";
    AppendChannelError(list, sizeof list, 3, 2, '4');
    AppendChannelError(list, sizeof list, 255, 15, '\x01');
    EXPECT_STREQ(list, "dev:003,ch:02,err:4 dev:255,ch:15,err:? ");
    // One entry takes 20 characters including its trailing space. In 24 bytes the second entry
    // gets the 3 characters left before the terminator, which makes 23.
    char tight[24] = "";
    AppendChannelError(tight, sizeof tight, 3, 2, '4');
    AppendChannelError(tight, sizeof tight, 4, 2, '4');
    EXPECT_EQ(std::string(tight).size(), 23u);
}

TEST(ItemMembers, FollowTheModuleKindAndMask)
{
    // A mask with one bit names a channel by the bit's position: 0020 is bit 5, so the member ends
    // in .05. Several bits give a multi-bit member for discrete modules, with the mask itself as
    // suffix, and nothing for analog ones. Addresses stop at 255, trailing letters are refused,
    // and the mask must be nonzero and fit 16 bits.
    struct Case {
        const char *type, *address, *mask;
        const char *member; // nullptr: none
    } cases[] = {
        {"VX-AI8", "3", "0020", "AI003.05"},   {"VX-TC4", "3", "0004", "AI003.02"},
        {"VX-RT4", "7", "8000", "AI007.15"},   {"VX-RL8", "12", "0002", "DO012.01"},
        {"VX-DO16", "12", "00F0", "MDO012.00F0"}, {"VX-DI16", "255", "FFFF", "MDI255.FFFF"},
        {"VX-AO2", "0", "1", "AO000.00"},      {"VX-1000", "1", "0001", nullptr},
        {"VX-AI8", "256", "0001", nullptr},    {"VX-AI8", "12a", "0001", nullptr},
        {"VX-AI8", "3", "0000", nullptr},      {"VX-AI8", "3", "10000", nullptr},
        {"VX-A", "3", "0001", nullptr},       {"AI8", "3", "0001", nullptr},
        {"VX-TC4", "3", "0003", nullptr}, // "MTC" is no member
    };
    for (const auto &c : cases) {
        const auto m = ItemMemberName(c.type, c.address, c.mask);
        // The failure text dereferences m, which works because gtest evaluates the streamed part
        // only when the expectation fails, and then m holds a name.
        if (c.member)
            EXPECT_EQ(m, std::optional<std::string>(c.member)) << c.type << " " << c.address << " " << c.mask;
        else
            EXPECT_FALSE(m) << c.type << " " << c.address << " " << c.mask << " gave " << *m;
    }
    // Characters that are not allowed become underscores one for one, so the length stays the
    // same. A dot survives inside the name but not at its start, and a byte beyond ASCII is
    // replaced as well.
    EXPECT_EQ(SanitizeAlias("Tank 1.Level"), "Tank_1.Level");
    EXPECT_EQ(SanitizeAlias(".a-b\xe9"), "_a_b_");
}

// The path names a file that does not exist until a test writes it. Since path is built from dir,
// dir has to be declared first.
class ImportTest : public AlarmTest {
protected:
    ScratchDir dir{"supimp"};
    std::string path = dir.Path("plant.hsq");
};

TEST_F(ImportTest, QFlagsFollowTheWatchdogModeUnderTheFullAddress)
{
    host.SetText(block, kParamPort, "COM1");
    ASSERT_TRUE(vxtest::WriteConfiguration(
        path, {{"S", "COM1",
                {{"Big", "123", "VX-AI8", 2, {{"I", "0001"}}},
                 {"Twelve", "12", "VX-AI8", 0, {{"I", "0001"}}},
                 {"Odd", "12a", "VX-AI8", 2, {{"I", "0001"}}},
                 {"Hi", "200", "VX-TC4", 2, {{"T", "0004"}}}}}}));
    // The flag is set beforehand so that a zero afterwards proves the import cleared it. It also
    // guards the address parsing: were "12a" read as 12, that later device with mode 2 would set
    // the flag again.
    state->sendQ[12] = 1;
    ASSERT_TRUE(ImportAliases(*state, path.c_str()));
    EXPECT_EQ(state->sendQ[123], 1u);
    EXPECT_EQ(state->sendQ[12], 0u);
    EXPECT_EQ(state->sendQ[200], 1u);
    EXPECT_TRUE(host.Journaled("'Hi.T' AI200.02"));
    EXPECT_FALSE(host.Journaled("Odd.I"));
    // Big.I, Twelve.I and Hi.T remain; the device with the malformed address adds no alias and
    // does not stop the import.
    EXPECT_EQ(host.aliases.size(), 3u);
    host.FreeAliases();
}

TEST_F(ImportTest, RefusedAliasesAreFreedAndTheImportGoesOn)
{
    host.SetText(block, kParamPort, "COM1");
    ASSERT_TRUE(vxtest::WriteConfiguration(
        path, {{"S", "COM1", {{"D", "1", "VX-DI16", 0, {{"A", "0001"}, {"B", "0002"}, {"CC", "0004"}}}}}}));
    int calls = 0;
    // The host answers -1, then -5, then 2. The first two refuse their record and the import moves
    // on; the third accepts it, so CC with mask 0004 is the one alias left, as DI001.02.
    host.aliasAnswer = [&](const AliasRecord &) { return ++calls == 1 ? -1 : calls == 2 ? -5 : 2; };
    ASSERT_TRUE(ImportAliases(*state, path.c_str()));
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(host.aliases.size(), 1u);
    EXPECT_STREQ(host.aliases[0]->member, "DI001.02");
    EXPECT_EQ(host.aliases[0]->scaling, nullptr);
    // The accepted alias is removed now so that the empty list at the end speaks for the second
    // import alone.
    host.FreeAliases();
    EXPECT_TRUE(host.alarms.empty());

    // Any other answer ends the import with the alarm.
    host.aliasAnswer = [](const AliasRecord &) { return 0; };
    EXPECT_FALSE(ImportAliases(*state, path.c_str()));
    ASSERT_EQ(host.alarms.size(), 1u);
    EXPECT_EQ(host.alarms[0]->text, "Error loading HSQ configuration file");
    EXPECT_TRUE(host.aliases.empty());
}

TEST_F(ImportTest, AShortRecordIsPassedOverWithTheAlarm)
{
    host.SetText(block, kParamPort, "COM1");
    {
        CDataStore store;
        ASSERT_EQ(store.Open(path.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kCreateNew), 0);
        StgRef<IStorage> hsq, varnex, res, dev;
        RecordPtr rr = vxtest::Record(kSerialElementCount, {{kSerialPort, vxtest::Text("COM1")}});
        RecordPtr shortDevice = vxtest::Record(7, {{kDeviceAddress, vxtest::Text("1")}});
        // Each WriteRecord hands back the storage that serves as parent for the next call, so the
        // order builds the path from HSQ through Varnex and the resource S down to the device D.
        ASSERT_EQ(store.WriteRecord(nullptr, "HSQ", nullptr, &hsq), 0);
        ASSERT_EQ(store.WriteRecord(hsq.get(), "Varnex", nullptr, &varnex), 0);
        ASSERT_EQ(store.WriteRecord(varnex.get(), "S", rr.get(), &res), 0);
        ASSERT_EQ(store.WriteRecord(res.get(), "D", shortDevice.get(), &dev), 0);
        ASSERT_EQ(store.Close(), 0);
    }
    // A malformed device is reported but does not fail the import, so the result is true and the
    // alarm is raised all the same. An unexpected answer from the host differs in that it returns
    // false.
    EXPECT_TRUE(ImportAliases(*state, path.c_str()));
    ASSERT_EQ(host.alarms.size(), 1u);
    EXPECT_EQ(host.alarms[0]->text, "Error loading HSQ configuration file");
    EXPECT_TRUE(host.aliases.empty());
}

// The block dialog's model through its message entry.
class FakeDialogUi : public IBlockDialogUi {
public:
    void Beep() override { ++beeps; }
    // Keeps the request for later checks and returns the prepared answer. An empty answer stands
    // for a file dialog that the user closed without choosing.
    std::optional<std::string> OpenFile(const FileDialogRequest &r) override
    {
        request = r;
        return answer;
    }
    int beeps = 0;
    std::optional<std::string> answer;
    FileDialogRequest request{};
};

// Derives from the plain fixture, so there is no block state and no heap check at the end; a test
// that cares about the heap checks it itself.
class DialogTest : public PartsTest {
protected:
    static void ExpectTexts(CBlockDialogModel &m, std::initializer_list<std::pair<int, const char *>> expected)
    {
        for (auto [control, text] : expected)
            EXPECT_EQ(m.text[control], text) << "control " << control;
    }
    // Expects the entry to report each message as handled. A test sends kMsgInitDialog first,
    // because that fills the fields the later commands read.
    void Send(CBlockDialogModel &m, uint32_t message, uintptr_t id = 0)
    {
        EXPECT_EQ(CreateVarnxProc(&m, message, id, 0), 1);
    }
    FakeDialogUi ui;
    ScratchDir dir{"supdlg"};
};

TEST_F(DialogTest, CreateModeProposesTheDefaults)
{
    host.profileFile = dir.Path("profile.ini");
    // The remembered path has to be in the profile before the dialog is initialised, since that
    // message is what copies it into the path field.
    host.SetProfile("HSQConfigFile", "Path", "/plant/line.hsq");
    CBlockDialogModel m(ui, BlockDialogMode::Create, nullptr, &block);
    Send(m, kMsgInitDialog);
    EXPECT_EQ(m.title, "Create Varnex Secondary");
    ExpectTexts(m, {{kIdTag, "Varnex1"}, {kIdPollRate, "0:01"}, {kIdRetries, "4"}, {kIdSkip, "5"},
                    {kIdTimeout, "250"}, {kIdPriority, "8"}, {kIdPath, "/plant/line.hsq"}});
    EXPECT_EQ(CBlockDialogModel::RateTexts()[size_t(m.rateIndex)], "115200");
    EXPECT_TRUE(m.importChecked);
    EXPECT_TRUE(m.PathEnabled());
    EXPECT_EQ(m.ports, (std::vector<std::string>{"COM1", "COM2"}));
    EXPECT_EQ(m.portIndex, 0);
    EXPECT_TRUE(host.Journaled("700 placeDialog parent=main"));
    EXPECT_EQ(CBlockDialogModel::RateTexts(),
              (std::vector<std::string>{"300", "1200", "4800", "9600", "19200", "38400", "57600", "115200"}));

    block.classIndex = 1;
    CBlockDialogModel other(ui, BlockDialogMode::Create, nullptr, &block);
    Send(other, kMsgInitDialog);
    EXPECT_EQ(other.title, "New Varnex Secondary");
}

TEST_F(DialogTest, ARememberedPathThatDoesNotFitIsRefused)
{
    host.profileFile = dir.Path("profile.ini");
    // A path of 81 characters is not shortened: the field stays empty, and the beep and the focus
    // point the user to it.
    host.SetProfile("HSQConfigFile", "Path", std::string(81, 'p'));
    CBlockDialogModel m(ui, BlockDialogMode::Create, nullptr, &block);
    Send(m, kMsgInitDialog);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(m.focus, kIdPath);
    EXPECT_EQ(m.text[kIdPath], "");
}

TEST_F(DialogTest, OkStopsAtTheFirstBadFieldKeepingWhatWasStored)
{
    CBlockDialogModel m(ui, BlockDialogMode::Create, nullptr, &block);
    Send(m, kMsgInitDialog);
    // Fields are checked and stored one after another with no roll-back. COM2 and priority 3 are
    // already in the block when 11 retries stops the run, and the result stays empty so that the
    // user can correct the field.
    m.portIndex = 1;
    m.text[kIdPriority] = "3";
    m.text[kIdRetries] = "11";
    Send(m, kMsgCommand, kIdOk);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(m.focus, kIdRetries);
    EXPECT_FALSE(m.Result());
    EXPECT_EQ(host.Text(block, kParamPort), "COM2");
    EXPECT_EQ(host.Number(block, kParamPriority), 3.0);
    EXPECT_FALSE(host.Number(block, kParamRetries));

    // The numbers lie just outside their ranges, for instance 249 and 30001 around 250 to 30000.
    // Where the parameter readers pull such a value into range, the dialog refuses it. Texts of 64
    // characters are one too long.
    struct Case {
        int control;
        std::string bad;
    } cases[] = {{kIdPriority, "-1"}, {kIdPriority, "11"}, {kIdSkip, "101"}, {kIdTimeout, "249"},
                 {kIdTimeout, "30001"}, {kIdPhone, std::string(64, '5')}, {kIdPath, std::string(64, 'p')}};
    for (const auto &c : cases) {
        CBlockDialogModel d(ui, BlockDialogMode::Create, nullptr, &block);
        Send(d, kMsgInitDialog);
        d.text[c.control] = c.bad;
        // The beep counter belongs to the shared ui and keeps growing over the cases, so the test
        // compares with the count taken just before OK.
        const int beeps = ui.beeps;
        Send(d, kMsgCommand, kIdOk);
        EXPECT_EQ(ui.beeps, beeps + 1) << c.control << " " << c.bad;
        EXPECT_EQ(d.focus, c.control) << c.bad;
        EXPECT_FALSE(d.Result()) << c.bad;
    }
}

TEST_F(DialogTest, OkStoresEveryParameterAndEnds)
{
    CBlockDialogModel m(ui, BlockDialogMode::Create, nullptr, &block);
    Send(m, kMsgInitDialog);
    // Index 3 in the list of rates is 9600; the block receives the rate itself and not the index.
    m.rateIndex = 3;
    m.text[kIdPhone] = "5551234";
    m.text[kIdPoll] = "TRUE";
    m.text[kIdPath] = "/plant/" + std::string(56, 'p'); // 63 characters fit
    Send(m, kMsgCommand, kIdOk);
    ASSERT_EQ(m.Result(), 1);
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_EQ(block.tag, "Varnex1");
    EXPECT_EQ(host.Text(block, kParamPort), "COM1");
    EXPECT_EQ(host.Number(block, kParamPriority), 8.0);
    EXPECT_EQ(host.Number(block, kParamRetries), 4.0);
    EXPECT_EQ(host.Number(block, kParamSkip), 5.0);
    EXPECT_EQ(host.Number(block, kParamDialogMark), 1.0);
    EXPECT_EQ(host.Number(block, kParamTimeout), 250.0);
    EXPECT_EQ(host.Number(block, kParamBaud), 9600.0);
    EXPECT_EQ(host.Text(block, kParamPhone), "5551234");
    EXPECT_EQ(host.Text(block, kParamPath), m.text[kIdPath]);
    EXPECT_EQ(host.Number(block, kParamImport), 1.0);
    EXPECT_TRUE(host.Journaled("870 validInput 23 0x30005 '0:01' ok"));
    EXPECT_TRUE(host.Journaled("870 validInput 22 0x20003 'TRUE' ok"));
}

TEST_F(DialogTest, ATakenTagOrABadExpressionKeepsTheDialogWithoutABeep)
{
    host.takenTags.insert("Varnex1");
    CBlockDialogModel m(ui, BlockDialogMode::Create, nullptr, &block);
    Send(m, kMsgInitDialog);
    Send(m, kMsgCommand, kIdOk);
    EXPECT_FALSE(m.Result());
    // The port is still absent, so a refused tag stops OK before the first parameter is stored.
    EXPECT_FALSE(host.Text(block, kParamPort));

    host.takenTags.clear();
    host.invalidExpressions.insert("0:01");
    Send(m, kMsgCommand, kIdOk);
    EXPECT_FALSE(m.Result());
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_FALSE(host.Number(block, kParamImport));
}

TEST_F(DialogTest, ReviseFillsFromTheOldBlockAndKeepsItsPath)
{
    SupBlock &old = host.AddBlock("OLD1");
    host.SetText(old, kParamPort, "COM2");
    host.SetNumber(old, kParamPriority, 3);
    host.SetNumber(old, kParamRetries, 2);
    host.SetNumber(old, kParamSkip, 9);
    host.SetNumber(old, kParamTimeout, 900);
    host.SetNumber(old, kParamBaud, 19200);
    host.SetText(old, kParamPhone, "77");
    host.SetText(old, kParamPath, "/old.hsq");
    // The old block's expressions are keyed by the same numbers that appear when inputs are
    // validated: 23 for the poll rate and 22 for Poll.
    old.inputs[23] = "0:05";
    old.inputs[22] = "X.Y";
    CBlockDialogModel m(ui, BlockDialogMode::Revise, &old, &block);
    Send(m, kMsgInitDialog);
    EXPECT_EQ(m.title, "Revise Varnex Secondary");
    ExpectTexts(m, {{kIdTag, "OLD1"}, {kIdPriority, "3"}, {kIdRetries, "2"}, {kIdSkip, "9"}, {kIdTimeout, "900"},
                    {kIdPhone, "77"}, {kIdPath, "/old.hsq"}, {kIdPollRate, "0:05"}, {kIdPoll, "X.Y"}});
    EXPECT_EQ(m.portIndex, 1);
    EXPECT_EQ(CBlockDialogModel::RateTexts()[size_t(m.rateIndex)], "19200");
    // The old block has no import parameter, which reads as off. The box is therefore clear, and
    // the path field is disabled although it shows a path.
    EXPECT_FALSE(m.importChecked);
    EXPECT_FALSE(m.PathEnabled());

    m.text[kIdPath] = "/new.hsq"; // not taken while the box is clear
    Send(m, kMsgCommand, kIdOk);
    ASSERT_EQ(m.Result(), 1);
    EXPECT_EQ(host.Text(block, kParamPath), "/old.hsq");
    EXPECT_EQ(host.Number(block, kParamImport), 0.0);
    EXPECT_EQ(host.HeapBalance(), 0u) << "expression texts are freed";
}

TEST_F(DialogTest, BrowseAndCancel)
{
    CBlockDialogModel m(ui, BlockDialogMode::Create, nullptr, &block);
    Send(m, kMsgInitDialog);
    ui.answer = "/plant/chosen.hsq";
    Send(m, kMsgCommand, kIdBrowse);
    EXPECT_EQ(m.text[kIdPath], "/plant/chosen.hsq");
    EXPECT_EQ(ui.request.title, "Open HSQ File");
    EXPECT_EQ(ui.request.filterName, "HSQ Files(*.hsq)");
    EXPECT_EQ(ui.request.pattern, "*.hsq");
    EXPECT_EQ(ui.request.defaultExtension, "hsq");
    EXPECT_TRUE(ui.request.mustExist);
    ui.answer.reset();
    Send(m, kMsgCommand, kIdBrowse);
    EXPECT_EQ(m.text[kIdPath], "/plant/chosen.hsq");

    Send(m, kMsgCommand, kIdCancel);
    // Cancel gives a result of 0, which is different from the empty result of a dialog that is
    // still open, and it leaves the block without parameters.
    EXPECT_EQ(m.Result(), 0);
    EXPECT_FALSE(host.Text(block, kParamPort));
}

} // namespace
