/*
 * Delivers messages through a replaceable sink, kept with its mutex in a function-local static
 * that is built on first use and so works during static initialisation.
 */
#include "mis/messages.h"

#include <cstdio>
#include <mutex>

namespace {

struct SinkHolder {
    std::mutex lock;
    MisMessageSink sink;
};

SinkHolder &Holder()
{
    static SinkHolder holder;
    return holder;
}

} // namespace

MisMessageSink SetMisMessageSink(MisMessageSink sink)
{
    SinkHolder &h = Holder();
    std::lock_guard lock(h.lock);
    MisMessageSink previous = std::move(h.sink);
    h.sink = std::move(sink);
    return previous;
}

void ShowMisMessage(std::string_view text, MisMessageIcon icon)
{
    // Calling a copy outside the lock lets a sink call SetMisMessageSink or ShowMisMessage itself
    // without deadlock.
    MisMessageSink sink;
    {
        SinkHolder &h = Holder();
        std::lock_guard lock(h.lock);
        sink = h.sink;
    }
    if (sink)
        sink(text, icon);
    else
        PrintMisMessage(text, icon);
}

void PrintMisMessage(std::string_view text, MisMessageIcon icon)
{
    std::fprintf(stderr, "varnex: %s: %.*s\n", icon == MisMessageIcon::Stop ? "error" : "note", int(text.size()),
                 text.data());
}
