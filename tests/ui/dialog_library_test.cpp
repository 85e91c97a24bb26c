// Loading the dialog library beside the server, and what the server
// library links and the dialog library exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../support/scratch_dir.h"
#include "mis/messages.h"
#include "ui/dialog_library.h"

using namespace vx::ui;

namespace {

const std::string kLib = VX_LIB_DIR;

// The lines a command prints.
std::vector<std::string> Lines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *p = popen(command.c_str(), "r");
    char line[1024];
    while (p && fgets(line, sizeof line, p))
        lines.emplace_back(line);
    if (p)
        pclose(p);
    return lines;
}

// The NEEDED entries of a shared object ("... (NEEDED) Shared library: [name]").
std::set<std::string> Needed(const std::string &file)
{
    std::set<std::string> needed;
    for (const std::string &line : Lines("readelf -d " + kLib + "/" + file)) {
        const size_t open = line.find('['), close = line.find(']');
        if (line.find("(NEEDED)") != std::string::npos && open != std::string::npos && close > open)
            needed.insert(line.substr(open + 1, close - open - 1));
    }
    return needed;
}

// The names nm lists as defined in the dynamic symbol table.
std::set<std::string> Exports(const std::string &file)
{
    std::set<std::string> names;
    for (const std::string &line : Lines("nm -D --defined-only " + kLib + "/" + file)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line.c_str(), "%63s %7s %399s", address, type, name) == 3)
            names.insert(name);
    }
    return names;
}

bool AnyQt(const std::set<std::string> &libraries)
{
    for (const std::string &l : libraries)
        if (l.find("Qt") != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(DialogLibrary, OnlyTheDialogLibraryLinksQtAndItExportsItsTwoEntries)
{
    const std::set<std::string> server = Needed("libvarnex.so");
    ASSERT_TRUE(server.count("libvxplatform.so")) << testing::PrintToString(server); // readelf ran
    EXPECT_FALSE(AnyQt(server)) << testing::PrintToString(server);
    const std::set<std::string> dialogs = Needed("libvarnex-dialogs.so");
    EXPECT_TRUE(dialogs.count("libQt6Widgets.so.6")) << testing::PrintToString(dialogs);
    EXPECT_EQ(Exports("libvarnex-dialogs.so"), (std::set<std::string>{kDialogServicesEntry, kDialogRunnerEntry}));
}

TEST(DialogLibrary, IsFoundOnlyBesideTheLoadingFile)
{
    // In a program that links the parts, the code is the program's.
    EXPECT_EQ(OwnFolder(), std::string(VX_BIN_DIR) + "/");
    std::string error;
    EXPECT_EQ(DialogServices(error), nullptr);
    EXPECT_NE(error.find(std::string(VX_BIN_DIR) + "/libvarnex-dialogs.so"), std::string::npos) << error;

    ScratchDir empty;
    EXPECT_EQ(LoadDialogLibrary(empty.Dir().string(), error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    EXPECT_EQ(LoadDialogLibrary("relative/folder", error), nullptr);
}

TEST(DialogLibrary, LoadsOnceAndTakesOverModuleInformationMessages)
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    UIServices *ui = LoadDialogLibrary(kLib, error);
    ASSERT_NE(ui, nullptr) << error;
    EXPECT_EQ(LoadDialogLibrary("/nowhere", error), ui); // loaded for good
    ui->ShowHelp({"varnex.hlp", 7});
    EXPECT_EQ(ui->LastHelp(), (HelpRequest{"varnex.hlp", 7}));

    // Routed into the library's message boxes; with no display they cannot
    // be shown, and the message still reaches standard error.
    EXPECT_EQ(ui->ShowMessage("x", "", MessageIcon::Stop), Button::None);
    testing::internal::CaptureStderr();
    ShowMisMessage("Module information file could not be read.", MisMessageIcon::Stop);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "varnex: error: Module information file could not be read.\n");
}
