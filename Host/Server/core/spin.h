// A short bounded spin before a thread blocks: work that arrives within a
// few tens of microseconds is picked up without a wake-up through the
// kernel, which costs more than that on a busy or virtual machine.
#ifndef VX_CORE_SPIN_H
#define VX_CORE_SPIN_H

#include <chrono>
#include <thread>

// Returns true as soon as ready() holds, false after the spin time.
template <class Ready> bool SpinUntil(Ready ready, std::chrono::nanoseconds limit = std::chrono::microseconds(100))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (int i = 0;; ++i) {
        if (ready())
            return true;
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= end)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

#endif
