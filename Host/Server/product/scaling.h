// Conversions between 16-bit raw channel values and engineering values: raw
// 0 is the low end of the channel's range and raw 65535 the high end.
#ifndef VX_PRODUCT_SCALING_H
#define VX_PRODUCT_SCALING_H

#include <hsqapi.h>

double RawToScaled(float low, float high, WORD raw);
// 0 and the raw value, or 33153 when the value lies outside [low, high], is
// not a number, or the range is empty.
DWORD ScaledToRaw(float low, float high, float value, long &raw);

#endif
