/*
 * Keeps the module information tests away from the user's settings by pointing the registry, data
 * folder and HOME variables at scratch folders. There are two levels: a process-wide set made
 * before the tests run, and a fresh set per MisTest, after which the process-wide one is restored.
 * MisTest also captures messages and offers direct registry access, so tests can prepare and
 * inspect values without going through the code under test.
 */
#include "mis_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <platform/registry.h>

#include "mis/cis.h"
#include "mis/modulemap.h"
#include "mis/startup.h"
#include "misdesc.h"

namespace fs = std::filesystem;

namespace {

// Empty outside the lifetime of ProcessStores; MisTest::TearDown uses that to tell whether there
// is a set to go back to.
std::string g_processFolder;

// Existing variables are overwritten. The data folder is named but not created, which leaves its
// creation to the code that writes there.
void PointStoresAt(const std::string &folder)
{
    fs::create_directories(folder + "/reg");
    fs::create_directories(folder + "/home");
    setenv("VARNEX_REGISTRY_DIR", (folder + "/reg").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
}

// Before any test runs, the whole process gets a registry, a data folder and
// a HOME of its own: even a test without MisTest may store channel information.
class ProcessStores : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_folder = std::make_unique<ScratchDir>("mis-process");
        g_processFolder = m_folder->Folder();
        PointStoresAt(g_processFolder);
    }
    void TearDown() override
    {
        g_processFolder.clear();
        m_folder.reset();
    }

private:
    std::unique_ptr<ScratchDir> m_folder;
};

// Registration happens during static initialisation, ahead of the test run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment *const kProcessStores =
    ::testing::AddGlobalTestEnvironment(new ProcessStores);

} // namespace

std::string FixturePath(const std::string &name) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + name; }

// A file that cannot be opened reads as empty text, without a failure. Binary mode keeps the size
// equal to the bytes on disk.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string &path) { return fs::exists(path); }

std::shared_ptr<CModule> ModuleFromDescription(const std::string &description)
{
    std::string text = misgen::Encode(misgen::ParseDescription(description, FixturePath("src/"), "inline"));
    auto module = std::make_shared<CModule>();
    // EXPECT is used because ASSERT needs a function returning void; a module that failed to open
    // is still returned.
    EXPECT_EQ(module->Open(text, MIS_SOURCE_TEXT), 0u) << text;
    return module;
}

void MisTest::SetUp()
{
    m_scratchDir = std::make_unique<ScratchDir>("mis");
    PointStoresAt(Scratch());
    m_previous = SetMisMessageSink([this](std::string_view text, MisMessageIcon icon) {
        // Messages may arrive from other threads, hence the lock. The text is a view, so it is
        // copied before the call ends.
        std::lock_guard lock(m_lock);
        m_messages.push_back({std::string(text), icon});
    });
}

void MisTest::TearDown()
{
    // Unloading comes first, while the sink and the folders still exist. The previous sink must
    // then be restored, because the captured one refers to this fixture, which is about to be
    // destroyed.
    UnloadModuleInformation();
    SetMisMessageSink(std::move(m_previous));
    m_scratchDir.reset();
    if (!g_processFolder.empty())
        PointStoresAt(g_processFolder);
}

std::string MisTest::UseInstallFolder()
{
    std::string lib = Scratch() + "/lib/";
    fs::create_directories(lib);
    // The library file itself is not created; its folder is what counts. The returned path ends in
    // a slash so that tests can append file names.
    SetLaunch(lib + "libvarnex.so");
    return lib;
}

void MisTest::SetLaunch(const std::string &path) { SetValue(kVarnexKey, "Launch", path); }

void MisTest::SetValue(const std::string &key, const std::string &name, const std::string &data)
{
    HKEY h = nullptr;
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The size includes the terminating zero, which Values relies on when it reads the data as a C
    // string.
    EXPECT_EQ(RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                             DWORD(data.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

void MisTest::CreateKey(const std::string &key)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

std::vector<std::pair<std::string, std::string>> MisTest::Values(const std::string &key)
{
    std::vector<std::pair<std::string, std::string>> values;
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char name[257];
        // Both lengths are overwritten by the call with the sizes found, so they are set afresh
        // for each value.
        DWORD nameLen = sizeof name;
        BYTE data[2048];
        DWORD cb = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(h, i, name, &nameLen, nullptr, &type, data, &cb) != ERROR_SUCCESS)
            break;
        values.emplace_back(name, std::string(reinterpret_cast<char *>(data)));
    }
    RegCloseKey(h);
    return values;
}

std::vector<CapturedMessage> MisTest::Messages()
{
    std::lock_guard lock(m_lock);
    return m_messages;
}
