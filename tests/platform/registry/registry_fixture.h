// A fresh store folder per test, and small helpers around the C calls.
#ifndef VX_TESTS_PLATFORM_REGISTRY_FIXTURE_H
#define VX_TESTS_PLATFORM_REGISTRY_FIXTURE_H

#include "platform/registry.h"

#include "../../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace regtest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces a file the way an editor that writes a new file does.
inline void WriteFile(const fs::path &p, const std::string &text)
{
    const fs::path tmp = p.string() + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(tmp, p);
}

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VARNEX_REGISTRY_DIR", m_store.c_str(), 1); }
    void TearDown() override { ::unsetenv("VARNEX_REGISTRY_DIR"); }

    // Runs the helper executable with the test's store; returns its exit
    // status and, through out, what it printed.
    int RunHelper(const std::string &args, std::string *out = nullptr)
    {
        const std::string cmd = std::string(VX_BIN_DIR) + "/platform_registry_helper " + args;
        FILE *p = ::popen(cmd.c_str(), "r");
        if (!p)
            return -1;
        std::string text;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        const int status = ::pclose(p);
        if (out)
            *out = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScratchDir m_scratch{"registry"};
    fs::path m_dir = m_scratch.Dir();
    fs::path m_store = m_dir / "store";
};

inline HKEY Create(HKEY root, const char *path, DWORD *disposition = nullptr, REGSAM sam = KEY_ALL_ACCESS)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

inline LONG SetSz(HKEY key, const char *name, const std::string &text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

inline LONG SetDword(HKEY key, const char *name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

// The REG_SZ text of a value, or "<error N>" / "<type N>".
inline std::string GetSz(HKEY key, const char *name)
{
    char buf[1024];
    DWORD size = sizeof buf;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
    if (rc != ERROR_SUCCESS)
        return "<error " + std::to_string(rc) + ">";
    if (type != REG_SZ)
        return "<type " + std::to_string(type) + ">";
    return std::string(buf, size - 1);
}

} // namespace regtest

#endif
