/*
 * Formats output commands into the caller's buffer and moves bits between a packed number and a
 * channel mask. The command functions share Format, so a text that does not fit is reported as
 * length 0. GatherBits undoes SpreadBits for a number that fits the mask.
 */
#include "poll/output_frames.h"

#include <cmath>
#include <cstdio>

namespace varnx {

namespace {

template <typename... Args>
size_t Format(std::span<char> out, const char *format, Args... args) {
    // snprintf returns the length the full text needs, so n equal to the size already means that
    // the last character gave way to the terminating zero.
    const int n = std::snprintf(out.data(), out.size(), format, args...);
    return n < 0 || static_cast<size_t>(n) >= out.size() ? 0 : static_cast<size_t>(n);
}

} // namespace

size_t AnalogOutputCommand(std::span<char> out, unsigned device, unsigned channel, double value) {
    const double clamped = std::isnan(value) ? 0.0 : std::fmin(std::fmax(value, 0.0), 65535.0);
    // Device 1, channel 3 and value 1000 give ">01!I000803E8".
    return Format(out, ">%2.2X!I%4.4X%4.4X", device & 0xFF, (1u << (channel & 15)) & 0xFFFF,
                  static_cast<unsigned>(clamped));
}

size_t DiscreteOutputCommand(std::span<char> out, unsigned device, unsigned channel, bool value) {
    return Format(out, ">%2.2X!M%4.4X%s", device & 0xFF, (1u << (channel & 15)) & 0xFFFF, value ? "FFFF" : "0000");
}

size_t MultiOutputCommand(std::span<char> out, unsigned device, uint16_t mask, uint32_t value) {
    return Format(out, ">%2.2X!M%4.4X%4.4X", device & 0xFF, unsigned(mask), unsigned(SpreadBits(mask, value)));
}

// Mask 0x0016 has bits 1, 2 and 4; value 5 sets the first and third of them, giving 0x0012. Value
// bits beyond the mask's count are dropped.
uint16_t SpreadBits(uint16_t mask, uint32_t value) {
    unsigned out = 0;
    unsigned next = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        if (mask & (1u << bit)) {
            if (value & (1u << next))
                out |= 1u << bit;
            ++next;
        }
    return static_cast<uint16_t>(out);
}

uint32_t GatherBits(uint16_t mask, uint16_t word) {
    uint32_t out = 0;
    unsigned next = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        if (mask & (1u << bit)) {
            if (word & (1u << bit))
                out |= 1u << next;
            ++next;
        }
    return out;
}

} // namespace varnx
