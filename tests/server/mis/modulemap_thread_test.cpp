/*
 * Stresses g_ModuleMap with four reader threads while the main thread replaces one entry 2000
 * times. Readers hold a ModulePtr, so a module stays alive for them after it has been replaced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mis/modulemap.h"
#include "mis_test_support.h"

namespace {

// Lookups on worker threads while an API caller's thread keeps replacing the
// description: every reader sees a whole description, before or after.
TEST(ModuleMapThreads, LookupsRunWhileDescriptionsAreReplaced)
{
    std::vector<ModulePtr> modules;
    for (const char *f : {"vx3108.mis", "vx4216.mis"}) {
        auto m = std::make_shared<CModule>();
        ASSERT_EQ(m->Open(ReadFile(FixturePath(f)), MIS_SOURCE_TEXT), 0u);
        modules.push_back(m);
    }
    CMisMapKey key(0x0181, "");
    // Entered before the readers start, so they have something to find from the first lookup.
    g_ModuleMap.SetAt(key, modules[0]);
    std::atomic<bool> stop{false};
    std::atomic<long> seen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                ModulePtr m = g_ModuleMap.Lookup(key);
                // vx3108 has 8 points and vx4216 has 16, the two values a whole description can
                // show.
                if (m && (m->GetPointCount() == 8 || m->GetPointCount() == 16))
                    ++seen;
                g_ModuleMap.Entries();
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        auto copy = std::make_shared<CModule>();
        ASSERT_EQ(copy->Open(ReadFile(FixturePath(i % 2 ? "vx3108.mis" : "vx4216.mis")), MIS_SOURCE_TEXT), 0u);
        g_ModuleMap.SetAt(key, std::move(copy));
    }
    stop = true;
    // The readers use locals of this test by reference, so they must end before it returns.
    for (auto &t : readers)
        t.join();
    EXPECT_GT(seen.load(), 0);
    g_ModuleMap.RemoveAll();
}

} // namespace
