// The templates are built once even when several threads ask at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "records/record_templates.h"

TEST(RecordTemplatesThreads, FirstRequestsFromManyThreads)
{
    // Emptied up front, so that the threads' own requests come first.
    ClearRecordTemplates();
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&good, t] {
            // Eight threads share four kinds, so threads 1 and 5 compete for the same one. Each
            // thread holds its own copy of t, because the loop goes on changing it.
            const int kind = kSerialCommRecord + t % 4;
            for (int n = 0; n < 50; ++n) {
                RecordPtr record;
                if (GetRecordTemplate(kind, record.put()) == S_OK &&
                    CRecordReader(record.get()).Count() == long(RecordTemplateElements(kind).size()))
                    ++good;
            }
        });
    }
    // Every thread must end before good is read and goes out of scope.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(good.load(), 8 * 50);
}
