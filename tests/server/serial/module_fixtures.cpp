/*
 * Loads modules from fixture files or from description text encoded in memory, and enters them in
 * the global module map. Loading failures are reported as test failures that don't stop the
 * caller, which still gets the module object.
 */
#include "module_fixtures.h"

#include <gtest/gtest.h>

#include "misdesc.h"
#include "mis/mapkey.h"
#include "mis/modulemap.h"

namespace {
std::string MisData(const std::string &name) { return std::string(VX_TEST_DATA_DIR) + "/mis/" + name; }
} // namespace

std::shared_ptr<CModule> FixtureModule(const std::string &file)
{
    auto module = std::make_shared<CModule>();
    const std::string path = MisData(file);
    EXPECT_EQ(module->Open(path, MIS_SOURCE_FILE), 0u) << path;
    EXPECT_EQ(module->Close(path, MIS_SOURCE_FILE), 0u) << path;
    return module;
}

std::shared_ptr<CModule> DescribedModule(const std::string &description)
{
    const std::string text = misgen::Encode(misgen::ParseDescription(description, MisData("src/"), "inline"));
    auto module = std::make_shared<CModule>();
    EXPECT_EQ(module->Open(text, MIS_SOURCE_TEXT), 0u) << text;
    return module;
}

void EnterModule(const std::shared_ptr<CModule> &module)
{
    // The key is built from the module's own type id and channel types, so the module must be
    // loaded first.
    g_ModuleMap.SetAt(CMisMapKey(module->GetTypeId(), module->GetChannelTypeList()), module);
}
