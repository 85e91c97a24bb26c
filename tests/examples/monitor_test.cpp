// The example host's command line, time stamps, values and its account of
// missing registry entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "../support/scratch_dir.h"
#include "monitor_options.h"
#include "monitor_settings.h"
#include "monitor_text.h"

namespace {

// Builds an argument array like the one main receives. The strings live only until this returns,
// so the options must hold copies, not pointers into argv.
ParsedOptions Parse(std::initializer_list<const char *> args)
{
    std::vector<std::string> text{"varnex-demo"};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // Pointers are taken only once the vector is complete, since growing it could move the
    // strings.
    for (std::string &a : text)
        argv.push_back(a.data());
    // The closing null is not counted in argc, as in a real main.
    argv.push_back(nullptr);
    return ParseMonitorOptions(int(text.size()), argv.data());
}

// Dates here count days from 1899-12-30; this is the day number of 1970-01-01.
constexpr double kUnixEpoch = 25569.0;
constexpr double kMsDays = 1.0 / 86400000.0;

} // namespace

TEST(MonitorOptions, TakesEveryOption)
{
    // Mixes both spellings, "--name value" and "--name=value".
    const ParsedOptions p = Parse({"--port", "COM3", "--ethernet", "127.0.0.1", "--seconds=10", "--rate", "250",
                                   "--library", "/opt/lib/libvarnex.so"});
    ASSERT_EQ(p.outcome, ParsedOptions::Outcome::Run) << p.error;
    EXPECT_EQ(p.options.port, "COM3");
    EXPECT_EQ(p.options.ethernetHost, "127.0.0.1");
    EXPECT_EQ(p.options.seconds, 10);
    EXPECT_EQ(p.options.rateMs, 250u);
    EXPECT_EQ(p.options.library, "/opt/lib/libvarnex.so");

    const ParsedOptions defaults = Parse({});
    ASSERT_EQ(defaults.outcome, ParsedOptions::Outcome::Run);
    EXPECT_EQ(defaults.options.port, "COM1");
    EXPECT_EQ(defaults.options.seconds, 0);
    EXPECT_EQ(defaults.options.rateMs, 1000u);

    // Help wins even when valid options come before it.
    EXPECT_EQ(Parse({"--seconds", "1", "--help"}).outcome, ParsedOptions::Outcome::Help);
    EXPECT_EQ(Parse({"-h"}).outcome, ParsedOptions::Outcome::Help);
    EXPECT_NE(MonitorUsage("varnex-demo").find("--ethernet HOST"), std::string::npos);
}

TEST(MonitorOptions, RefusesBadCommandLinesInOneLine)
{
    struct Case {
        std::vector<const char *> args;
        const char *error; // contained in the message
    };
    // The limits are probed from just outside: 3600001 is refused here and 3600000 accepted below.
    // The number of twenty nines does not fit in 64 bits, so overflow has to be noticed rather
    // than wrapped. "--help=yes" is unknown because help takes no value.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--port"}, "--port needs a value"},
        {{"--help=yes"}, "unknown option"},
        {{"--seconds", "abc"}, "--seconds wants a whole number from 0 to"},
        {{"--seconds", "-1"}, "not '-1'"},
        {{"--seconds", "5s"}, "not '5s'"},
        {{"--seconds", "99999999999999999999"}, "--seconds wants"},
        {{"--rate", "0"}, "--rate wants a whole number of milliseconds from 1 to"},
        {{"--rate", "-5"}, "not '-5'"},
        {{"--rate", ""}, "--rate wants"},
        {{"--rate", "3600001"}, "--rate wants"},
        {{"COM1"}, "unexpected argument 'COM1'"},
    };
    for (const Case &c : cases) {
        // Repeats the work of Parse, which takes an initializer list and cannot be given the
        // vector of a case.
        std::vector<std::string> text{"varnex-demo"};
        text.insert(text.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(text.back());
        std::vector<char *> argv;
        for (std::string &a : text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const ParsedOptions p = ParseMonitorOptions(int(text.size()), argv.data());
        ASSERT_EQ(p.outcome, ParsedOptions::Outcome::Error);
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
        // Finding the prefix at position 0 means that the message starts with the program's name,
        // taken from the first argument.
        EXPECT_EQ(p.error.rfind("varnex-demo: ", 0), 0u) << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
    // The limits themselves are allowed.
    EXPECT_EQ(Parse({"--seconds", "0", "--rate", "1"}).outcome, ParsedOptions::Outcome::Run);
    EXPECT_EQ(Parse({"--rate", "3600000"}).outcome, ParsedOptions::Outcome::Run);
}

TEST(MonitorText, TimeStampsRoundToTheMillisecondWithTheCarry)
{
    const double noon = kUnixEpoch + 20811.5; // 2026-12-24 12:00:00
    // 999.6 ms rounds to 1000, which has to become a full second and not a four-digit fraction.
    // Dates before 1970 check that the split into day and time rounds downwards. A double near
    // 46380 days resolves about 0.0006 ms, so tenths of a millisecond in these cases are
    // represented well enough.
    const struct {
        double date;
        const char *text;
    } cases[] = {
        {noon, "2026-12-24 12:00:00.000"},
        {noon + 123 * kMsDays, "2026-12-24 12:00:00.123"},
        {noon + 999.6 * kMsDays, "2026-12-24 12:00:01.000"},      // carry into the seconds
        {noon + 59999.7 * kMsDays, "2026-12-24 12:01:00.000"},    // ... and the minutes
        {noon - 0.4 * kMsDays, "2026-12-24 12:00:00.000"},        // a hair early is the same instant
        {noon - 1 * kMsDays, "2026-12-24 11:59:59.999"},
        {kUnixEpoch + 20811.0 - 0.3 * kMsDays, "2026-12-24 00:00:00.000"}, // midnight from below
        {kUnixEpoch, "1970-01-01 00:00:00.000"},
        {kUnixEpoch - 1 * kMsDays, "1969-12-31 23:59:59.999"},
        {0.0, "1899-12-30 00:00:00.000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateText(c.date), c.text);
    }
}

TEST(MonitorText, ValuesAndColumns)
{
    // -0.0004 rounds to zero at three decimals and must then lose its minus sign, which plain
    // printf formatting would keep.
    const float analog[] = {1.25f, -0.0004f, -2.5f, 0.0f};
    // The values are passed as raw bytes. Eight bytes hold two floats, so asking for four of them
    // must yield two and not read beyond the span.
    const auto *bytes = reinterpret_cast<const uint8_t *>(analog);
    EXPECT_EQ(ValuesText(VT_R4, 4, {bytes, sizeof analog}), "1.250 0.000 -2.500 0.000");
    EXPECT_EQ(ValuesText(VT_R4, 4, {bytes, 8}), "1.250 0.000"); // fewer bytes than values
    // Words are shown in hexadecimal, padded to four digits.
    const uint16_t words[] = {0xA5A5, 0x000F};
    EXPECT_EQ(ValuesText(VT_UI2, 2, {reinterpret_cast<const uint8_t *>(words), sizeof words}), "0xA5A5 0x000F");

    const std::string header = HeaderLine();
    // Each cell's text occurs first in its own column, so find gives the place where that column
    // starts.
    const std::string row = RowLine("AI 0-3", "2026-12-24 12:00:00.000", "1.250", "good");
    for (const char *column : {"Item", "Time stamp (UTC)", "Values", "Status"})
        EXPECT_NE(header.find(column), std::string::npos) << column;
    // The columns line up: each starts where the header's name does.
    EXPECT_EQ(row.find("2026"), header.find("Time stamp"));
    // Two failed searches would also compare equal; the loop above rules this out by requiring the
    // names in the header.
    EXPECT_EQ(row.find("1.250"), header.find("Values"));
    EXPECT_EQ(row.find("good"), header.find("Status"));
}

TEST(MonitorSettings, NamesWhatTheRegistryLacks)
{
    ScratchDir dir;
    // The registry file is written only further down, so the first query has nothing to read and
    // must name both entries.
    setenv("VARNEX_REGISTRY_DIR", dir.Path("registry").c_str(), 1);
    std::vector<std::string> missing = MissingSettings("COM1");
    // An assertion that ends the test, as the lines below index the list.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_NE(missing[0].find("module information list"), std::string::npos) << missing[0];
    EXPECT_NE(missing[0].find("\\MIS Files"), std::string::npos) << missing[0];
    EXPECT_NE(missing[1].find("port mapping"), std::string::npos) << missing[1];
    EXPECT_NE(missing[1].find("\\Ports has no value COM1"), std::string::npos) << missing[1];

    std::filesystem::create_directories(dir.Path("registry"));
    // The temporary stream closes with the statement, so the next query sees the whole file. The
    // doubled backslashes are C++ escapes; the file holds single ones.
    std::ofstream(dir.Path("registry/system.reg"))
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files]\n\"VX-2100\"=\"/x.mis\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports]\n\"COM1\"=\"/dev/pts/9\"\n";
    EXPECT_EQ(MissingSettings("COM1"), std::vector<std::string>{});
    // The module list does not depend on the port, so for another port only the mapping is
    // missing.
    missing = MissingSettings("COM2");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("no value COM2"), std::string::npos) << missing[0];
}
