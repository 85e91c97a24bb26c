/*
 * Runs registry calls from several threads, and in one test from a second process, against the
 * same hive file and counts each result that is not allowed. Workers only record into slots or a
 * counter; the checks come after the inner scope has ended and so depend on the threads being
 * finished by then.
 */
#include "registry_fixture.h"

#include "platform/sync.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace regtest;

class RegistryStoreThreads : public RegistryStoreTest {};

// Opens the key anew on each call, so a changed folder variable takes effect. Returns 0 both for
// an empty key and for one that cannot be opened.
DWORD CountValues(const char *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values;
}

TEST_F(RegistryStoreThreads, ConcurrentWritersLoseNothing)
{
    constexpr int kPerWriter = 40;
    // Another process fills the same key while this one's threads do.
    const std::string cmd = std::string(VX_BIN_DIR) + "/platform_registry_helper fill Busy proc " +
                            std::to_string(kPerWriter);
    // popen returns at once, so the helper can write while the threads below do.
    FILE *other = ::popen(cmd.c_str(), "r");
    ASSERT_NE(other, nullptr);

    // One slot per thread, so the counts need no lock.
    std::array<LONG, 4> failures{};
    {
        std::array<CThread, 4> writers;
        for (size_t t = 0; t < writers.size(); ++t)
            writers[t] = CThread([t, &failures] {
                HKEY key = nullptr;
                if (RegCreateKeyExA(HKEY_CURRENT_USER, "Busy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS) {
                    ++failures[t];
                    return;
                }
                for (int i = 0; i < kPerWriter; ++i) {
                    const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                    if (SetSz(key, name.c_str(), name) != ERROR_SUCCESS)
                        ++failures[t];
                    // Reads back at once, while other writers work on the same file; an update
                    // lost to one of them would show here.
                    if (GetSz(key, name.c_str()) != name)
                        ++failures[t];
                }
                RegCloseKey(key);
            });
    }
    // Waits for the helper to exit; counting earlier could miss its last values.
    const int status = ::pclose(other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (LONG f : failures)
        EXPECT_EQ(f, 0);

    // Four threads and the helper with 40 values each make 200.
    EXPECT_EQ(CountValues("Busy"), DWORD(5 * kPerWriter));
    // The file itself holds them all: read it through a fresh folder.
    const fs::path copy = m_dir / "copy";
    fs::create_directories(copy);
    fs::copy_file(m_store / "user.reg", copy / "user.reg");
    ::setenv("VARNEX_REGISTRY_DIR", copy.c_str(), 1);
    EXPECT_EQ(CountValues("Busy"), DWORD(5 * kPerWriter));
}

TEST_F(RegistryStoreThreads, HandlesAreSafeToUseFromManyThreads)
{
    // Open, query and close on several threads at once while one thread
    // deletes and re-creates the key: every call returns a defined code.
    HKEY seed = Create(HKEY_CURRENT_USER, "Flip");
    ASSERT_EQ(SetSz(seed, "v", "x"), ERROR_SUCCESS);
    RegCloseKey(seed);

    std::atomic<int> unexpected{0};
    {
        // Declared before the readers and so destroyed after them.
        CThread flipper([&](std::stop_token st) {
            for (int i = 0; i < 30 && !st.stop_requested(); ++i) {
                LONG rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Flip");
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    ++unexpected;
                HKEY k = nullptr;
                // The key and its value are made by two calls, so a reader can open the key before
                // v exists.
                if (RegCreateKeyExA(HKEY_CURRENT_USER, "Flip", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                    nullptr) != ERROR_SUCCESS ||
                    SetSz(k, "v", "x") != ERROR_SUCCESS)
                    ++unexpected;
                RegCloseKey(k);
            }
        });
        std::array<CThread, 3> readers;
        for (auto &r : readers)
            r = CThread([&] {
                for (int i = 0; i < 100; ++i) {
                    HKEY k = nullptr;
                    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Flip", 0, KEY_READ, &k);
                    if (rc == ERROR_FILE_NOT_FOUND)
                        continue;
                    if (rc != ERROR_SUCCESS) {
                        ++unexpected;
                        continue;
                    }
                    const std::string v = GetSz(k, "v");
                    // x is the normal case, 1018 means the key was deleted after it was opened,
                    // and 2 that it was made again but v is not set yet.
                    if (v != "x" && v != "<error 1018>" && v != "<error 2>")
                        ++unexpected;
                    if (RegCloseKey(k) != ERROR_SUCCESS)
                        ++unexpected;
                }
            });
    }
    EXPECT_EQ(unexpected.load(), 0);
}

} // namespace
