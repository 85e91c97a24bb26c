// Saves killed half-way: a child process saves in a loop and is killed with
// SIGKILL after a random delay; the file left behind must be the last save
// that completed or the one under way when it completed (never a mix, never
// damaged), and the next save in that folder must succeed. For configuration
// files (read back by python3-olefile, an independent reader) and the
// registry store's system.reg.
#include <common/datastore.h>
#include <common/record_ptr.h>
#include <platform/registry.h>

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 20;

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t Fnv(const std::string &bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The seed of the delays, printed so that a failing run can be repeated
// (VARNEX_STRESS_SEED).
unsigned Seed()
{
    const char *given = std::getenv("VARNEX_STRESS_SEED");
    const unsigned seed = given && *given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("VARNEX_STRESS_SEED=%u\n", seed);
    return seed;
}

// What the child reported: the generation and the file's hash of every save
// that completed, one line each.
struct Saves {
    std::optional<unsigned> last;
    uint64_t hash = 0;
};

// Runs save(generation) for generation 1, 2, ... in a child that reports
// each completed save through a pipe, kills it after delay and returns what
// it reported.
template <class Save>
Saves SaveUntilKilled(Save save, const fs::path &file, std::chrono::milliseconds delay)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        for (unsigned generation = 1;; ++generation) {
            if (!save(generation))
                ::_exit(3);
            char line[64];
            const int n = std::snprintf(line, sizeof line, "%u %llu\n", generation,
                                        static_cast<unsigned long long>(Fnv(ReadAll(file))));
            if (::write(fds[1], line, size_t(n)) != n)
                ::_exit(4);
        }
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;

    std::string reported;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        reported.append(buf, size_t(n));
    ::close(fds[0]);
    Saves saves;
    std::istringstream lines(reported);
    unsigned generation = 0;
    unsigned long long hash = 0;
    while (lines >> generation >> hash) {
        saves.last = generation;
        saves.hash = hash;
    }
    return saves;
}

// A configuration of about 2 MB: one item whose record holds its generation
// and a text of 2 MB that depends on it.
std::string BigText(unsigned generation)
{
    std::string text(2 << 20, 'a');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + (i / 4096 + generation) % 26);
    return text;
}

bool SaveConfiguration(const fs::path &file, unsigned generation)
{
    RecordPtr record(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = LONG(generation);
    LONG index = 0;
    bool ok = SafeArrayPutElement(record.get(), &index, &v) == S_OK;
    const std::string text = BigText(generation);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringByteLen(text.data(), UINT(text.size()));
    index = 1;
    ok = ok && SafeArrayPutElement(record.get(), &index, &v) == S_OK;
    VariantClear(&v);

    CDataStore store;
    if (!ok || store.Open(file.c_str(), 0, CDataStore::kReadWriteMode, CDataStore::kOpenOrCreate) != S_OK)
        return false;
    StgRef<IStorage> heading, server, item;
    ok = store.WriteRecord(nullptr, "HSQ", nullptr, &heading) == S_OK &&
         store.WriteRecord(heading.get(), "Varnex", nullptr, &server) == S_OK &&
         store.WriteRecord(server.get(), "Big", record.get(), &item) == S_OK;
    item = {};
    server = {};
    heading = {};
    return store.Close() == S_OK && ok;
}

// With python3-olefile: the generation of the file, when the file is whole
// and its item's record is exactly what that generation saved; 0 for a whole
// file with nothing in it (what creating the file leaves before the first
// save); -1 otherwise; nothing when olefile cannot be run.
constexpr const char *kChecker = R"PY(
import struct, sys
try:
    import olefile
except ImportError:
    sys.exit(77)
ole = olefile.OleFileIO(sys.argv[1])
if not ole.exists('HSQ/Varnex/Big/att'):
    print(0 if ole.listdir(streams=True, storages=True) == [] else -1)
    sys.exit(0)
att = ole.openstream(['HSQ', 'Varnex', 'Big', 'att']).read()
vt, gen, vt2, n = struct.unpack_from('<HiHI', att)
size = 2 << 20
text = ''.join(chr(ord('a') + (i + gen) % 26) * 4096 for i in range(size // 4096)).encode()
print(gen if vt == 3 and vt2 == 8 and n == size and att[12:] == text else -1)
)PY";

std::optional<long> OlefileGeneration(const fs::path &dir, const fs::path &file)
{
    if (::access("/usr/bin/python3", X_OK) != 0)
        return std::nullopt;
    const fs::path script = dir / "check_ole.py";
    std::ofstream(script) << kChecker;
    FILE *pipe = ::popen(("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "olefile cannot read " << file << ": " << out;
        return -1;
    }
    return std::strtol(out.c_str(), nullptr, 10);
}

TEST(InterruptedSave, ConfigurationFileIsTheLastSaveOrTheOneUnderWay)
{
    ScratchDir scratch("interrupted");
    const fs::path file = scratch.Dir() / "plant.hsq";
    std::mt19937 random(Seed());
    bool checked = false;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 400)(random));
        const Saves saves = SaveUntilKilled([&](unsigned g) { return SaveConfiguration(file, g); }, file, delay);
        if (!fs::exists(file)) {
            EXPECT_FALSE(saves.last) << "a completed save left no file";
        } else if (round == 0 && !saves.last && fs::file_size(file) == 0) {
            // Killed while creating the file, before its first save: nothing
            // was there to lose, and the save below makes it anew.
        } else {
            const std::optional<long> generation = OlefileGeneration(scratch.Dir(), file);
            checked = checked || generation.has_value();
            if (generation && saves.last) {
                // The last reported save, byte for byte, or the next one
                // (completed, not yet reported), whole.
                if (*generation == long(*saves.last))
                    EXPECT_EQ(Fnv(ReadAll(file)), saves.hash);
                else
                    EXPECT_EQ(*generation, long(*saves.last) + 1);
            } else if (generation) {
                // No save reported: the one before the child's (the save
                // after the last kill) or its first, whole.
                // In the first round the child may also have been killed
                // after creating the file, before its first save.
                EXPECT_TRUE(*generation == 1 || (round > 0 && *generation == 1000) || (round == 0 && *generation == 0))
                    << *generation;
            }
        }
        // The next save in the folder works and leaves the file whole.
        ASSERT_TRUE(SaveConfiguration(file, 1000)) << "save after the kill";
        if (const auto generation = OlefileGeneration(scratch.Dir(), file)) {
            EXPECT_EQ(*generation, 1000);
        }
    }
    if (!checked)
        GTEST_SKIP() << "/usr/bin/python3 with olefile is missing: the files were not read independently";
}

// The registry: one value of about 400 KB that names its generation, so
// that each save is one write of the file.
std::string RegistryData(unsigned generation)
{
    return "generation " + std::to_string(generation) + " " + BigText(generation).substr(0, 400 << 10);
}

std::string HiveText(unsigned generation)
{
    return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Stress]\n\"data\"=\"" + RegistryData(generation) + "\"\n\n";
}

bool SaveRegistry(unsigned generation)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Stress", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    const std::string data = RegistryData(generation);
    const bool ok = RegSetValueExA(key, "data", 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                   DWORD(data.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

TEST(InterruptedSave, RegistryHiveIsAWholeWriteAndStaleTemporariesGo)
{
    ScratchDir scratch("interrupted-reg");
    const fs::path store = scratch.Dir() / "store";
    ::setenv("VARNEX_REGISTRY_DIR", store.c_str(), 1);
    const fs::path file = store / "system.reg";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Stress", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(SaveRegistry(1000));
    std::mt19937 random(Seed());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 150)(random));
        const Saves saves = SaveUntilKilled(SaveRegistry, file, delay);
        // The save before the child's first, the last one it reported (byte
        // for byte), or the one it completed without reporting.
        const std::string text = ReadAll(file);
        const unsigned before = round == 0 ? 1000 : 2000 + unsigned(round) - 1;
        if (!saves.last)
            EXPECT_TRUE(text == HiveText(before) || text == HiveText(1)) << text.size() << " bytes";
        else
            EXPECT_TRUE((text == HiveText(*saves.last) && Fnv(text) == saves.hash) || text == HiveText(*saves.last + 1))
                << "after save " << *saves.last << " the hive holds " << text.size() << " bytes";

        const unsigned after = 2000 + unsigned(round);
        ASSERT_TRUE(SaveRegistry(after)) << "write after the kill";
        EXPECT_EQ(ReadAll(file), HiveText(after));
        for (const auto &entry : fs::directory_iterator(store))
            EXPECT_NE(entry.path().filename().string().rfind(".system.reg.", 0), 0u)
                << "left behind: " << entry.path().filename();
    }
    ::unsetenv("VARNEX_REGISTRY_DIR");
}

} // namespace
