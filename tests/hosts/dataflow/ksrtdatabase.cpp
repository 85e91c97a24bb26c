// A stand-in of the dataflow host's run-time database: it keeps nothing but
// a journal of every call, one line each, on standard output.
#include "journal_text.h"
#include "ksrtdatabase.h"

#include <cstdarg>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Stands in for the database by printing each call as one line and remembering it. Line does both
// under one lock, so the order on standard output is the order in the list, and then wakes
// KSETestAwait, which counts matching lines. The mode word is set by the host program and handed
// back through KSEStat.
struct Journal {
    std::mutex lock;
    std::condition_variable grew;
    std::vector<std::string> lines;
    uint16_t mode = 0;
};

Journal &TheJournal()
{
    // Built on first use, so a call made during static initialisation finds it ready too.
    static Journal journal;
    return journal;
}

void Line(const std::string &line)
{
    Journal &j = TheJournal();
    std::lock_guard lock(j.lock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    j.lines.push_back(line);
    j.grew.notify_all();
}


} // namespace

extern "C" {

int32_t KSEStat(int32_t, uint16_t *, uint16_t *, uint16_t *, uint16_t *, uint16_t *, uint16_t *, char *, int32_t,
                uint16_t *mode)
{
    uint16_t m = 0;
    {
        Journal &j = TheJournal();
        std::lock_guard lock(j.lock);
        // Copied out so that the lock is released before Line, which takes the same non-recursive
        // mutex and would otherwise deadlock.
        m = j.mode;
    }
    if (mode)
        *mode = m;
    Line(Printf("KSEStat mode=0x%04x", unsigned(m)));
    return 0;
}

int32_t KSEWriteInputQ(const KSEValueRecord *record, const void *text, int32_t *result)
{
    KSEValueRecord r{};
    std::memcpy(&r, record, sizeof r);
    std::string chars = "-";
    if (text) {
        // The text is a 4-byte length and then the characters; a null pointer prints as a dash,
        // and a zero or negative length as nothing.
        int32_t n = 0;
        std::memcpy(&n, text, sizeof n);
        chars.assign(static_cast<const char *>(text) + 4, size_t(n > 0 ? n : 0));
    }
    Line(Printf("KSEWriteInputQ ref=%d type=%u value=%.17g time=%.0f code=%d flags=0x%04x text=%s", r.tagRef,
                unsigned(r.hostType), r.value, r.time, r.code, unsigned(r.flags), chars.c_str()));
    if (result)
        *result = 0;
    return 0;
}

int32_t KSEPostErrorMessage(const double *time, const char *text, int32_t flags)
{
    Line(Printf("KSEPostErrorMessage time=%.0f flags=0x%04x text=%s", time ? *time : 0.0, unsigned(flags),
                text ? text : ""));
    return 0;
}

void KSETestSetMode(uint16_t mode)
{
    Journal &j = TheJournal();
    std::lock_guard lock(j.lock);
    j.mode = mode;
}

void KSETestJournal(const char *line) { Line(line); }

int KSETestAwait(const char *text, int count, int timeoutMs)
{
    Journal &j = TheJournal();
    std::unique_lock lock(j.lock);
    // Looks at the lines already there before waiting, and recounts them all at each wake-up.
    return j.grew.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int seen = 0;
        for (const std::string &line : j.lines)
            seen += line.find(text) != std::string::npos;
        return seen >= count;
    });
}

} // extern "C"
