// The command texts of the output members (without checksum and carriage
// return, which the link adds), and the bit spreading of multi-bit outputs.
#ifndef VX_HOSTDRIVER_OUTPUT_FRAMES_H
#define VX_HOSTDRIVER_OUTPUT_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace varnx {

// An analog output: the value clamped to 0-65535 before it is truncated
// (NaN sends 0). Each returns the length, 0 when out is too small.
size_t AnalogOutputCommand(std::span<char> out, unsigned device, unsigned channel, double value);

// A discrete output: all data bits set for true, clear for false.
size_t DiscreteOutputCommand(std::span<char> out, unsigned device, unsigned channel, bool value);

// A multi-bit output: the value's low bits spread over the mask.
size_t MultiOutputCommand(std::span<char> out, unsigned device, uint16_t mask, uint32_t value);

// Bit 0 of value goes to the lowest set bit of mask, bit 1 to the next...
uint16_t SpreadBits(uint16_t mask, uint32_t value);

// The reverse: the bits of word that mask selects, packed from bit 0.
uint32_t GatherBits(uint16_t mask, uint16_t word);

} // namespace varnx

#endif
