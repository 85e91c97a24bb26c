/*
 * Converts linearly between 16-bit raw counts and engineering values, using the low and high ends
 * the caller passes.
 */
#include "product/scaling.h"

#include <cmath>

#include "strings/status_codes.h"

double RawToScaled(float low, float high, WORD raw)
{
    // The factor is the single-precision value nearest 1/65535.
    constexpr float kStep = 1.5259022e-5f;
    const long double scaled = (long double)low + ((long double)high - low) * ((long double)raw * kStep);
    return double(scaled);
}

DWORD ScaledToRaw(float low, float high, float value, long &raw)
{
    if (std::isnan(value) || !(low < high) || value < low || value > high)
        return VX_VALUE_OUT_OF_RANGE;
    // The cast truncates: 5.0 on a 0 to 10 range gives 32767.5, hence raw 32767.
    raw = long((double(value) - low) / (double(high) - low) * 65535.0);
    return 0;
}
