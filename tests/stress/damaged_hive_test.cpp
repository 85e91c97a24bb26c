// The server's start on a damaged system.reg (lines with NUL bytes, an
// unterminated quote, binary garbage): the start creates its registry keys,
// which the store refuses for a hive it could not read whole, so after the
// start and a write every line of the file is still there, and standard
// error names the file.
#include "../server/api/server_lib.h"
#include "../support/scratch_dir.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DamagedHive, StartAndWriteKeepEveryLine)
{
    ScratchDir scratch("damaged-hive");
    const std::filesystem::path file = scratch.Dir() / "system.reg";
    std::string hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files]\n"
                       "\"0103\"=\"/opt/varnex/0103.mis\"\n"
                       "\"broken=\"unterminated\n";
    hive += std::string("\"nul\"=\"a") + '\0' + "b\"\n";
    for (int i = 0; i < 200; ++i)
        hive += "\"v" + std::to_string(i) + "\"=\"value " + std::to_string(i) + "\"\n";
    hive += std::string(1000, '\xfe') + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"x\"=dword:00000001\n";
    std::ofstream(file, std::ios::binary) << hive;
    ::setenv("VARNEX_REGISTRY_DIR", scratch.Dir().c_str(), 1);

    ServerLib &s = FakeServer();
    testing::internal::CaptureStderr();
    ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "written", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one),
                             sizeof one),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("VARNEX_REGISTRY_DIR");

    EXPECT_EQ(ReadAll(file), hive) << "the hive file was rewritten";
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
}

} // namespace
