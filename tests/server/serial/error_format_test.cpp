// The texts of device and module status codes, with the module-specific
// errors that only the loaded module descriptions know.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/server_state.h"
#include "mis/modulemap.h"
#include "module_fixtures.h"
#include "serial/error_format.h"
#include "strings/server_strings.h"

namespace {

// Texts that other parts of the library own; entered here so the fall-back
// to the string table shows.
const VxStringEntry kForeignTexts[] = {
    {33486, "Enable"},
};
const CStringTableEntries kAddForeign(ServerStrings(), kForeignTexts);

// A module whose channel names module-specific error 5.
const char *const kErrorFiveModule = R"(
[module]
type_id = 0x0191
name = VX-TEST5
[channel]
type = 0x0012
count = 4
kind = 2
width = 16
[error]
code = 5
text = Sensor wire broken
)";

class ErrorText : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ModuleMap.RemoveAll();
        SetState(0);
        m_text.fill('#');
    }
    void TearDown() override
    {
        SetState(HS_NOT_INITIALIZED);
        g_ModuleMap.RemoveAll();
    }
    static void SetState(DWORD state)
    {
        CExclusiveStateHold hold;
        ASSERT_TRUE(hold.Locked());
        ServerState() = state;
    }
    DWORD Format(DWORD code) { return FormatErrorMessage(code, m_text.data()); }
    // Through the export, whose frame holds the server-state lock.
    DWORD Message(DWORD code) { return ErrorMsg(code, m_text.data()); }
    std::string Text() const { return std::string(m_text.data()); }
    bool Untouched() const { return m_text[0] == '#'; }

    std::array<char, VX_ERROR_TEXT_SIZE> m_text{};
};

TEST_F(ErrorText, TableTextsOfTheDeviceAndChannelCodes)
{
    struct Case {
        DWORD code;
        const char *text;
    } const cases[] = {
        {32896, "Power up clear expected."},
        {32898, "Checksum does not match sum of command characters."},
        {32900, "Non-printable ASCII character received"},
        {33036, "Unknown error from instrument."},
        {33153, "Value is outside of the current range."},
        {33155, "An invalid checksum was received by the server."},
        {33163, "The connection to the module has been broken."},
        {33436, "Bad channel status reported by module."},
        {33440, "Bad channel status reported for all contained channels -- The specified channel is unconfigured."},
        {33446, "Several contained channels are unconfigured."},
        {33448, "Bad channel status reported by module for all contained channels."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Format(c.code), 0u) << c.code;
        EXPECT_EQ(Text(), c.text);
    }
    for (const DWORD none : {32904u, 33031u, 33037u, 33442u, 33742u}) {
        m_text.fill('#');
        EXPECT_EQ(Format(none), 32805u) << none;
        EXPECT_TRUE(Untouched()) << none;
    }
}

TEST_F(ErrorText, ModuleSpecificErrorsComeFromTheLoadedDescriptions)
{
    EnterModule(FixtureModule("vx3108.mis")); // errors 0x10 "Input open", 0x11 "Over range"
    EnterModule(DescribedModule(kErrorFiveModule));

    struct Case {
        DWORD code;
        const char *text;
    } const cases[] = {
        {33486 + 5, "Sensor wire broken"},
        {33586 + 5, "Sensor wire broken, some channels good."},
        {33486 + 0x10, "Input open"},
        {33586 + 0x11, "Over range, some channels good."},
        // Numbers no module knows: the string table, if it has the code.
        {33486, "Enable"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Format(c.code), 0u) << c.code;
        EXPECT_EQ(Text(), c.text);
    }
    m_text.fill('#');
    EXPECT_EQ(Format(33586), 32805u);
    EXPECT_EQ(Format(33741), 32805u);
    EXPECT_TRUE(Untouched());
}

TEST_F(ErrorText, EmptyModuleMapKnowsNoModuleSpecificError)
{
    EXPECT_EQ(Format(33486), 32805u);
    EXPECT_EQ(Format(33491), 32805u);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Format(33436), 0u); // the table texts need no module
}

TEST_F(ErrorText, CopyIsCutToTheCallersBuffer)
{
    const std::string longText(600, 'x');
    static const std::string kept = longText; // the table keeps the pointer
    const VxStringEntry entry[] = {{33790, kept.c_str()}};
    ServerStrings().Add(entry);
    EXPECT_EQ(Format(33790), 0u);
    EXPECT_EQ(Text(), std::string(VX_ERROR_TEXT_SIZE - 1, 'x'));
}

TEST_F(ErrorText, ServerThatIsNotRunningReturnsItsState)
{
    SetState(HS_NOT_INITIALIZED);
    EXPECT_EQ(Message(33436), 32808u);
    EXPECT_EQ(Text(), ""); // the export's empty text, nothing else
}

TEST_F(ErrorText, ThreadHoldingTheStateLockGetsAnErrorInsteadOfAHang)
{
    CSharedStateHold hold;
    ASSERT_TRUE(hold.Locked());
    EXPECT_EQ(Message(33436), 32838u);
    EXPECT_EQ(Text(), "");
}

} // namespace
