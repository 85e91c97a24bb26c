// Shared pieces of the module information tests: fixture files, a scratch
// folder with its own registry and data folder, and captured messages.
#ifndef VX_TESTS_MIS_SUPPORT_H
#define VX_TESTS_MIS_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../support/scratch_dir.h"
#include "mis/messages.h"
#include "mis/module.h"

std::string FixturePath(const std::string &name);
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &text);
bool FileExists(const std::string &path);

// A module read from text generated from a misgen description.
std::shared_ptr<CModule> ModuleFromDescription(const std::string &description);

struct CapturedMessage {
    std::string text;
    MisMessageIcon icon;
};

// Every test gets a fresh folder holding the registry store, the data folder
// and HOME, so nothing reaches the user's own settings. Messages are captured.
class MisTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string &Scratch() const { return m_scratchDir->Folder(); }
    // Creates <scratch>/lib and registers <scratch>/lib/libvarnex.so as "Launch".
    std::string UseInstallFolder();
    void SetLaunch(const std::string &path);
    void SetValue(const std::string &key, const std::string &name, const std::string &data);
    // Creates the key without values.
    void CreateKey(const std::string &key);
    // Values of an HKLM key as (name, data), in order; empty when it is missing.
    std::vector<std::pair<std::string, std::string>> Values(const std::string &key);

    std::vector<CapturedMessage> Messages();

    static constexpr const char *kMisKey = "SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files";
    static constexpr const char *kCisKey = "SOFTWARE\\Korvalen\\Varnex\\2.0\\CIS Files";
    static constexpr const char *kVarnexKey = "SOFTWARE\\Korvalen\\Varnex\\2.0";

private:
    std::unique_ptr<ScratchDir> m_scratchDir;
    std::mutex m_lock;
    std::vector<CapturedMessage> m_messages;
    MisMessageSink m_previous;
};

#endif
