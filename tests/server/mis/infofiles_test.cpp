/*
 * Covers where generated files are written and how they are found again. The install folder is
 * derived from the registry value "Launch"; when it is absent or names no existing folder, files
 * go to the user's data folder. WriteInfoFile writes the file and then leaves its path in the
 * registry, so the tests check both together.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mis/infofiles.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "strings/status_codes.h"
#include "mis_test_support.h"

namespace {

TEST(InstallFolder, FolderOfAPathKeepsItsTrailingSeparator)
{
    struct Case {
        const char *path, *folder;
    } const cases[] = {
        {"C:\\Program Files\\X\\srv.dll", "C:\\Program Files\\X\\"},
        {"/opt/varnex/lib/libvarnex.so", "/opt/varnex/lib/"},
        {"/opt/va\\rnex/lib.so", "/opt/va\\rnex/"},
        {"libvarnex.so", ""},
    };
    // The result is cut after the last separator, so a backslash earlier in a slash path stays in
    // place, and a bare file name has no folder at all.
    for (const Case &c : cases)
        EXPECT_EQ(InstallFolderOf(c.path), c.folder);
}

class InfoFiles : public MisTest {};

TEST_F(InfoFiles, InstallFolderComesFromLaunch)
{
    std::string folder;
    EXPECT_EQ(GetInstallFolder(folder), VX_REGISTRY_ERROR); // no key yet
    SetLaunch("C:\\Program Files\\X\\srv.dll");
    ASSERT_EQ(GetInstallFolder(folder), 0u);
    EXPECT_EQ(folder, "C:\\Program Files\\X\\");
}

TEST_F(InfoFiles, WriteInfoFileWritesIntoTheInstallFolderTruncatesAndRegisters)
{
    std::string lib = UseInstallFolder();
    ASSERT_EQ(WriteInfoFile("0123456789", "0217_030303030303", IDS_MIS_FILES_KEY, IDS_MIS_EXTENSION), 0u);
    // The second text is shorter on purpose: without truncation the file would read "ABC3456789".
    // Writing under the same name must also leave a single registry value.
    ASSERT_EQ(WriteInfoFile("ABC", "0217_030303030303", IDS_MIS_FILES_KEY, IDS_MIS_EXTENSION), 0u);
    EXPECT_EQ(ReadFile(lib + "0217_030303030303.mis"), "ABC");
    auto values = Values(kMisKey);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "0217_030303030303");
    EXPECT_EQ(values[0].second, lib + "0217_030303030303.mis");
    size_t files = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(lib))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
}

TEST_F(InfoFiles, WithoutAUsableInstallFolderFilesGoToTheDataFolder)
{
    // The first pass has no "Launch" value, the second has one naming a missing folder; both must
    // fall back alike. The fixture does not create the data folder, so it has to come into being
    // on the way.
    for (bool launch : {false, true}) {
        if (launch)
            SetLaunch("C:\\Program Files\\X\\srv.dll"); // no such folder here
        ASSERT_EQ(WriteInfoFile("0000", "0105", IDS_CIS_FILES_KEY, IDS_CIS_EXTENSION), 0u);
        std::string path = Scratch() + "/data/varnex/0105.cis";
        EXPECT_EQ(ReadFile(path), "0000");
        EXPECT_EQ(Values(kCisKey).at(0).second, path);
        EXPECT_EQ(FindGeneratedFile("0105.cis"), path);
    }
}

TEST_F(InfoFiles, NoFolderAtAllIsAFileFailure)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(WriteInfoFile("0000", "0105", IDS_CIS_FILES_KEY, IDS_CIS_EXTENSION), VX_INFO_FILE_ERROR);
    // A failed write must not register a path, or a later load would look for a file that was not
    // written.
    EXPECT_TRUE(Values(kCisKey).empty());
}

TEST_F(InfoFiles, ReadWholeFileReportsFailure)
{
    std::string text = "unchanged";
    EXPECT_EQ(ReadWholeFile(Scratch() + "/missing.cis", text), MIS_FILE_ERROR);
    EXPECT_EQ(text, "unchanged");
    // On Linux a folder can be opened for reading and fails only at the read, so success in
    // opening is not enough.
    EXPECT_EQ(ReadWholeFile(Scratch(), text), MIS_FILE_ERROR); // a folder
    ASSERT_EQ(ReadWholeFile(FixturePath("0103.cis"), text), 0u);
    EXPECT_EQ(text, "000001030100020101025343000000");
    ASSERT_EQ(ReadWholeFile(FixturePath("bad_empty.mis"), text), 0u);
    EXPECT_EQ(text, "");
}

} // namespace
